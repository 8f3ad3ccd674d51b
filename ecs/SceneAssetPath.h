// Files that scene components name by path (decal textures and the like) are read only from
// inside the project's Assets folder; a scene file cannot point the engine anywhere else.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorlan::ecs {

// The file inside `assets` that `text` names. None for the empty text (no file) and, with a
// "[Escena]" warning, for an absolute path or one that leads out of the folder.
std::optional<std::filesystem::path> resolveSceneAssetPath(const std::filesystem::path& assets,
                                                           std::string_view text);

} // namespace quorlan::ecs
