#include "assets/ModManager.h"

#include "tests/assets/RawPack.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>

namespace quorlan::mods {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> ids(const ModManager& manager) {
    std::vector<std::string> out;
    for (const ModInfo& mod : manager.mods()) {
        out.push_back(mod.id);
    }
    return out;
}

class ModScanTest : public testing::Test {
protected:
    ModManager scan(std::vector<fs::path> folders, fs::path stateFile = {}) {
        ModManager manager;
        manager.setSearchFolders(std::move(folders));
        manager.setStateFile(std::move(stateFile));
        manager.scan();
        return manager;
    }
    TempDir dir_;
};

TEST_F(ModScanTest, WhatCountsAsAMod) {
    dir_.write("Mods/OnlyJson/mod.json", R"({"name": "x"})");
    dir_.write("Mods/MissingEntry/mod.json", R"({"entry": "nope.qlgraph"})");
    dir_.write("Mods/Lua/main.lua", "");
    dir_.write("Mods/WithAssets/Assets/a.txt", "");
    dir_.write("Mods/WithPack/inner.datapack", "");
    dir_.write("Mods/readme.txt", "");
    dir_.write("Mods/Loose.datapack", "not a pack");
    dir_.write("Mods/...datapack", ""); // its id would be ".."
    const ModManager manager = scan({dir_ / "Mods", dir_ / "Missing"});
    EXPECT_EQ(ids(manager),
              (std::vector<std::string>{"Loose", "Lua", "MissingEntry", "WithAssets", "WithPack"}));
    for (const ModInfo& mod : manager.mods()) {
        if (mod.id == "Lua") {
            EXPECT_EQ(mod.entry, "main.lua");
        } else if (mod.id == "MissingEntry") {
            EXPECT_EQ(mod.entry, "nope.qlgraph");
        } else if (mod.id == "WithPack") {
            EXPECT_EQ(mod.dataPack, dir_ / "Mods/WithPack/inner.datapack");
            EXPECT_FALSE(mod.hasAssets);
        } else if (mod.id == "Loose") {
            EXPECT_EQ(mod.name, "Loose"); // its manifest cannot be read
            EXPECT_EQ(mod.version, "1.0");
            EXPECT_TRUE(mod.folder.empty());
        } else if (mod.id == "WithAssets") {
            EXPECT_TRUE(mod.hasAssets);
        }
    }
}

TEST_F(ModScanTest, ADataPackModTakesItsManifestsNameAndVersion) {
    const nlohmann::json manifest = {{"format", "quorlan-datapack"},
                                     {"name", "Paquete"},
                                     {"version", "2.1"},
                                     {"files", nlohmann::json::array()}};
    test::writeBytes(dir_ / "Mods/pk.datapack",
                     test::rawPack({test::rawFile("datapack.json", manifest.dump())}));
    const ModManager manager = scan({dir_ / "Mods"});
    ASSERT_EQ(manager.mods().size(), 1u);
    EXPECT_EQ(manager.mods()[0].name, "Paquete");
    EXPECT_EQ(manager.mods()[0].version, "2.1");
}

TEST_F(ModScanTest, TheFirstModOfAnIdWins) {
    dir_.write("Program/Mods/Same/main.lua", "");
    dir_.write("User/Mods/Same/Assets/x", "");
    dir_.write("Program/Mods/pack/main.lua", "");
    dir_.write("Program/Mods/pack.datapack", "");
    const ModManager manager = scan({dir_ / "Program/Mods", dir_ / "User/Mods"});
    ASSERT_EQ(ids(manager), (std::vector<std::string>{"Same", "pack"}));
    EXPECT_EQ(manager.mods()[0].folder, dir_ / "Program/Mods/Same");
    EXPECT_FALSE(manager.mods()[1].folder.empty()); // the folder lists before the file
}

TEST_F(ModScanTest, LoadOrderThenNameInByteOrder) {
    auto mod = [&](const std::string& folder, const nlohmann::json& json) {
        dir_.write("Mods/" + folder + "/mod.json", json.dump());
        dir_.write("Mods/" + folder + "/main.lua", "");
    };
    mod("a", {{"name", "alpha"}});
    mod("b", {{"name", "Alpha"}});
    mod("c", {{"name", "Mod 2"}});
    mod("d", {{"name", "Mod"}});
    mod("e", {{"name", "z"}, {"load_order", -5}});
    mod("f", {{"name", "late"}, {"load_order", 2.9}});
    mod("g", {{"name", "huge"}, {"load_order", 1e30}});
    const ModManager manager = scan({dir_ / "Mods"});
    EXPECT_EQ(ids(manager), (std::vector<std::string>{"e", "b", "d", "c", "a", "f", "g"}));
    EXPECT_EQ(manager.mods()[5].loadOrder, 2);
    EXPECT_EQ(manager.mods()[6].loadOrder, 2147483647);
}

TEST_F(ModScanTest, ABadModJsonIsReportedAndTheModKeepsItsDefaults) {
    struct Case {
        const char* label;
        std::string json;
        bool message;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"array", "[1]", true, "m"},
        {"not JSON", "{", true, "m"},
        {"a number as the name", R"({"name": 5, "version": "9"})", true, "m"},
        {"a text as the load order", R"({"name": "N", "load_order": "1"})", true, "m"},
        {"UTF-8 signature", "\xEF\xBB\xBF{\"name\": \"Firmado\"}", false, "Firmado"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("Mods/m/mod.json", c.json);
        dir.write("Mods/m/main.qlgraph", "{}");
        testing::internal::CaptureStderr();
        ModManager manager;
        manager.setSearchFolders({dir / "Mods"});
        manager.scan();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.message ? "[Mods] m: mod.json no es valido\n" : "") << c.label;
        ASSERT_EQ(manager.mods().size(), 1u) << c.label;
        EXPECT_EQ(manager.mods()[0].name, c.name) << c.label;
        EXPECT_EQ(manager.mods()[0].version, "1.0") << c.label;
        EXPECT_EQ(manager.mods()[0].entry, "main.qlgraph") << c.label;
    }
}

TEST_F(ModScanTest, TheStateFileSwitchesModsOffAndIsWrittenBack) {
    dir_.write("Mods/On/main.lua", "");
    dir_.write("Mods/Off/main.lua", "");
    dir_.write("Mods/7/main.lua", "");
    const fs::path state = dir_.write("Saves/mods.json", R"({"disabled": ["Off", 7, "Gone"]})");
    ModManager manager = scan({dir_ / "Mods"}, state);
    for (const ModInfo& mod : manager.mods()) {
        EXPECT_EQ(mod.enabled, mod.id != "Off") << mod.id;
    }
    EXPECT_FALSE(manager.setEnabled("on", false)); // letter case counts
    ASSERT_TRUE(manager.setEnabled("On", false));
    ASSERT_TRUE(manager.saveState());
    EXPECT_EQ(TempDir::read(state), "{\n  \"disabled\": [\n    \"Off\",\n    \"On\"\n  ]\n}");

    ASSERT_TRUE(manager.setEnabled("On", true));
    ASSERT_TRUE(manager.setEnabled("Off", true));
    ASSERT_TRUE(manager.saveState());
    EXPECT_EQ(TempDir::read(state), "{\n  \"disabled\": []\n}");

    manager.setStateFile({});
    EXPECT_FALSE(manager.saveState());
}

TEST_F(ModScanTest, ALinkNamedAssetsIsNotAnAssetsFolder) {
    dir_.write("Elsewhere/secret.txt", "secret");
    fs::create_directories(dir_ / "Mods/Linked");
    fs::create_directory_symlink(dir_ / "Elsewhere", dir_ / "Mods/Linked/Assets");
    EXPECT_TRUE(scan({dir_ / "Mods"}).mods().empty());
}

TEST(ModPathsTest, FoldersOfAGame) {
    TempDir data;
    test::ScopedEnv env("XDG_DATA_HOME", data.path().string());
    const ModPaths paths = modPathsFor("/opt/game", "Velbrook");
    EXPECT_EQ(paths.searchFolders,
              (std::vector<fs::path>{"/opt/game/Mods", data / "Quorlan/Mods/Velbrook"}));
    EXPECT_EQ(paths.stateFile, data / "Quorlan/Saves/Velbrook/mods.json");
    EXPECT_EQ(paths.journal, data / "Quorlan/Games/Velbrook.mods.journal");
}

} // namespace
} // namespace quorlan::mods
