#include "assets/ModManager.h"

#include "core/Uuid.h"
#include "tests/assets/RawPack.h"
#include "tests/support/Process.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>

namespace quorlan::mods {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Every file below `root`, relative, in name order.
std::vector<std::string> filesBelow(const fs::path& root) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory()) {
            files.push_back(it->path().lexically_relative(root).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A data pack whose manifest names `name` and places Assets/<file> for each file.
void writePack(const fs::path& file, const std::string& name,
               const std::map<std::string, std::string>& entries) {
    std::vector<std::string> names;
    std::vector<test::RawEntry> raw;
    for (const auto& [entry, content] : entries) {
        names.push_back(entry);
    }
    nlohmann::json manifest = {{"format", "quorlan-datapack"}, {"name", name}, {"files", names}};
    raw.push_back(test::rawFile("datapack.json", manifest.dump()));
    for (const auto& [entry, content] : entries) {
        raw.push_back(test::rawFile("Assets/" + entry, content));
    }
    test::writeBytes(file, test::rawPack(raw));
}

// Temporary extraction folders go to a private cache of the test.
class ModMountTest : public testing::Test {
protected:
    ModManager scanned() {
        ModManager manager;
        manager.setSearchFolders({dir_ / "Mods"});
        manager.scan();
        return manager;
    }
    int mount(ModManager& manager, std::vector<std::string>* messages = nullptr) {
        testing::internal::CaptureStdout();
        const int count = manager.mount(assets(), journal(), messages);
        out_ = testing::internal::GetCapturedStdout();
        return count;
    }
    fs::path assets() const { return dir_ / "Project/Assets"; }
    fs::path journal() const { return dir_ / "Games/Game.mods.journal"; }

    TempDir dir_;
    test::ScopedEnv cache_{"XDG_CACHE_HOME", (dir_ / "cache").string()};
    std::string out_;
};

TEST_F(ModMountTest, MountCopiesAssetsAndEntryAndJournalsEachFile) {
    dir_.write("Mods/Cars/mod.json", R"({"name": "Coches", "entry": "Logic\\start.qlgraph"})");
    dir_.write("Mods/Cars/Assets/Prefabs/Coche.qlprefab", "prefab");
    dir_.write("Mods/Cars/Logic/start.qlgraph", "graph");
    ModManager manager = scanned();
    std::vector<std::string> messages;
    EXPECT_EQ(mount(manager, &messages), 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(out_, "[Mods] Coches 1.0 (2 archivos)\n");
    EXPECT_EQ(filesBelow(assets()), (std::vector<std::string>{"Mods/Cars/Logic/start.qlgraph",
                                                              "Mods/Cars/Prefabs/Coche.qlprefab"}));
    ASSERT_EQ(manager.mounted().size(), 1u);
    const MountedMod& mounted = manager.mounted()[0];
    EXPECT_EQ(mounted.entryAsset, "Mods/Cars/Logic/start.qlgraph");
    EXPECT_EQ(mounted.files, (std::vector<fs::path>{assets() / "Mods/Cars/Prefabs/Coche.qlprefab",
                                                    assets() / "Mods/Cars/Logic/start.qlgraph"}));
    EXPECT_EQ(TempDir::read(journal()),
              "Mods/Cars/Prefabs/Coche.qlprefab\nMods/Cars/Logic/start.qlgraph\n");
    EXPECT_TRUE(manager.isMounted("Cars"));

    manager.unmount(assets(), journal());
    EXPECT_TRUE(filesBelow(assets()).empty());
    EXPECT_FALSE(fs::exists(assets() / "Mods/Cars"));
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_TRUE(manager.mounted().empty());
}

TEST_F(ModMountTest, EntriesThatCannotBePlaced) {
    struct Case {
        const char* label;
        const char* entry;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"Lua", "main.lua", "M: main.lua es de Lua y ya no se ejecuta (usa un main.qlgraph)"},
        {"missing", "nope.qlgraph", "M: no existe nope.qlgraph"},
        {"parent step", "../outside.qlgraph", "M: no existe ../outside.qlgraph"},
        {"absolute", "/etc/hostname", "M: no existe /etc/hostname"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("outside.qlgraph", "x");
        dir.write("Mods/m/mod.json", nlohmann::json{{"name", "M"}, {"entry", c.entry}}.dump());
        ModManager manager;
        manager.setSearchFolders({dir / "Mods"});
        manager.scan();
        std::vector<std::string> messages;
        testing::internal::CaptureStdout();
        EXPECT_EQ(manager.mount(dir / "Assets", {}, &messages), 1) << c.label;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Mods] M 1.0 (0 archivos)\n") << c.label;
        EXPECT_EQ(messages, (std::vector<std::string>{c.message})) << c.label;
        ASSERT_EQ(manager.mounted().size(), 1u);
        EXPECT_EQ(manager.mounted()[0].entryAsset, "") << c.label;
        EXPECT_TRUE(filesBelow(dir / "Assets").empty()) << c.label;
    }
}

TEST_F(ModMountTest, ExistingFilesStayAndSurviveUnmount) {
    dir_.write("Project/Assets/Mods/A/shared.txt", "game's own");
    dir_.write("Mods/A/Assets/shared.txt", "mod A");
    dir_.write("Mods/A/Assets/both.txt", "from A");
    dir_.write("Mods/B/mod.json", R"({"load_order": 1})");
    dir_.write("Mods/B/Assets/x.txt", "B");
    dir_.write("Mods/Off/Assets/off.txt", "off");
    ModManager manager = scanned();
    ASSERT_TRUE(manager.setEnabled("Off", false));
    EXPECT_EQ(mount(manager), 2);
    EXPECT_EQ(out_, "[Mods] A 1.0 (1 archivos)\n[Mods] B 1.0 (1 archivos)\n");
    EXPECT_EQ(TempDir::read(assets() / "Mods/A/shared.txt"), "game's own");
    EXPECT_FALSE(fs::exists(assets() / "Mods/Off"));
    EXPECT_FALSE(manager.isMounted("Off"));
    manager.unmount(assets(), journal());
    EXPECT_EQ(filesBelow(assets()), (std::vector<std::string>{"Mods/A/shared.txt"}));
}

TEST_F(ModMountTest, TwoModsPlacingOnePathTheFirstWins) {
    dir_.write("Mods/First/Assets/x.txt", "first");
    writePack(dir_ / "Mods/Second.datapack", "Segundo",
              {{"Mods/First/x.txt", "second"}, {"Data/extra.txt", "extra"}});
    ModManager manager = scanned();
    EXPECT_EQ(mount(manager), 2);
    EXPECT_EQ(out_, "[Mods] First 1.0 (1 archivos)\n[Mods] Segundo 1.0 (1 archivos)\n");
    EXPECT_EQ(TempDir::read(assets() / "Mods/First/x.txt"), "first");
    EXPECT_EQ(TempDir::read(assets() / "Data/extra.txt"), "extra"); // where its manifest says
    EXPECT_EQ(TempDir::read(journal()), "Mods/First/x.txt\nData/extra.txt\n");
    manager.unmount(assets(), journal());
    EXPECT_TRUE(filesBelow(assets()).empty());
}

TEST_F(ModMountTest, AFailedDataPackIsReportedAndTheModStillCounts) {
    dir_.write("Mods/Broken/broken.datapack", "not a pack");
    dir_.write("Mods/Broken/Assets/a.txt", "a");
    ModManager manager = scanned();
    std::vector<std::string> messages;
    EXPECT_EQ(mount(manager, &messages), 1);
    EXPECT_EQ(out_, "[Mods] Broken 1.0 (1 archivos)\n");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Broken: ", 0), 0u) << messages[0];
}

TEST_F(ModMountTest, LinksInAModAreNotCopied) {
    dir_.write("secret.txt", "secret");
    dir_.write("Mods/L/Assets/real.txt", "real");
    fs::create_symlink(dir_ / "secret.txt", dir_ / "Mods/L/Assets/link.txt");
    fs::create_symlink(dir_ / "secret.txt", dir_ / "Mods/L/main.qlgraph");
    ModManager manager = scanned();
    std::vector<std::string> messages;
    mount(manager, &messages);
    EXPECT_EQ(filesBelow(assets()), (std::vector<std::string>{"Mods/L/real.txt"}));
    EXPECT_EQ(messages, (std::vector<std::string>{"L: no existe main.qlgraph"}));
}

TEST_F(ModMountTest, UnmountRemovesAtMostEightEmptyFoldersPerMod) {
    const std::string deep = "a/b/c/d/e/f/g/h/i";
    dir_.write("Mods/Deep/Assets/" + deep + "/file.txt", "x");
    dir_.write("Mods/Shallow/Assets/a/b/file.txt", "y");
    ModManager manager = scanned();
    mount(manager);
    manager.unmount(assets(), journal());
    EXPECT_TRUE(fs::is_directory(assets() / "Mods/Deep/a"));
    EXPECT_FALSE(fs::exists(assets() / "Mods/Deep/a/b"));
    EXPECT_FALSE(fs::exists(assets() / "Mods/Shallow"));
}

TEST_F(ModMountTest, TheTemplateIsAModThatPrintsItsName) {
    std::string error;
    ASSERT_TRUE(ModManager::createModTemplate(dir_ / "New", "Mi Coche", &error));
    EXPECT_TRUE(fs::is_directory(dir_ / "New/Assets"));
    EXPECT_EQ(TempDir::read(dir_ / "New/mod.json"), "{\n"
                                                    "  \"author\": \"\",\n"
                                                    "  \"description\": \"Mi mod\",\n"
                                                    "  \"entry\": \"main.qlgraph\",\n"
                                                    "  \"load_order\": 0,\n"
                                                    "  \"name\": \"Mi Coche\",\n"
                                                    "  \"version\": \"1.0\"\n"
                                                    "}");
    const std::string graph = TempDir::read(dir_ / "New/main.qlgraph");
    const nlohmann::json parsed = nlohmann::json::parse(graph);
    const std::string uuid = parsed["uuid"];
    EXPECT_FALSE(Uuid::fromString(uuid).isNull());
    EXPECT_EQ(uuid[14], '4');
    EXPECT_EQ(graph, "{\n"
                     "  \"links\": [\n"
                     "    {\n"
                     "      \"from\": 1,\n"
                     "      \"to\": 2\n"
                     "    }\n"
                     "  ],\n"
                     "  \"nodes\": [\n"
                     "    {\n"
                     "      \"id\": 1,\n"
                     "      \"kind\": \"event.start\",\n"
                     "      \"x\": 0,\n"
                     "      \"y\": 0\n"
                     "    },\n"
                     "    {\n"
                     "      \"id\": 2,\n"
                     "      \"kind\": \"debug.print\",\n"
                     "      \"values\": {\n"
                     "        \"Texto\": \"Mod cargado: Mi Coche\"\n"
                     "      },\n"
                     "      \"x\": 260,\n"
                     "      \"y\": 0\n"
                     "    },\n"
                     "    {\n"
                     "      \"comment\": \"Los assets del mod estan en Assets/Mods/<carpeta>/: "
                     "Scene.instantiate(\\\"Mods/<carpeta>/Coche.qlprefab\\\")\",\n"
                     "      \"h\": 80,\n"
                     "      \"id\": 3,\n"
                     "      \"kind\": \"comment\",\n"
                     "      \"w\": 420,\n"
                     "      \"x\": -30,\n"
                     "      \"y\": 130\n"
                     "    }\n"
                     "  ],\n"
                     "  \"uuid\": \"" +
                         uuid +
                         "\"\n"
                         "}");

    dir_.write("New/Assets/keep.txt", "kept");
    ASSERT_TRUE(ModManager::createModTemplate(dir_ / "New", "Otro"));
    EXPECT_NE(nlohmann::json::parse(TempDir::read(dir_ / "New/main.qlgraph"))["uuid"], uuid);
    EXPECT_EQ(TempDir::read(dir_ / "New/Assets/keep.txt"), "kept");

    dir_.write("File", "");
    EXPECT_FALSE(ModManager::createModTemplate(dir_ / "File", "x", &error));
    EXPECT_FALSE(error.empty());
}

// The player's mod steps in a real process that is killed after mounting.
class ModStartupProcessTest : public testing::Test {
protected:
    test::ProcessResult run(const std::string& mode, bool modsOn) {
        return test::runProcess(MOD_PROBE_PATH,
                                {mode, program_.string(), assets_.string(), modsOn ? "1" : "0"},
                                {{"XDG_DATA_HOME", (dir_ / "data").string()},
                                 {"XDG_CACHE_HOME", (dir_ / "cache").string()}});
    }
    fs::path journal() const { return dir_ / "data/Quorlan/Games/ModGame.mods.journal"; }

    void SetUp() override {
        fs::copy(test::fixturePath("assets") / "mods", program_, fs::copy_options::recursive);
        writePack(program_ / "Mods/extras.datapack", "Extras", {{"Data/extra.txt", "extra"}});
        dir_.write("data/Quorlan/Saves/ModGame/mods.json", R"({"disabled": ["Disabled"]})");
        dir_.write("Project/Assets/Scenes/Main.qlscene", "{}");
    }

    TempDir dir_;
    fs::path program_ = dir_ / "Program";
    fs::path assets_ = dir_ / "Project/Assets";
};

TEST_F(ModStartupProcessTest, AKilledRunsFilesAreRemovedAtTheNextStart) {
    const test::ProcessResult killed = run("kill", true);
    ASSERT_TRUE(killed.signaled) << killed.err;
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_EQ(killed.out, "[Mods] Coches 1.0 (3 archivos)\n"
                          "[Mods] Extras 1.0 (1 archivos)\n"
                          "[Mods] LuaMod 1.0 (0 archivos)\n");
    EXPECT_EQ(killed.err,
              "[Mods] LuaMod: main.lua es de Lua y ya no se ejecuta (usa un main.qlgraph)\n");
    EXPECT_EQ(TempDir::read(journal()), "Mods/Cars/Prefabs/Coche.qlprefab\n"
                                        "Mods/Cars/Textures/car.png\n"
                                        "Mods/Cars/main.qlgraph\n"
                                        "Data/extra.txt\n");
    EXPECT_EQ(filesBelow(assets_),
              (std::vector<std::string>{"Data/extra.txt", "Mods/Cars/Prefabs/Coche.qlprefab",
                                        "Mods/Cars/Textures/car.png", "Mods/Cars/main.qlgraph",
                                        "Scenes/Main.qlscene"}));

    // The next start has mods off: the killed run's files go all the same.
    const test::ProcessResult next = run("stop", false);
    ASSERT_TRUE(next.exited) << next.err;
    EXPECT_EQ(next.out, "[DataPack] Se desmontan 4 archivos de paquetes que quedaron montados\n");
    EXPECT_EQ(filesBelow(assets_), (std::vector<std::string>{"Scenes/Main.qlscene"}));
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_FALSE(fs::exists(assets_ / "Mods"));
}

TEST_F(ModStartupProcessTest, ARestartWithModsOnCleansUpThenMountsAgain) {
    ASSERT_TRUE(run("kill", true).signaled);
    // A stale copy would block a fresh one ("exists: left alone"): it must be gone first.
    const test::ProcessResult again = run("kill", true);
    ASSERT_TRUE(again.signaled);
    EXPECT_NE(again.out.find("[DataPack] Se desmontan 4 archivos"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("[Mods] Coches 1.0 (3 archivos)"), std::string::npos) << again.out;
    const std::string lines = TempDir::read(journal());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;

    const test::ProcessResult clean = run("stop", true);
    ASSERT_TRUE(clean.exited);
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_EQ(filesBelow(assets_), (std::vector<std::string>{"Scenes/Main.qlscene"}));
    EXPECT_FALSE(fs::exists(journal()));
}

TEST_F(ModStartupProcessTest, AHostileJournalLineTouchesNothingOutsideAssets) {
    dir_.write("victim.txt", "keep");
    dir_.write("data/Quorlan/Games/ModGame.mods.journal",
               (dir_ / "victim.txt").string() + "\n../../victim.txt\n");
    const test::ProcessResult result = run("stop", false);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(TempDir::read(dir_ / "victim.txt"), "keep");
    EXPECT_FALSE(fs::exists(journal()));
}

} // namespace
} // namespace quorlan::mods
