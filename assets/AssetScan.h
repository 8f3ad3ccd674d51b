// Keeping the catalogue in step with editing tools without a full rebuild: an incremental scan of
// some files and folders, merged into the registry with a report of what changed.
#pragma once

#include "assets/AssetEntry.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorlan::assets {

struct AssetScan {
    // The scanned files and folders, nested ones dropped, ordered by key.
    std::vector<std::filesystem::path> roots;
    std::vector<AssetEntry> entries;
    // Last-write time of each entry's file, same index as `entries`.
    std::vector<std::uint64_t> modifiedTimes;

    // Appends the file's entry when it is an asset.
    void add(const std::filesystem::path& file, std::uint64_t size, std::uint64_t modifiedTime);
};

struct AssetScanReport {
    std::vector<Uuid> added;
    std::vector<Uuid> removed;
    std::vector<Uuid> modified;
    std::vector<Uuid> moved;
};

// Scans the given paths (relative ones below `baseFolder`); a path given twice, or inside another
// one given, is scanned once.
AssetScan scanAssetPaths(const std::filesystem::path& baseFolder,
                         const std::vector<std::filesystem::path>& paths);

// The text by which two paths are the same file here: lexically normal, '/' separators, no
// trailing '/'. Letter case counts: the file system tells it apart.
std::string assetPathKey(const std::filesystem::path& path);

} // namespace quorlan::assets
