// Whole-file reads and the safe way to replace a file that matters: the new bytes go to
// "<target>.tmp", are synced to disk and renamed over the target, so a crash or a full disk
// leaves the old file or the new one, never a mix.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quorlan::core {

// The whole file as bytes; std::nullopt when it cannot be opened or read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Which step of an atomic write failed: the temporary file (open, write, sync, close) or the
// rename over the target, with the system's code.
struct AtomicWriteError {
    bool atRename = false;
    std::error_code code;
};

// False, with the target untouched and no ".tmp" left behind, when any step fails. The parent
// folder must exist.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         AtomicWriteError* error = nullptr);

} // namespace quorlan::core
