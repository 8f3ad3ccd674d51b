// The incremental scan and the registry's file operations for editing tools.
#include "assets/AssetScan.h"

#include "assets/AssetRegistry.h"
#include "assets/detail/SafeFs.h"
#include "assets/detail/Text.h"
#include "assets/detail/Walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace quorlan::assets {

namespace fs = std::filesystem;

namespace {

bool underKey(const std::string& key, const std::string& root) {
    return key == root || (key.size() > root.size() && key.compare(0, root.size(), root) == 0 &&
                           (key[root.size()] == '/' || root == "/"));
}

void addFile(AssetScan& scan, const fs::path& file) {
    std::error_code ec;
    std::uint64_t size = fs::file_size(file, ec);
    scan.add(file, ec ? kUnknownSize : size, fileModifiedTime(file));
}

} // namespace

std::string assetPathKey(const fs::path& path) {
    std::string key = path.lexically_normal().string();
    std::replace(key.begin(), key.end(), '\\', '/');
    while (key.size() > 1 && key.back() == '/') {
        key.pop_back();
    }
    return key;
}

void AssetScan::add(const fs::path& file, std::uint64_t size, std::uint64_t modifiedTime) {
    std::optional<AssetEntry> entry = describeAssetFile(file);
    if (!entry) {
        return;
    }
    entry->sizeBytes = size;
    entries.push_back(std::move(*entry));
    modifiedTimes.push_back(modifiedTime);
}

AssetScan scanAssetPaths(const fs::path& baseFolder, const std::vector<fs::path>& paths) {
    std::vector<std::pair<std::string, fs::path>> keyed;
    for (const fs::path& path : paths) {
        if (path.empty()) {
            continue;
        }
        fs::path full = path.is_relative() ? baseFolder / path : path;
        keyed.emplace_back(assetPathKey(full), full);
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    AssetScan scan;
    std::string lastKey;
    for (const auto& [key, path] : keyed) {
        if (!scan.roots.empty() && underKey(key, lastKey)) {
            continue;
        }
        scan.roots.push_back(path);
        lastKey = key;
    }
    for (const fs::path& root : scan.roots) {
        std::error_code ec;
        fs::file_status status = fs::status(root, ec);
        if (ec) {
            continue;
        }
        if (!fs::is_directory(status)) {
            addFile(scan, root);
            continue;
        }
        detail::walkSorted(root, [&](const fs::path& item) {
            std::error_code itemEc;
            fs::file_status itemStatus = fs::status(item, itemEc);
            if (!itemEc && !fs::is_directory(itemStatus)) {
                addFile(scan, item);
            }
        });
    }
    return scan;
}

AssetScanReport AssetRegistry::applyScan(const AssetScan& scan) {
    AssetScanReport report;
    if (root_.empty() || scan.roots.empty()) {
        return report;
    }
    std::vector<std::string> rootKeys;
    for (const fs::path& root : scan.roots) {
        rootKeys.push_back(assetPathKey(root));
    }
    // Entries below a scanned root must be found again by this scan to survive.
    std::vector<bool> stale(entries_.size(), false);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].path.empty()) {
            continue;
        }
        std::string key = assetPathKey(entries_[i].path);
        stale[i] = std::any_of(rootKeys.begin(), rootKeys.end(),
                               [&](const std::string& root) { return underKey(key, root); });
    }
    auto refresh = [&](std::size_t index, const AssetEntry& scanned, std::uint64_t time) {
        entries_[index] = scanned;
        modifiedTimes_[scanned.uuid] = time;
        stale[index] = false;
    };
    for (std::size_t i = 0; i < scan.entries.size(); ++i) {
        const AssetEntry& scanned = scan.entries[i];
        std::uint64_t time = i < scan.modifiedTimes.size() ? scan.modifiedTimes[i] : 0;
        auto found = indexByUuid_.find(scanned.uuid);
        if (found == indexByUuid_.end()) {
            modifiedTimes_[scanned.uuid] = time;
            indexByUuid_.emplace(scanned.uuid, entries_.size());
            entries_.push_back(scanned);
            stale.push_back(false);
            report.added.push_back(scanned.uuid);
            continue;
        }
        const std::size_t index = found->second;
        const AssetEntry& registered = entries_[index];
        if (registered.path.empty()) {
            continue; // a built-in model keeps its Uuid
        }
        if (assetPathKey(registered.path) == assetPathKey(scanned.path)) {
            auto known = modifiedTimes_.find(scanned.uuid);
            bool unchanged = known != modifiedTimes_.end() && known->second == time &&
                             registered.kind == scanned.kind;
            if (!unchanged) {
                report.modified.push_back(scanned.uuid);
            }
            refresh(index, scanned, time);
            continue;
        }
        std::error_code ec;
        [[maybe_unused]] fs::file_status still = fs::status(registered.path, ec);
        if (!stale[index] && !ec) {
            detail::printLine(stderr, "[Assets] AVISO: " + scanned.path.string() +
                                          " tiene el mismo UUID que " + registered.path.string() +
                                          " (copia manual?). Se ignora; reimportalo para darle "
                                          "uno nuevo.");
            continue;
        }
        report.moved.push_back(scanned.uuid);
        refresh(index, scanned, time);
    }
    std::vector<AssetEntry> kept;
    kept.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (stale[i]) {
            report.removed.push_back(entries_[i].uuid);
            modifiedTimes_.erase(entries_[i].uuid);
        } else {
            kept.push_back(std::move(entries_[i]));
        }
    }
    entries_ = std::move(kept);
    if (!report.removed.empty()) {
        reindex();
    }
    return report;
}

bool AssetRegistry::moveAsset(const Uuid& id, const fs::path& newPath) {
    auto found = indexByUuid_.find(id);
    if (found == indexByUuid_.end() || entries_[found->second].path.empty()) {
        return false;
    }
    AssetEntry& entry = entries_[found->second];
    std::error_code ec;
    [[maybe_unused]] fs::file_status taken = fs::status(newPath, ec);
    if (!ec) {
        detail::printLine(stderr, "[Assets] Ya existe " + newPath.string());
        return false;
    }
    if (newPath.has_parent_path()) {
        fs::create_directories(newPath.parent_path(), ec);
    }
    // Never over a file that appeared since the check above.
    bool copied = false;
    if (!detail::moveNoReplace(AT_FDCWD, entry.path.string(), AT_FDCWD, newPath.string(),
                               &copied)) {
        detail::printLine(stderr, "[Assets] No se pudo mover " + entry.path.string() + ": " +
                                      std::system_category().message(errno));
        return false;
    }
    if (copied) {
        ::unlink(entry.path.c_str());
    }
    entry.path = newPath;
    entry.name = newPath.stem().string();
    return true;
}

bool AssetRegistry::deleteAsset(const Uuid& id) {
    auto found = indexByUuid_.find(id);
    if (found == indexByUuid_.end() || entries_[found->second].path.empty()) {
        return false;
    }
    const fs::path path = entries_[found->second].path;
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) {
        detail::printLine(stderr,
                          "[Assets] No se pudo borrar " + path.string() + ": " + ec.message());
        return false;
    }
    rebuild();
    return true;
}

} // namespace quorlan::assets
