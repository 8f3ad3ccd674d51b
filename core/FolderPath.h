// Paths that files name relative to a folder (images, fonts and textures inside the game's
// Assets folder) must never lead out of it, through "..", an absolute path or a link.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorlan::core {

// The file inside `folder` that `relative` names, links followed; none when the text is empty,
// absolute, or the result lies outside the folder.
std::optional<std::filesystem::path> resolveInsideFolder(const std::filesystem::path& folder,
                                                         std::string_view relative);

} // namespace quorlan::core
