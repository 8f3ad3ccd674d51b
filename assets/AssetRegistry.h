// The catalogue of the project's assets: every asset file below the Assets folder by Uuid, kind,
// name and path, plus the built-in models. The rest of the engine names assets by Uuid only and
// asks the registry where their files lie.
#pragma once

#include "assets/AssetEntry.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quorlan::assets {

struct AssetScan;
struct AssetScanReport;

// The entry `file` would give (size 0), or nothing when it is not a readable asset. A file whose
// extension is an asset's but whose content is not prints one "[Assets] " line on standard error;
// other files are passed over silently.
std::optional<AssetEntry> describeAssetFile(const std::filesystem::path& file);

// No operation locks: the changing ones run on the main thread and must not overlap `find` from
// other threads.
class AssetRegistry {
public:
    AssetRegistry() = default;

    // Stores the folder, creates it when missing, and rebuilds.
    void setRoot(const std::filesystem::path& folder);
    const std::filesystem::path& root() const { return root_; }

    // Recatalogues the built-in models and every asset file below the root. The first holder of a
    // Uuid wins; later copies are reported and left out.
    void rebuild();

    // A copy of the entry; a hash lookup only.
    std::optional<AssetEntry> find(const Uuid& id) const;

    // The entries whose file lies directly in `folder`, sorted by name ignoring ASCII case.
    std::vector<AssetEntry> entriesInFolder(const std::filesystem::path& folder) const;

    void clear();
    // Rebuilds the Uuid index from the entries; the first index of a repeated Uuid stays.
    void reindex();

    const std::vector<AssetEntry>& entries() const { return entries_; }

    // Merges an incremental scan and reports what changed.
    AssetScanReport applyScan(const AssetScan& scan);
    // Renames the asset's own file; never over an existing file.
    bool moveAsset(const Uuid& id, const std::filesystem::path& newPath);
    // Removes the asset's own file and rebuilds.
    bool deleteAsset(const Uuid& id);

private:
    std::filesystem::path root_;
    std::vector<AssetEntry> entries_;
    std::unordered_map<Uuid, std::size_t, UuidHash> indexByUuid_;
    // Last-write time of each file entry, only ever compared for equality.
    std::unordered_map<Uuid, std::uint64_t, UuidHash> modifiedTimes_;
};

// The file's last-write time as one number; kUnknownTime when it cannot be read.
constexpr std::uint64_t kUnknownTime = 0x8000000000000000ull;
std::uint64_t fileModifiedTime(const std::filesystem::path& file);

} // namespace quorlan::assets
