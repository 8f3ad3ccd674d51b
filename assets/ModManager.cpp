// Finding a game's mods, their load order and which are switched on; the start-up's mod steps.
#include "assets/ModManager.h"

#include "assets/DataPack.h"
#include "assets/Localization.h"
#include "assets/detail/Text.h"
#include "assets/detail/Walk.h"
#include "core/Folders.h"
#include "core/Json.h"
#include "core/TextFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

namespace quorlan::mods {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

ModManager* current = nullptr; // main thread only

bool isText(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_string();
}

// mod.json's keys over the defaults; false (nothing taken) when the file is not an object or a
// key has a type it cannot mean.
bool readModJson(const fs::path& file, ModInfo& mod) {
    std::string text;
    if (!loc::readFileText(file, text)) {
        return false;
    }
    std::optional<Json> document = core::json::parse(text);
    if (!document || !document->is_object()) {
        return false;
    }
    const Json& json = *document;
    auto order = json.find("load_order");
    if (!isText(json, "name") || !isText(json, "version") || !isText(json, "author") ||
        !isText(json, "description") || !isText(json, "entry") ||
        (order != json.end() && !order->is_number())) {
        return false;
    }
    mod.name = json.value("name", mod.id);
    mod.version = json.value("version", std::string("1.0"));
    mod.author = json.value("author", std::string());
    mod.description = json.value("description", std::string());
    mod.entry = json.value("entry", std::string());
    if (order != json.end()) {
        // Fraction dropped; a value past the 32-bit range is clamped, never undefined.
        const double value = std::trunc(order->get<double>());
        mod.loadOrder = static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
    }
    return true;
}

bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// A folder mod, or nothing when the folder is not one.
std::optional<ModInfo> folderMod(const fs::path& folder) {
    ModInfo mod;
    mod.id = folder.filename().string();
    mod.name = mod.id;
    std::error_code ec;
    const fs::path modJson = folder / "mod.json";
    if (fs::exists(modJson, ec) && !readModJson(modJson, mod)) {
        assets::detail::printLine(stderr, "[Mods] " + mod.id + ": mod.json no es valido");
    }
    if (mod.entry.empty()) {
        for (const char* candidate : {"main.qlgraph", "main.qlprefab", "main.lua"}) {
            if (fs::exists(fs::symlink_status(folder / candidate, ec))) {
                mod.entry = candidate;
                break;
            }
        }
    }
    // A link named Assets could pull any folder of the machine into the project: only a real
    // folder counts.
    mod.hasAssets = isFolder(folder / "Assets");
    std::vector<fs::path> items;
    assets::detail::listSorted(folder, items);
    for (const fs::path& item : items) {
        if (item.extension() == ".datapack") {
            mod.dataPack = item; // the last one listed wins
        }
    }
    if (!mod.hasAssets && mod.dataPack.empty() && mod.entry.empty()) {
        return std::nullopt;
    }
    mod.folder = folder;
    return mod;
}

ModInfo dataPackMod(const fs::path& file) {
    ModInfo mod;
    mod.id = file.stem().string();
    mod.dataPack = file;
    assets::DataPackManifest manifest;
    manifest.version = "1.0";
    if (assets::DataPack::readManifest(file, manifest) && !manifest.name.empty()) {
        mod.name = manifest.name;
    } else {
        mod.name = mod.id;
    }
    mod.version = manifest.version;
    return mod;
}

std::set<std::string> disabledIds(const fs::path& stateFile) {
    std::set<std::string> ids;
    std::string text;
    if (stateFile.empty() || !loc::readFileText(stateFile, text)) {
        return ids;
    }
    std::optional<Json> state = core::json::parse(text);
    const Json* list = state ? core::json::getArray(*state, "disabled") : nullptr;
    if (list && list->is_array()) {
        for (const Json& id : *list) {
            if (id.is_string()) {
                ids.insert(id.get<std::string>());
            }
        }
    }
    return ids;
}

} // namespace

ModManager* ModManager::instance() {
    return current;
}

void ModManager::setInstance(ModManager* manager) {
    current = manager;
}

bool ModManager::isMounted(std::string_view id) const {
    return std::any_of(mounted_.begin(), mounted_.end(),
                       [&](const MountedMod& mod) { return mod.id == id; });
}

void ModManager::scan() {
    mods_.clear();
    std::set<std::string> seen;
    const std::set<std::string> disabled = disabledIds(stateFile_);
    for (const fs::path& searchFolder : searchFolders_) {
        std::error_code ec;
        if (!fs::is_directory(searchFolder, ec)) {
            continue;
        }
        std::vector<fs::path> items;
        assets::detail::listSorted(searchFolder, items);
        for (const fs::path& item : items) {
            std::optional<ModInfo> mod;
            if (fs::is_directory(item, ec)) {
                mod = folderMod(item);
            } else if (item.extension() == ".datapack") {
                mod = dataPackMod(item);
            }
            // The id names the mod's folder below Assets/Mods: "." or ".." (a file named
            // "...datapack") would name Mods or Assets itself.
            if (!mod || mod->id.empty() || mod->id == "." || mod->id == ".." ||
                !seen.insert(mod->id).second) {
                continue;
            }
            mod->enabled = disabled.count(mod->id) == 0;
            mods_.push_back(std::move(*mod));
        }
    }
    std::sort(mods_.begin(), mods_.end(), [](const ModInfo& a, const ModInfo& b) {
        if (a.loadOrder != b.loadOrder) {
            return a.loadOrder < b.loadOrder;
        }
        return a.name < b.name;
    });
}

bool ModManager::setEnabled(std::string_view id, bool enabled) {
    for (ModInfo& mod : mods_) {
        if (mod.id == id) {
            mod.enabled = enabled;
            return true;
        }
    }
    return false;
}

bool ModManager::saveState() const {
    if (stateFile_.empty()) {
        return false;
    }
    Json disabled = Json::array();
    for (const ModInfo& mod : mods_) {
        if (!mod.enabled) {
            disabled.push_back(mod.id);
        }
    }
    Json state = Json::object();
    state["disabled"] = std::move(disabled);
    std::error_code ec;
    if (stateFile_.has_parent_path()) {
        fs::create_directories(stateFile_.parent_path(), ec);
    }
    return core::writeFileAtomically(stateFile_, core::json::dump(state, 2));
}

ModPaths modPathsFor(const fs::path& programFolder, const std::string& gameName) {
    ModPaths paths;
    paths.searchFolders = {programFolder / "Mods", core::engineDataDir("Mods") / gameName};
    paths.stateFile = core::engineDataDir("Saves") / gameName / "mods.json";
    paths.journal = core::engineDataDir("Games") / (gameName + ".mods.journal");
    return paths;
}

int startMods(ModManager& manager, bool modsOn, const fs::path& assetsFolder, const ModPaths& paths,
              const std::function<void()>& rebuildIndex) {
    // At every start: a killed run with mods on must not leave its files to a run without them.
    assets::DataPack::unmountAll(paths.journal, assetsFolder);
    if (!modsOn) {
        return 0;
    }
    manager.setSearchFolders(paths.searchFolders);
    manager.setStateFile(paths.stateFile);
    manager.scan();
    std::vector<std::string> messages;
    const int count = manager.mount(assetsFolder, paths.journal, &messages);
    if (count > 0 && rebuildIndex) {
        rebuildIndex();
    }
    for (const std::string& message : messages) {
        assets::detail::printLine(stderr, "[Mods] " + message);
    }
    ModManager::setInstance(&manager);
    return count;
}

void stopMods(ModManager& manager, const fs::path& assetsFolder, const ModPaths& paths) {
    manager.unmount(assetsFolder, paths.journal);
    ModManager::setInstance(nullptr);
}

} // namespace quorlan::mods
