#include "assets/DataPack.h"

#include "assets/AssetPaths.h"
#include "assets/AssetRegistry.h"
#include "assets/Dependencies.h"
#include "core/Json.h"
#include "tests/assets/RawPack.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>

namespace quorlan::assets {
namespace {

namespace fs = std::filesystem;
using test::rawFile;
using test::rawPack;
using test::TempDir;

// Every file (with its bytes) and folder below `root`; links as links.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> items;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
        std::string name = it->path().lexically_relative(root).generic_string();
        if (it->is_symlink()) {
            items[name] = "<link>";
        } else if (it->is_directory()) {
            items[name] = "<folder>";
        } else {
            items[name] = TempDir::read(it->path());
        }
    }
    return items;
}

// Temporary files go to a private cache folder of the test, so none is left unseen.
class DataPackTest : public testing::Test {
protected:
    fs::path cacheDir() const { return home_ / "cache/Quorlan"; }

    // A data pack whose manifest lists `files`; `entries` are the pack's asset entries.
    fs::path makePack(const std::string& name, const std::vector<std::string>& files,
                      const std::map<std::string, std::string>& entries) {
        core::json::Json manifest = {
            {"format", "quorlan-datapack"}, {"name", name}, {"files", files}};
        std::vector<test::RawEntry> raw = {rawFile("datapack.json", manifest.dump())};
        for (const auto& [entry, content] : entries) {
            raw.push_back(rawFile("Assets/" + entry, content));
        }
        fs::path pack = home_ / (name + ".datapack");
        test::writeBytes(pack, rawPack(raw));
        return pack;
    }

    TempDir home_;
    test::ScopedEnv cache_{"XDG_CACHE_HOME", (home_ / "cache").string()};
};

TEST_F(DataPackTest, ExportWritesTheManifestFirstThenEveryFile) {
    TempDir project;
    const fs::path assets = fs::weakly_canonical(project.path()) / "Assets";
    project.write("Assets/Scenes/Main.qlscene", "{\"sky\": \"Textures/Stone Wall.png\"}");
    project.write("Assets/Textures/Stone Wall.png", "stone");
    project.write("Assets/Prefabs/Hero.QLPREFAB", "{}");
    project.write("Assets/Data/table.json", "[]");
    project.write("Assets/Data/noext", "");
    AssetRegistry registry;
    registry.setRoot(assets);
    const std::vector<fs::path> roots = {assets / "Scenes/Main.qlscene",
                                         assets / "Prefabs/Hero.QLPREFAB",
                                         assets / "Data/table.json", assets / "Data/noext"};
    DependencySet deps = collectAssetDependencies(roots, assets, registry);
    DataPackManifest written;
    std::string error;
    ASSERT_TRUE(DataPack::exportPack(home_ / "out/Pack.datapack", "Mi paquete", roots, deps, assets,
                                     "Quorlan 1.0", 3, {}, &error, &written))
        << error;

    std::vector<PackIndexEntry> index;
    ASSERT_TRUE(PackFile::readIndex(home_ / "out/Pack.datapack", index, &error));
    std::vector<std::string> names;
    for (const PackIndexEntry& entry : index) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"datapack.json", "Assets/Scenes/Main.qlscene",
                                        "Assets/Prefabs/Hero.QLPREFAB", "Assets/Data/table.json",
                                        "Assets/Data/noext", "Assets/Textures/Stone Wall.png"}));
    EXPECT_EQ(written.objects, std::vector<std::string>{"Prefabs/Hero.QLPREFAB"});
    EXPECT_EQ(written.scenes,
              (std::vector<std::string>{"Scenes/Main.qlscene", "Data/table.json", "Data/noext"}));
    EXPECT_EQ(written.version, "1.0");
    EXPECT_EQ(written.bytes, deps.totalBytes);
    EXPECT_TRUE(std::regex_match(written.created, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << written.created;

    std::string text;
    ASSERT_TRUE(PackFile::extract(home_ / "out/Pack.datapack", "datapack.json", text, &error));
    // Keys in byte order, two-blank indent, no line break at the end.
    std::vector<std::string> keys = {"bytes",          "created", "engine",  "files",  "format",
                                     "format_version", "name",    "objects", "scenes", "version"};
    std::size_t at = 0;
    for (const std::string& key : keys) {
        std::size_t found = text.find("\n  \"" + key + "\": ", at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    EXPECT_EQ(text.back(), '}');
    EXPECT_NE(text.find("\"Mi paquete\""), std::string::npos);

    DataPackManifest read;
    ASSERT_TRUE(DataPack::readManifest(home_ / "out/Pack.datapack", read, &error)) << error;
    EXPECT_EQ(read, written);
    EXPECT_TRUE(fs::is_empty(cacheDir())); // the temporary manifest is gone
}

TEST_F(DataPackTest, AnEmptyExportHoldsOnlyTheManifest) {
    TempDir project;
    DataPackManifest written;
    std::string error;
    ASSERT_TRUE(DataPack::exportPack(home_ / "e.datapack", "vacio", {}, DependencySet{},
                                     project / "Assets", "", 3, {}, &error, &written));
    std::vector<PackIndexEntry> index;
    ASSERT_TRUE(PackFile::readIndex(home_ / "e.datapack", index));
    ASSERT_EQ(index.size(), 1u);
    std::string text;
    ASSERT_TRUE(PackFile::extract(home_ / "e.datapack", "datapack.json", text));
    core::json::Json doc = *core::json::parse(text);
    EXPECT_EQ(doc["files"], core::json::Json::array());
    EXPECT_EQ(doc["scenes"], core::json::Json::array());
    EXPECT_EQ(doc["objects"], core::json::Json::array());
    EXPECT_EQ(doc["bytes"], 0);
    EXPECT_EQ(doc["format_version"], 1);
}

TEST_F(DataPackTest, ExportFailuresLeaveNoManifestBehind) {
    TempDir project;
    DependencySet deps;
    deps.files.push_back(project / "Assets/gone.png");
    DataPackManifest untouched;
    untouched.name = "before";
    std::string error;
    EXPECT_FALSE(DataPack::exportPack(home_ / "x.datapack", "x", {}, deps, project / "Assets", "",
                                      3, {}, &error, &untouched));
    EXPECT_EQ(error, "No se pudo leer " + (project / "Assets/gone.png").string());
    EXPECT_EQ(untouched.name, "before");
    EXPECT_TRUE(fs::is_empty(cacheDir()));
}

TEST_F(DataPackTest, ManifestsThatAreNotDataPacks) {
    struct Case {
        const char* label;
        std::string manifest; // empty: the pack has no manifest
        std::string message;
    };
    const std::string notDataPack = "No es un DataPack de Quorlan";
    const Case cases[] = {
        {"no manifest", "", "El paquete no tiene datapack.json"},
        {"not JSON", "{format", notDataPack},
        {"comment", "{\"format\": \"quorlan-datapack\" /* no */}", notDataPack},
        {"root array", "[\"quorlan-datapack\"]", notDataPack},
        {"no format", "{\"name\": \"x\"}", notDataPack},
        {"other format", "{\"format\": \"Quorlan-DataPack\"}", notDataPack},
        {"name is a number", "{\"format\": \"quorlan-datapack\", \"name\": 3}", notDataPack},
        {"object in files", "{\"format\": \"quorlan-datapack\", \"files\": [\"a\", {}]}",
         notDataPack},
        {"negative bytes", "{\"format\": \"quorlan-datapack\", \"bytes\": -1}", notDataPack},
        {"fractional bytes", "{\"format\": \"quorlan-datapack\", \"bytes\": 1.5}", notDataPack},
    };
    for (const Case& c : cases) {
        std::vector<test::RawEntry> entries = {rawFile("Assets/a.txt", "a")};
        if (!c.manifest.empty()) {
            entries.push_back(rawFile("datapack.json", c.manifest));
        }
        test::writeBytes(home_ / "m.datapack", rawPack(entries));
        DataPackManifest manifest;
        std::string error;
        EXPECT_FALSE(DataPack::readManifest(home_ / "m.datapack", manifest, &error)) << c.label;
        EXPECT_EQ(error, c.message) << c.label;
    }
    test::writeBytes(home_ / "junk.datapack", "not a pack at all, but long enough");
    DataPackManifest manifest;
    std::string error;
    EXPECT_FALSE(DataPack::readManifest(home_ / "junk.datapack", manifest, &error));
    EXPECT_EQ(error, (home_ / "junk.datapack").string() + " no es un paquete .qlpack");
}

TEST_F(DataPackTest, AbsentManifestKeysTakeTheirDefaults) {
    test::writeBytes(
        home_ / "m.datapack",
        rawPack({rawFile("datapack.json", "{\"format\": \"quorlan-datapack\", "
                                          "\"format_version\": \"ignored\", \"extra\": 1}")}));
    DataPackManifest manifest;
    manifest.name = "stale";
    manifest.version = "9";
    manifest.files = {"stale"};
    manifest.bytes = 9;
    ASSERT_TRUE(DataPack::readManifest(home_ / "m.datapack", manifest));
    EXPECT_EQ(manifest, DataPackManifest{});
}

TEST_F(DataPackTest, InstallNeverOverwritesAndJournalsOnlyWhatItPlaced) {
    TempDir project;
    const fs::path assets = project / "Assets";
    project.write("Assets/Models/tree.qlprefab", "the project's own");
    fs::path pack =
        makePack("p", {"Models/tree.qlprefab", "Models/New/a.png", "./Models//New/b.png"},
                 {{"Models/tree.qlprefab", "from the pack"},
                  {"Models/New/a.png", "A"},
                  {"Models/New/b.png", "B"}});
    const fs::path journal = project / "Library/DataPacks.journal";
    DataPackMount mount;
    std::string error;
    ASSERT_TRUE(DataPack::install(pack, assets, mount, &error, journal)) << error;
    EXPECT_EQ(mount.name, "p");
    EXPECT_EQ(mount.packPath, pack);
    EXPECT_EQ(mount.existingFiles, std::vector<std::string>{"Models/tree.qlprefab"});
    EXPECT_EQ(mount.installedFiles,
              (std::vector<fs::path>{assets / "Models/New/a.png", assets / "Models/New/b.png"}));
    EXPECT_EQ(TempDir::read(assets / "Models/tree.qlprefab"), "the project's own");
    EXPECT_EQ(TempDir::read(assets / "Models/New/b.png"), "B");
    EXPECT_EQ(TempDir::read(journal), "Models/New/a.png\nModels/New/b.png\n");
    EXPECT_TRUE(fs::is_empty(cacheDir()));

    DataPack::unmount(mount, assets, journal);
    EXPECT_EQ(TempDir::read(assets / "Models/tree.qlprefab"), "the project's own");
    EXPECT_FALSE(fs::exists(assets / "Models/New"));
    EXPECT_TRUE(fs::exists(assets / "Models"));
    EXPECT_EQ(TempDir::read(journal), "");
}

TEST_F(DataPackTest, ManifestItemsOutsideAssetsAreSkippedSilently) {
    TempDir project;
    const fs::path assets = project / "Assets";
    fs::create_directories(assets);
    fs::path pack = makePack(
        "p",
        {"../notes.txt", "Models/../x.png", "/x.png", "C:x.png", "Textures/old..new.png", "ok.png"},
        {{"ok.png", "ok"}, {"x.png", "x"}, {"Textures/old..new.png", "o"}});
    DataPackMount mount;
    std::string error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(DataPack::install(pack, assets, mount, &error, {})) << error;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(mount.installedFiles, std::vector<fs::path>{assets / "ok.png"});
    EXPECT_TRUE(mount.existingFiles.empty());
    EXPECT_EQ(snapshot(project.path()), (std::map<std::string, std::string>{
                                            {"Assets", "<folder>"}, {"Assets/ok.png", "ok"}}));
}

TEST_F(DataPackTest, AFailedInstallRemovesWhatItPlaced) {
    TempDir project;
    const fs::path assets = project / "Assets";
    project.write("Assets/Models/mine.png", "mine");
    const fs::path journal = project / "Library/DataPacks.journal";
    project.write("Library/DataPacks.journal", "Other/keep.png\n");
    fs::path pack = makePack("p", {"Models/New/a.png", "Models/b.png", "Models/absent.png"},
                             {{"Models/New/a.png", "A"}, {"Models/b.png", "B"}});
    const auto before = snapshot(project.path());
    DataPackMount mount;
    std::string error;
    EXPECT_FALSE(DataPack::install(pack, assets, mount, &error, journal));
    EXPECT_EQ(error, "No se pudo escribir " + genericUtf8Path(assets / "Models/absent.png"));
    EXPECT_EQ(snapshot(project.path()), before);
    EXPECT_TRUE(fs::is_empty(cacheDir()));
}

TEST_F(DataPackTest, ADamagedPackFailsWithTheExtractorsText) {
    TempDir project;
    core::json::Json manifest = {{"format", "quorlan-datapack"}, {"files", {"a.png"}}};
    test::RawEntry cut = rawFile("Assets/a.png", std::string(1000, 'a'));
    cut.storedSize = 4;
    test::writeBytes(home_ / "d.datapack",
                     rawPack({rawFile("datapack.json", manifest.dump()), cut}));
    DataPackMount mount;
    std::string error;
    EXPECT_FALSE(DataPack::install(home_ / "d.datapack", project / "Assets", mount, &error, {}));
    EXPECT_EQ(error.rfind("Paquete danado (Assets/a.png", 0), 0u) << error;
    EXPECT_TRUE(fs::is_empty(cacheDir()));
}

TEST_F(DataPackTest, UnmountRemovesOnlyEmptiedFoldersAndNeverAssets) {
    TempDir project;
    const fs::path assets = project / "Assets";
    project.write("Assets/Models/other.png", "stays");
    fs::path pack =
        makePack("p", {"Models/New/a.png", "Models/New/Sub/b.png", "top.png"},
                 {{"Models/New/a.png", "A"}, {"Models/New/Sub/b.png", "B"}, {"top.png", "T"}});
    DataPackMount mount;
    ASSERT_TRUE(DataPack::install(pack, assets, mount, nullptr, {}));
    DataPack::unmount(mount, assets, {});
    EXPECT_EQ(snapshot(project.path()),
              (std::map<std::string, std::string>{{"Assets", "<folder>"},
                                                  {"Assets/Models", "<folder>"},
                                                  {"Assets/Models/other.png", "stays"}}));
}

TEST_F(DataPackTest, TwoPacksKeepTheirOwnJournalLines) {
    TempDir project;
    const fs::path assets = project / "Assets";
    const fs::path journal = project / "Library/DataPacks.journal";
    DataPackMount first;
    DataPackMount second;
    ASSERT_TRUE(DataPack::install(makePack("one", {"a.png"}, {{"a.png", "1"}}), assets, first,
                                  nullptr, journal));
    ASSERT_TRUE(DataPack::install(makePack("two", {"b.png"}, {{"b.png", "2"}}), assets, second,
                                  nullptr, journal));
    EXPECT_EQ(TempDir::read(journal), "a.png\nb.png\n");
    DataPack::unmount(first, assets, journal);
    EXPECT_EQ(TempDir::read(journal), "b.png\n");
    EXPECT_FALSE(fs::exists(assets / "a.png"));
    EXPECT_EQ(TempDir::read(assets / "b.png"), "2");
}

TEST_F(DataPackTest, UnmountAllReplaysAJournal) {
    struct Case {
        const char* label;
        std::string journal;
        std::string out;
    };
    const Case cases[] = {
        {"crlf and empty lines", "Models/a.png\n\nModels/b.png\r\n",
         "[DataPack] Se desmontan 2 archivos de paquetes que quedaron montados\n"},
        {"empty journal", "", ""},
    };
    for (const Case& c : cases) {
        TempDir project;
        const fs::path assets = project / "Assets";
        project.write("Assets/Models/a.png", "a");
        project.write("Assets/Models/b.png", "b");
        project.write("Assets/keep.png", "k");
        const fs::path journal = project.write("Library/DataPacks.journal", c.journal);
        testing::internal::CaptureStdout();
        DataPack::unmountAll(journal, assets);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.label;
        EXPECT_FALSE(fs::exists(journal)) << c.label;
        EXPECT_TRUE(fs::exists(assets / "keep.png")) << c.label;
        EXPECT_EQ(fs::exists(assets / "Models"), c.journal.empty()) << c.label;
    }
    TempDir project;
    testing::internal::CaptureStdout();
    DataPack::unmountAll(project / "missing.journal", project / "Assets");
    DataPack::unmountAll({}, project / "Assets");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The journal is a file anyone could have edited: it deletes nothing outside Assets.
TEST_F(DataPackTest, AHostileJournalTouchesNothingOutsideAssets) {
    TempDir project;
    const fs::path assets = project / "Assets";
    project.write("Assets/mine.png", "placed by a pack");
    project.write("outside.txt", "precious");
    project.write("Elsewhere/x.txt", "precious too");
    fs::create_symlink(project / "Elsewhere", assets / "link");
    const fs::path journal = project.write("Library/DataPacks.journal",
                                           "../outside.txt\n" + (project / "outside.txt").string() +
                                               "\nlink/x.txt\nC:x\n"
                                               "Sub/../../outside.txt\nmine.png\nlink\n");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    DataPack::unmountAll(journal, assets);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[DataPack] Se desmontan 2 archivos de paquetes que quedaron montados\n");
    const std::string err = testing::internal::GetCapturedStderr();
    for (std::string line : {std::string("../outside.txt"), (project / "outside.txt").string(),
                             std::string("link/x.txt"), std::string("C:x")}) {
        EXPECT_NE(err.find("[DataPack] AVISO: se ignora una linea del diario que no nombra un "
                           "archivo de Assets: " +
                           line + "\n"),
                  std::string::npos)
            << line;
    }
    EXPECT_EQ(TempDir::read(project / "outside.txt"), "precious");
    EXPECT_EQ(TempDir::read(project / "Elsewhere/x.txt"), "precious too");
    EXPECT_FALSE(fs::exists(assets / "mine.png"));
    EXPECT_FALSE(
        fs::exists(assets / "link")); // the link itself was listed: it goes, not its target
    EXPECT_TRUE(fs::exists(project / "Elsewhere/x.txt"));
}

TEST_F(DataPackTest, ExportInstallUnmountLeavesAssetsAsTheyWere) {
    TempDir source;
    const fs::path sourceAssets = fs::weakly_canonical(source.path()) / "Assets";
    const Uuid material{0x1234, 0x8000000000000001ull};
    source.write("Assets/Levels/Cave.qlscene", "{\"mat\": \"" + material.toString() + "\"}");
    source.write("Assets/Mats/rock.qlmat",
                 "{\"uuid\": \"" + material.toString() + "\", \"tex\": \"Textures/rock.png\"}");
    source.write("Assets/Textures/rock.png", std::string(100000, 'r'));
    AssetRegistry registry;
    registry.setRoot(sourceAssets);
    const std::vector<fs::path> roots = {sourceAssets / "Levels/Cave.qlscene"};
    DependencySet deps = collectAssetDependencies(roots, sourceAssets, registry);
    ASSERT_EQ(deps.files.size(), 3u);
    ASSERT_TRUE(DataPack::exportPack(home_ / "cave.datapack", "cave", roots, deps, sourceAssets, "",
                                     3, {}));

    TempDir target;
    const fs::path assets = target / "Assets";
    target.write("Assets/Textures/rock.png", "the game's own rock");
    target.write("Assets/Other/file.txt", "x");
    fs::create_directories(assets / "Empty");
    const auto before = snapshot(target.path());
    DataPackMount mount;
    std::string error;
    ASSERT_TRUE(DataPack::install(home_ / "cave.datapack", assets, mount, &error,
                                  target / "Library/DataPacks.journal"))
        << error;
    EXPECT_EQ(mount.installedFiles.size(), 2u);
    EXPECT_EQ(mount.existingFiles, std::vector<std::string>{"Textures/rock.png"});
    EXPECT_EQ(mount.scenes, std::vector<std::string>{"Levels/Cave.qlscene"});
    DataPack::unmount(mount, assets, target / "Library/DataPacks.journal");
    auto after = snapshot(target.path());
    after.erase("Library");
    after.erase("Library/DataPacks.journal");
    EXPECT_EQ(after, before);
}

TEST_F(DataPackTest, APlayerKilledAfterInstallIsCleanedUpAtTheNextStart) {
    TempDir project;
    const fs::path assets = project / "Assets";
    project.write("Assets/own.png", "own");
    const auto before = snapshot(project.path());
    const fs::path journal = project / "Library/DataPacks.journal";
    fs::path pack = makePack("p", {"A/a.png", "A/B/b.png", "c.png"},
                             {{"A/a.png", "a"}, {"A/B/b.png", "b"}, {"c.png", "c"}});
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DataPackMount mount;
        bool ok = DataPack::install(pack, assets, mount, nullptr, journal);
        // Gone without unmounting, as after a crash.
        kill(getpid(), ok ? SIGKILL : SIGTERM);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(fs::exists(assets / "A/B/b.png"));

    testing::internal::CaptureStdout();
    DataPack::unmountAll(journal, assets);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[DataPack] Se desmontan 3 archivos de paquetes que quedaron montados\n");
    auto after = snapshot(project.path());
    after.erase("Library");
    EXPECT_EQ(after, before);
}

} // namespace
} // namespace quorlan::assets
