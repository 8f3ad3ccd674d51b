// Finding every file of the project that a chosen set of scenes and prefabs needs, for data pack
// export: Uuids of assets, quoted relative paths and quoted bare scene or prefab names found in
// the engine's text formats, followed breadth first.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorlan::assets {

class AssetRegistry;

struct DependencySet {
    // Every collected file once, in collection order, weakly canonical and inside Assets.
    std::vector<std::filesystem::path> files;
    // Roots that cannot be collected, and "<scanned file>: <path>" for registry entries whose
    // file is gone.
    std::vector<std::string> missing;
    std::uint64_t totalBytes = 0;
};

// The working state of one collection.
class DependencyCollector {
public:
    DependencyCollector(const std::filesystem::path& assetsFolder, const AssetRegistry& registry);

    // True when `file` is a regular file inside the Assets folder; collects it when it is new.
    bool collect(const std::filesystem::path& file);

    // Collects the roots and everything they reference.
    DependencySet run(const std::vector<std::filesystem::path>& roots);

private:
    void buildNameIndex();
    void scan(const std::filesystem::path& file);
    void followUuids(const std::filesystem::path& file, const std::string& text);
    void followQuoted(const std::string& candidate);

    std::filesystem::path assets_;
    const AssetRegistry& registry_;
    std::set<std::string> visited_;
    DependencySet result_;
    std::deque<std::filesystem::path> queue_;
    // Lower-cased scene and prefab names to their files, in walk order.
    std::unordered_map<std::string, std::vector<std::filesystem::path>> names_;
};

DependencySet collectAssetDependencies(const std::vector<std::filesystem::path>& roots,
                                       const std::filesystem::path& assetsFolder,
                                       const AssetRegistry& registry);

} // namespace quorlan::assets
