#include "ecs/SceneAssetPath.h"

#include "core/FolderPath.h"

#include <cstdio>
#include <string>

namespace quorlan::ecs {

std::optional<std::filesystem::path> resolveSceneAssetPath(const std::filesystem::path& assets,
                                                           std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> path = core::resolveInsideFolder(assets, text);
    if (!path) {
        std::string line = "[Escena] Ruta fuera de la carpeta Assets, se ignora: \"";
        line.append(text);
        line += "\"\n";
        std::fputs(line.c_str(), stderr);
    }
    return path;
}

} // namespace quorlan::ecs
