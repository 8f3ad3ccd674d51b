// Placing the switched-on mods into the project's Assets for one run, taking them out again, and
// the folder of a new mod.
#include "assets/AssetPaths.h"
#include "assets/DataPack.h"
#include "assets/ModManager.h"
#include "assets/detail/SafeFs.h"
#include "assets/detail/Text.h"
#include "assets/detail/Walk.h"
#include "core/Json.h"
#include "core/RawWrite.h"
#include "core/TextFile.h"
#include "core/Uuid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <system_error>

namespace quorlan::mods {

namespace fs = std::filesystem;
using assets::detail::UniqueFd;
using Json = nlohmann::json;

namespace {

constexpr int kEmptyFolderPasses = 8;

// Each line on its own, so every line written before a kill survives it.
void appendJournal(const fs::path& journal, const std::string& relative) {
    if (journal.empty()) {
        return;
    }
    std::error_code ec;
    if (journal.has_parent_path()) {
        fs::create_directories(journal.parent_path(), ec);
    }
    UniqueFd fd(::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (fd) {
        core::writeAll(fd.get(), relative + "\n");
    }
}

// Copies `source` to assets/parts unless something is there already. The destination is reached
// without following links, so a copy can only land below Assets. True when a file was placed.
bool placeCopy(int assets, const std::vector<std::string>& parts, const fs::path& source) {
    const std::string& name = parts.back();
    UniqueFd parent = assets::detail::openSubfolder(assets, parts, parts.size() - 1, true);
    if (!parent) {
        return false;
    }
    struct stat info {};
    if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        return false; // the project's own file, or an earlier mod's
    }
    UniqueFd sourceFolder = assets::detail::openFolder(source.parent_path());
    return sourceFolder && assets::detail::copyExclusive(
                               sourceFolder.get(), source.filename().string(), parent.get(), name);
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// The first empty folder below `folder`, links not followed; empty when there is none.
fs::path firstEmptyFolder(const fs::path& folder) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        if (it->is_directory(statusError) && !it->is_symlink(statusError) &&
            fs::is_empty(it->path(), statusError) && !statusError) {
            return it->path();
        }
    }
    return {};
}

} // namespace

int ModManager::mount(const fs::path& assetsFolder, const fs::path& journal,
                      std::vector<std::string>* messages) {
    auto message = [messages](std::string text) {
        if (messages) {
            messages->push_back(std::move(text));
        }
    };
    std::error_code ec;
    fs::create_directories(assetsFolder, ec);
    UniqueFd assetsFd = assets::detail::openFolder(assetsFolder);
    int count = 0;
    for (const ModInfo& mod : mods_) {
        if (!mod.enabled) {
            continue;
        }
        MountedMod placed;
        placed.id = mod.id;
        // Placed below Assets, journaled relative to it: the journal is read back as untrusted
        // and only relative lines below Assets are honoured.
        auto place = [&](const std::vector<std::string>& below, const fs::path& source) {
            std::vector<std::string> parts = {"Mods", mod.id};
            parts.insert(parts.end(), below.begin(), below.end());
            if (!assetsFd || !placeCopy(assetsFd.get(), parts, source)) {
                return;
            }
            const std::string relative = assets::detail::joinParts(parts);
            placed.files.push_back(assetsFolder / assets::pathFromUtf8(relative));
            appendJournal(journal, relative);
        };

        if (mod.hasAssets) {
            const fs::path modAssets = mod.folder / "Assets";
            assets::detail::walkSorted(modAssets, [&](const fs::path& file) {
                if (!isRegularFile(file)) {
                    return; // folders are walked, links never copied
                }
                auto below = assets::detail::partsBelow(file, modAssets);
                if (below) {
                    place(*below, file);
                }
            });
        }

        if (!mod.folder.empty()) {
            if (mod.entry.size() >= 4 && mod.entry.ends_with(".lua")) {
                message(mod.name + ": " + mod.entry +
                        " es de Lua y ya no se ejecuta (usa un main.qlgraph)");
            } else if (!mod.entry.empty()) {
                // Absolute entries and ".." steps name nothing: an entry stays in its mod.
                auto below = assets::detail::splitRelative(mod.entry);
                const fs::path source =
                    below && !below->empty()
                        ? mod.folder / assets::pathFromUtf8(assets::detail::joinParts(*below))
                        : fs::path();
                if (!source.empty() && isRegularFile(source)) {
                    place(*below, source);
                    placed.entryAsset = "Mods/" + mod.id + "/" + assets::detail::joinParts(*below);
                } else {
                    message(mod.name + ": no existe " + mod.entry);
                }
            }
        }

        if (!mod.dataPack.empty()) {
            assets::DataPackMount pack;
            std::string error;
            if (assets::DataPack::install(mod.dataPack, assetsFolder, pack, &error, journal)) {
                placed.files.insert(placed.files.end(), pack.installedFiles.begin(),
                                    pack.installedFiles.end());
            } else {
                message(mod.name + ": " + error);
            }
        }

        assets::detail::printLine(stdout, "[Mods] " + mod.name + " " + mod.version + " (" +
                                              std::to_string(placed.files.size()) + " archivos)");
        mounted_.push_back(std::move(placed));
        ++count;
    }
    return count;
}

void ModManager::unmount(const fs::path& assetsFolder, const fs::path& journal) {
    UniqueFd assetsFd = assets::detail::openFolder(assetsFolder);
    for (const MountedMod& mod : mounted_) {
        for (const fs::path& file : mod.files) {
            auto parts = assets::detail::partsBelow(file, assetsFolder);
            if (!parts || !assetsFd) {
                continue;
            }
            UniqueFd parent =
                assets::detail::openSubfolder(assetsFd.get(), *parts, parts->size() - 1, false);
            if (parent) {
                ::unlinkat(parent.get(), parts->back().c_str(), 0);
            }
        }
        const fs::path modFolder = assetsFolder / "Mods" / assets::pathFromUtf8(mod.id);
        std::error_code ec;
        // One empty folder per pass, deepest first as the walk finds them.
        for (int pass = 0; pass < kEmptyFolderPasses; ++pass) {
            if (!fs::is_directory(fs::symlink_status(modFolder, ec))) {
                break;
            }
            const fs::path empty = firstEmptyFolder(modFolder);
            if (empty.empty() || !fs::remove(empty, ec)) {
                break;
            }
        }
        if (fs::is_directory(fs::symlink_status(modFolder, ec)) && fs::is_empty(modFolder, ec)) {
            fs::remove(modFolder, ec);
        }
    }
    mounted_.clear();
    if (!journal.empty()) {
        std::error_code ec;
        fs::remove(journal, ec);
    }
}

bool ModManager::createModTemplate(const fs::path& folder, std::string_view name,
                                   std::string* error) {
    std::error_code ec;
    fs::create_directories(folder / "Assets", ec);
    if (ec) {
        assets::detail::setError(error, ec.message());
        return false;
    }
    Json mod = Json::object();
    mod["author"] = "";
    mod["description"] = "Mi mod";
    mod["entry"] = "main.qlgraph";
    mod["load_order"] = 0;
    mod["name"] = std::string(name);
    mod["version"] = "1.0";

    Json start = {{"id", 1}, {"kind", "event.start"}, {"x", 0}, {"y", 0}};
    Json print = {{"id", 2},
                  {"kind", "debug.print"},
                  {"x", 260},
                  {"y", 0},
                  {"values", {{"Texto", "Mod cargado: " + std::string(name)}}}};
    Json comment = {{"id", 3},
                    {"kind", "comment"},
                    {"x", -30},
                    {"y", 130},
                    {"w", 420},
                    {"h", 80},
                    {"comment", "Los assets del mod estan en Assets/Mods/<carpeta>/: "
                                "Scene.instantiate(\"Mods/<carpeta>/Coche.qlprefab\")"}};
    Json link = Json::object();
    link["from"] = 1;
    link["to"] = 2;
    Json graph = Json::object();
    graph["links"] = Json::array({link});
    graph["nodes"] = Json::array({start, print, comment});
    graph["uuid"] = Uuid::generate().toString();

    core::writeFileAtomically(folder / "mod.json", core::json::dump(mod, 2));
    core::writeFileAtomically(folder / "main.qlgraph", core::json::dump(graph, 2));
    return true;
}

} // namespace quorlan::mods
