// The per-user folders the assets code writes into.
#pragma once

#include <filesystem>
#include <string_view>

namespace quorlan::assets::detail {

// The user's private folder for temporary files (never the shared /tmp).
std::filesystem::path userTempDir();
// The engine's per-user data folder <sub>, created when missing.
std::filesystem::path engineDataDir(std::string_view sub);

} // namespace quorlan::assets::detail
