#include "ui/AssetPath.h"

#include "core/FolderPath.h"

namespace quorlan::ui {

std::optional<std::filesystem::path> resolveUiAssetPath(const std::filesystem::path& assetsDir,
                                                        std::string_view relative) {
    return core::resolveInsideFolder(assetsDir, relative);
}

} // namespace quorlan::ui
