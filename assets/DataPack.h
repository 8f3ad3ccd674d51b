// Data packs: exchangeable bundles of scenes, objects and every asset file they need, stored as a
// pack whose first entry is the manifest "datapack.json". Mounting copies the listed files into
// the project's Assets folder and notes each in a journal, so unmounting (or the next start after
// a crash) removes exactly what was placed. Existing project files are never overwritten.
#pragma once

#include "assets/PackFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorlan::assets {

struct DependencySet;

struct DataPackManifest {
    std::string name;
    std::string version = "1.0";
    std::string engine;
    std::string created;              // UTC, "%Y-%m-%dT%H:%M:%SZ"
    std::vector<std::string> scenes;  // relative to Assets, '/' separators
    std::vector<std::string> objects; // the prefabs among the roots
    std::vector<std::string> files;   // every asset entry of the pack
    std::uint64_t bytes = 0;

    friend bool operator==(const DataPackManifest&, const DataPackManifest&) = default;
};

// One mounted pack; its caller keeps it to unmount it.
struct DataPackMount {
    std::string name;
    std::filesystem::path packPath;
    std::vector<std::string> scenes;
    std::vector<std::string> objects;
    // Every file this mount placed, in placing order.
    std::vector<std::filesystem::path> installedFiles;
    // The manifest's files that were not placed because something already existed there.
    std::vector<std::string> existingFiles;
};

class DataPack {
public:
    // Writes a data pack of the roots and the files they need. `error` and `manifestOut` may be
    // null; `manifestOut` is only written on success.
    static bool exportPack(const std::filesystem::path& packPath, const std::string& name,
                           const std::vector<std::filesystem::path>& roots,
                           const DependencySet& dependencies,
                           const std::filesystem::path& assetsFolder, const std::string& engine,
                           int level, const PackProgress& progress, std::string* error = nullptr,
                           DataPackManifest* manifestOut = nullptr);

    // Reads and checks the manifest of a pack.
    static bool readManifest(const std::filesystem::path& packPath, DataPackManifest& manifest,
                             std::string* error = nullptr);

    // Mounts the pack: places every listed file that does not exist yet into `assetsFolder` and
    // journals it (no journal when `journalPath` is empty). A failure undoes what was placed.
    static bool install(const std::filesystem::path& packPath,
                        const std::filesystem::path& assetsFolder, DataPackMount& mount,
                        std::string* error, const std::filesystem::path& journalPath);

    // Removes the files the mount placed, the folders they leave empty (never Assets itself) and
    // their journal lines.
    static void unmount(const DataPackMount& mount, const std::filesystem::path& assetsFolder,
                        const std::filesystem::path& journalPath);

    // Start-up recovery: removes every file a journal still lists, then the journal.
    static void unmountAll(const std::filesystem::path& journalPath,
                           const std::filesystem::path& assetsFolder);
};

} // namespace quorlan::assets
