// The conversions between file-system paths and the UTF-8 texts with '/' separators that packs,
// manifests and journals store, and the folder test the data pack operations share.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorlan::assets {

// The path as UTF-8 with every '\' turned into '/'; nothing else changes.
std::string genericUtf8Path(const std::filesystem::path& path);

// The path a stored UTF-8 text names; nothing else changes.
std::filesystem::path pathFromUtf8(std::string_view text);

// True when `path` lies below `folder` (a folder is not inside itself). Compared exactly, letter
// case included: the file system tells case apart.
bool isPathInside(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace quorlan::assets
