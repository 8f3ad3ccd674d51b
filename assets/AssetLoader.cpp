#include "assets/AssetLoader.h"

#include "assets/AssetRegistry.h"
#include "assets/Project.h"
#include "core/Folders.h"

#include <cstdio>

namespace quorlan::assets {

std::shared_ptr<const ModelAsset> AssetLoader::model(const Uuid& id) {
    if (!database_.find(id)) {
        std::fprintf(stderr, "[Assets] No hay ningun modelo con UUID %s\n", id.toString().c_str());
        std::fflush(stderr);
    }
    std::lock_guard lock(mutex_);
    failed_.insert(id);
    return nullptr;
}

bool AssetLoader::settled(const Uuid& id) const {
    std::lock_guard lock(mutex_);
    return failed_.count(id) != 0;
}

void AssetLoader::evict(const Uuid& id) {
    std::lock_guard lock(mutex_);
    failed_.erase(id);
}

std::filesystem::path modelCacheFolder(std::string_view projectName) {
    return core::userTempDir() / project::safePathComponent(projectName);
}

} // namespace quorlan::assets
