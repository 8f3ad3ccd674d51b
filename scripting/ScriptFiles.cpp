// Files that scripts reach: data packs found by name and mounted into the project, the game's
// preferences file, scene names turned into scene files, and cached whole-file reads. Every name a
// script gives is checked here before it touches the file system.
#include "core/Folders.h"
#include "core/TextFile.h"
#include "scripting/detail/ScriptSystemImpl.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <limits>

namespace quorlan::scripting {

namespace fs = std::filesystem;

namespace {

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec); // follows links; a folder never counts
}

// A data pack is named by its file name alone: no folder, no way out of the searched folders.
bool isBareFileName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return false;
    }
    try {
        utf8Path(name);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

std::int64_t writeTimeOf(const fs::file_time_type& time) {
    return static_cast<std::int64_t>(time.time_since_epoch().count());
}

} // namespace

fs::path ScriptSystem::Impl::findDataPack(const std::string& name) const {
    if (!isBareFileName(name)) {
        return {};
    }
    // Never the working directory: what lies there is not the game's to choose.
    std::vector<fs::path> folders;
    if (const fs::path program = core::programPath(); !program.empty()) {
        folders.push_back(program.parent_path());
        folders.push_back(program.parent_path() / "DataPacks");
    }
    if (!projectRoot.empty()) {
        const fs::path parent = projectRoot.parent_path();
        folders.push_back(parent);
        folders.push_back(parent / "DataPacks");
        folders.push_back(projectRoot);
    }
    const fs::path file = utf8Path(name);
    for (const fs::path& folder : folders) {
        fs::path candidate = folder / file;
        if (isRegularFile(candidate)) {
            return candidate;
        }
        candidate += ".datapack";
        if (isRegularFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

const assets::DataPackMount* ScriptSystem::Impl::findMountedDataPack(const fs::path& path) const {
    for (const assets::DataPackMount& mount : mountedDataPacks) {
        std::error_code ec;
        if (fs::equivalent(mount.packPath, path, ec) && !ec) {
            return &mount;
        }
    }
    return nullptr;
}

const assets::DataPackMount* ScriptSystem::Impl::mountDataPack(const std::string& name,
                                                               const std::string& caller) {
    const fs::path pack = findDataPack(name);
    if (pack.empty()) {
        log(kLogError, caller + ": no existe el DataPack \"" + name + "\"");
        return nullptr;
    }
    if (const assets::DataPackMount* mounted = findMountedDataPack(pack)) {
        return mounted;
    }
    if (projectRoot.empty()) {
        log(kLogError, caller + ": no hay carpeta de assets");
        return nullptr;
    }
    assets::DataPackMount mount;
    std::string error;
    if (!assets::DataPack::install(pack, projectRoot / "Assets", mount, &error, dataPacksJournal)) {
        log(kLogError, caller + ": " + error);
        return nullptr;
    }
    if (!mount.existingFiles.empty()) {
        log(kLogWarning, "DataPack \"" + mount.name +
                             "\": " + std::to_string(mount.existingFiles.size()) +
                             " archivos ya existian y no se sobrescribieron");
    }
    log(kLogInfo, "DataPack \"" + mount.name + "\" montado (" +
                      std::to_string(mount.installedFiles.size()) + " archivos)");
    mountedDataPacks.push_back(std::move(mount));
    projectFilesChanged();
    return &mountedDataPacks.back();
}

void ScriptSystem::Impl::projectFilesChanged() {
    sceneIndex.reset();
    if (assetsChanged) {
        assetsChanged();
    }
}

void ScriptSystem::Impl::loadPrefs() {
    prefs.clear();
    std::ifstream in(prefsPath);
    if (!in) {
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t equals = line.find('=');
        if (line.empty() || equals == std::string::npos || equals == 0) {
            continue;
        }
        prefs[line.substr(0, equals)] = line.substr(equals + 1);
    }
}

void ScriptSystem::Impl::savePrefs() const {
    if (prefsPath.empty()) {
        return;
    }
    std::error_code ec;
    if (prefsPath.has_parent_path()) {
        fs::create_directories(prefsPath.parent_path(), ec);
    }
    std::string text;
    for (const auto& [key, value] : prefs) {
        // Such entries could not be read back as the same key and value.
        if (key.find_first_of("=\n") != std::string::npos ||
            value.find('\n') != std::string::npos) {
            continue;
        }
        text += key;
        text += '=';
        text += value;
        text += '\n';
    }
    // The file holds session tokens: written whole or not at all, and for the user alone.
    core::writeFileAtomically(prefsPath, text, nullptr, {.mode = S_IRUSR | S_IWUSR});
}

fs::path ScriptSystem::Impl::resolveScenePath(const std::string& name) {
    if (name.empty() || projectRoot.empty()) {
        return {};
    }
    if (!confineScriptPath(projectRoot, name).error.empty()) {
        return {};
    }
    std::string fileName = name;
    if (utf8Path(name).extension() != ".qlscene") {
        fileName += ".qlscene";
    }
    const ConfinedPath candidate = confineScriptPath(projectRoot, fileName);
    if (!candidate.error.empty()) {
        return {};
    }
    if (isRegularFile(candidate.path)) {
        return candidate.path;
    }
    if (!sceneIndex) {
        // One walk of the project; later misses look here instead of walking again.
        sceneIndex.emplace();
        std::error_code ec;
        fs::recursive_directory_iterator it(projectRoot,
                                            fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path& path = it->path();
            if (path.extension() == ".qlscene") {
                sceneIndex->try_emplace(toLowerAscii(path.stem().string()), path);
            }
        }
    }
    const auto found = sceneIndex->find(toLowerAscii(utf8Path(name).stem().string()));
    if (found == sceneIndex->end() || !isRegularFile(found->second) ||
        !liesUnder(projectRoot, found->second)) {
        return {};
    }
    return found->second;
}

std::string ScriptSystem::Impl::readTextFileOrEmpty(const fs::path& path) {
    // Only the game's own files: a path from outside the project is refused like a missing one.
    if (projectRoot.empty() || !liesUnder(projectRoot, path)) {
        return {};
    }
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(path, ec);
    if (ec) {
        return {};
    }
    const std::string key = path.string();
    CachedText& entry = textCache[key];
    entry.lastUse = ++textCacheClock;
    if (entry.content.empty() || entry.writeTime != writeTimeOf(written)) {
        textCacheBytes -= std::min<std::uint64_t>(textCacheBytes, entry.content.size());
        entry.content = core::readWholeFile(path).value_or(std::string());
        entry.writeTime = writeTimeOf(written);
        textCacheBytes += entry.content.size();
        ++textCacheDiskReads;
    }
    std::string result = entry.content;
    while (textCacheBytes > textCacheBound && textCache.size() > 1) {
        auto oldest = textCache.end();
        for (auto it = textCache.begin(); it != textCache.end(); ++it) {
            if (it->first == key) {
                continue;
            }
            if (oldest == textCache.end() || it->second.lastUse < oldest->second.lastUse) {
                oldest = it;
            }
        }
        if (oldest == textCache.end()) {
            break;
        }
        textCacheBytes -= std::min<std::uint64_t>(textCacheBytes, oldest->second.content.size());
        textCache.erase(oldest);
    }
    return result;
}

} // namespace quorlan::scripting
