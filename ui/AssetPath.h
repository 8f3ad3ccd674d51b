// Image and font files named by UI components are paths relative to the project's Assets
// folder; a path may never lead out of it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorlan::ui {

// The file inside `assetsDir` that `relative` names, following links; none when the text is
// empty, absolute, or the result lies outside the folder.
std::optional<std::filesystem::path> resolveUiAssetPath(const std::filesystem::path& assetsDir,
                                                        std::string_view relative);

} // namespace quorlan::ui
