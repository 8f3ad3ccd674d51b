// Mods of a game: folders or data packs in the "Mods" folders, found and put in load order
// (scan), switched on and off for the next start (setEnabled, saveState), placed into the
// project's Assets for one run (mount) and taken out again (unmount). Mods are data and visual
// scripts only. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::mods {

struct ModInfo {
    std::string id;   // folder name, or data-pack file name without ".datapack"
    std::string name; // the id when mod.json gives none
    std::string version = "1.0";
    std::string author;
    std::string description;
    std::string entry; // relative to the mod folder; started at every scene start
    std::int32_t loadOrder = 0;
    bool enabled = true;
    std::filesystem::path folder;   // empty for a data-pack file mod
    std::filesystem::path dataPack; // a .datapack installed with the mod
    bool hasAssets = false;
};

struct MountedMod {
    std::string id;
    // Every file placed for the mod, in placing order.
    std::vector<std::filesystem::path> files;
    // "Mods/<id>/<entry>" with '/' separators; empty when no entry was placed.
    std::string entryAsset;
};

class ModManager {
public:
    // The current manager of the run (null when the game does not load mods).
    static ModManager* instance();
    static void setInstance(ModManager* manager);

    void setSearchFolders(std::vector<std::filesystem::path> folders) {
        searchFolders_ = std::move(folders);
    }
    // Empty: no state file (nothing read, saveState fails).
    void setStateFile(std::filesystem::path file) { stateFile_ = std::move(file); }
    const std::vector<std::filesystem::path>& searchFolders() const { return searchFolders_; }
    const std::filesystem::path& stateFile() const { return stateFile_; }
    const std::vector<ModInfo>& mods() const { return mods_; }
    const std::vector<MountedMod>& mounted() const { return mounted_; }
    bool isMounted(std::string_view id) const;

    // Rebuilds the mod list from the search folders and the state file, in load order.
    void scan();
    // False when no mod has exactly this id. Takes effect at the next start, once saved.
    bool setEnabled(std::string_view id, bool enabled);
    // Writes the ids of the switched-off mods to the state file.
    bool saveState() const;

    // Places every switched-on mod into `assetsFolder`/Mods/<id> (and its data pack where its
    // manifest says), journaling each file as a path relative to `assetsFolder`. Nothing that
    // exists is replaced. Returns the number of switched-on mods; `messages` receives what went
    // wrong, one text each.
    int mount(const std::filesystem::path& assetsFolder, const std::filesystem::path& journal,
              std::vector<std::string>* messages = nullptr);
    // Removes what mount placed, the mods' emptied folders, and the journal.
    void unmount(const std::filesystem::path& assetsFolder, const std::filesystem::path& journal);

    // Writes a minimal mod: an empty Assets folder, mod.json and a main.qlgraph that prints
    // "Mod cargado: <name>" when it starts.
    static bool createModTemplate(const std::filesystem::path& folder, std::string_view name,
                                  std::string* error = nullptr);

private:
    std::vector<std::filesystem::path> searchFolders_;
    std::filesystem::path stateFile_;
    std::vector<ModInfo> mods_;
    std::vector<MountedMod> mounted_;
};

// Where a game's mods live and what the start-up does with them.
struct ModPaths {
    std::vector<std::filesystem::path> searchFolders; // <program folder>/Mods, <data>/Mods/<game>
    std::filesystem::path stateFile;                  // <data>/Saves/<game>/mods.json
    std::filesystem::path journal;                    // <data>/Games/<game>.mods.journal
};
ModPaths modPathsFor(const std::filesystem::path& programFolder, const std::string& gameName);

// The start-up's mod steps. At every start, whether mods are on or not, the files a journal still
// lists (a run that was killed) are removed. With mods on: scan, mount, `rebuildIndex` when a
// mod was mounted, the messages on standard error and `manager` made current. Returns the
// number of mods mounted.
int startMods(ModManager& manager, bool modsOn, const std::filesystem::path& assetsFolder,
              const ModPaths& paths, const std::function<void()>& rebuildIndex = {});
// Shutdown: unmount (also when mods are off) and clear the current manager.
void stopMods(ModManager& manager, const std::filesystem::path& assetsFolder,
              const ModPaths& paths);

} // namespace quorlan::mods
