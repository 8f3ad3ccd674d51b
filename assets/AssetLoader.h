// The model asset loader: models by identity, read on first use and cached, from any thread.
// Not built yet: this null loader reads no model. Every identity settles at once as "gave no
// model" (an unknown one is reported as the real loader will), so nothing waits for a model
// that cannot come.
#pragma once

#include "assets/ModelAsset.h"
#include "core/Uuid.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace quorlan::assets {

class AssetRegistry;

class AssetLoader {
public:
    explicit AssetLoader(const AssetRegistry& database) : database_(database) {}

    void setCacheFolder(std::filesystem::path folder) { cacheFolder_ = std::move(folder); }
    const std::filesystem::path& cacheFolder() const { return cacheFolder_; }

    // None: no model is read yet.
    std::shared_ptr<const ModelAsset> model(const Uuid& id);
    std::shared_ptr<const ModelAsset> loadedModel(const Uuid& id) { return model(id); }
    // Loaded, or known to give no model.
    bool settled(const Uuid& id) const;
    void evict(const Uuid& id);

private:
    const AssetRegistry& database_;
    std::filesystem::path cacheFolder_;
    mutable std::mutex mutex_;
    std::unordered_set<Uuid, UuidHash> failed_;
};

// The loader's cache folder for a project: the user's private cache folder / the project's name
// as one file-name component, so a project file cannot lead the cache anywhere else.
std::filesystem::path modelCacheFolder(std::string_view projectName);

} // namespace quorlan::assets
