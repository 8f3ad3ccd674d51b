// Where the engine keeps what belongs to the user: the per-user data folder (logs, saves, crash
// reports, unpacked games), a private folder for temporary files, and the program's own path.
#pragma once

#include <filesystem>
#include <string_view>

namespace quorlan::core {

// <data>/Quorlan/<sub>, where <data> is $XDG_DATA_HOME (default ~/.local/share; the private
// temporary folder when there is no home at all). The folder is created when missing; a failure
// to create it is not reported here: the caller's file operation fails and says so.
std::filesystem::path engineDataDir(std::string_view sub);

// The user's private folder for caches, notes and generated files: $XDG_CACHE_HOME/Quorlan
// (default ~/.cache/Quorlan), created with mode 0700 and tightened to it when it exists. Never
// the shared /tmp itself.
std::filesystem::path userTempDir();

// The running program's absolute path as the kernel reports it; empty when it cannot be read.
std::filesystem::path programPath();

} // namespace quorlan::core
