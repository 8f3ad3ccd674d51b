#include "player/GameIni.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace quorlan::player {
namespace {

TEST(GameIni, MissingFileGivesEveryDefault) {
    test::TempDir dir;
    GameIni ini = readGameIni(dir / "game.ini", "Velbrook");
    EXPECT_EQ(ini.title, "Velbrook");
    EXPECT_EQ(ini.window, 0);
    EXPECT_EQ(ini.width, 0);
    EXPECT_EQ(ini.height, 0);
    EXPECT_FALSE(ini.showFps);
    EXPECT_FALSE(ini.showEngineLoading);
    EXPECT_FALSE(ini.vr);
    EXPECT_EQ(ini.vrRuntime, 0);
    EXPECT_FALSE(ini.vrMono);
    EXPECT_FALSE(ini.graphicsLock);
    EXPECT_FALSE(ini.mods);
    EXPECT_FALSE(ini.steamAppId.has_value());
    EXPECT_EQ(ini.scene, "");
}

TEST(GameIni, EveryKeyIsRead) {
    test::TempDir dir;
    auto file = dir.write("game.ini", "title=Mi Juego\xC3\xB1\r\n"
                                      "window=2\n"
                                      "width=1280\n"
                                      "height=720\n"
                                      "show_fps=1\n"
                                      "show_engine_loading=1\n"
                                      "vr=1\n"
                                      "vr_runtime=meta\n"
                                      "vr_mono=1\n"
                                      "graphics_lock=1\n"
                                      "mods=1\n"
                                      "steam_app_id=480\n"
                                      "scene=Scenes/Inicio.qlscene\n");
    GameIni ini = readGameIni(file, "Velbrook");
    EXPECT_EQ(ini.title, "Mi Juego\xC3\xB1");
    EXPECT_EQ(ini.window, 2);
    EXPECT_EQ(ini.width, 1280);
    EXPECT_EQ(ini.height, 720);
    EXPECT_TRUE(ini.showFps);
    EXPECT_TRUE(ini.showEngineLoading);
    EXPECT_TRUE(ini.vr);
    EXPECT_EQ(ini.vrRuntime, 2);
    EXPECT_TRUE(ini.vrMono);
    EXPECT_TRUE(ini.graphicsLock);
    EXPECT_TRUE(ini.mods);
    EXPECT_EQ(ini.steamAppId, 480u);
    EXPECT_EQ(ini.scene, "Scenes/Inicio.qlscene");
}

TEST(GameIni, ValuesAreParsedAndClamped) {
    struct Case {
        const char* name;
        const char* text;
        GameIni expected;
    };
    auto with = [](auto change) {
        GameIni ini;
        ini.title = "Velbrook";
        change(ini);
        return ini;
    };
    const Case cases[] = {
        {"empty title gives the game name", "title=\n", with([](GameIni&) {})},
        {"window 7 gives 3", "window=7\n", with([](GameIni& i) { i.window = 3; })},
        {"window -2 gives 0", "window=-2\n", with([](GameIni&) {})},
        {"window word gives 0", "window=grande\n", with([](GameIni&) {})},
        {"window with blanks and trailing text", "window=  +1x\n",
         with([](GameIni& i) { i.window = 1; })},
        {"width clamped up", "width=100000\n", with([](GameIni& i) { i.width = 16384; })},
        {"huge width saturates", "width=99999999999999999999999\n",
         with([](GameIni& i) { i.width = 16384; })},
        {"huge negative height saturates", "height=-99999999999999999999\n", with([](GameIni&) {})},
        {"width 200 kept for later", "width=200\n", with([](GameIni& i) { i.width = 200; })},
        {"flag true is off", "vr=true\nshow_fps=yes\nmods=01\nvr_mono=1 \n", with([](GameIni&) {})},
        {"runtime is case-sensitive", "vr_runtime=SteamVR\n", with([](GameIni&) {})},
        {"runtime steamvr", "vr_runtime=steamvr\n", with([](GameIni& i) { i.vrRuntime = 1; })},
        {"runtime system", "vr_runtime=system\n", with([](GameIni& i) { i.vrRuntime = 3; })},
        {"first scene wins", "scene=a\nscene=b\n", with([](GameIni& i) { i.scene = "a"; })},
        {"capital key not found", "Title=Otro\nScene=x\n", with([](GameIni&) {})},
        {"blanks around equals make another key", "title = Otro\n", with([](GameIni&) {})},
        {"comments and sections never match", "; title=x\n[juego]\n#scene=y\n",
         with([](GameIni&) {})},
        {"value keeps later equals signs", "scene=a=b\n",
         with([](GameIni& i) { i.scene = "a=b"; })},
        {"line without equals skipped", "title\ntitle=Bien\n",
         with([](GameIni& i) { i.title = "Bien"; })},
        {"steam id not a number gives 0", "steam_app_id=abc\n",
         with([](GameIni& i) { i.steamAppId = 0u; })},
        {"steam id huge saturates", "steam_app_id=99999999999\n",
         with([](GameIni& i) { i.steamAppId = 4294967295u; })},
        {"no final line break", "scene=fin", with([](GameIni& i) { i.scene = "fin"; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        GameIni ini = readGameIni(dir.write("game.ini", c.text), "Velbrook");
        EXPECT_EQ(ini.title, c.expected.title);
        EXPECT_EQ(ini.window, c.expected.window);
        EXPECT_EQ(ini.width, c.expected.width);
        EXPECT_EQ(ini.height, c.expected.height);
        EXPECT_EQ(ini.showFps, c.expected.showFps);
        EXPECT_EQ(ini.vr, c.expected.vr);
        EXPECT_EQ(ini.vrRuntime, c.expected.vrRuntime);
        EXPECT_EQ(ini.vrMono, c.expected.vrMono);
        EXPECT_EQ(ini.mods, c.expected.mods);
        EXPECT_EQ(ini.steamAppId, c.expected.steamAppId);
        EXPECT_EQ(ini.scene, c.expected.scene);
    }
}

TEST(GameIni, IntegersSaturateAtTheIntRange) {
    EXPECT_EQ(parseIniInt("2147483647"), 2147483647);
    EXPECT_EQ(parseIniInt("2147483648"), 2147483647);
    EXPECT_EQ(parseIniInt("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(parseIniInt("-2147483649"), -2147483647 - 1);
    EXPECT_EQ(parseIniInt(""), 0);
    EXPECT_EQ(parseIniInt("-"), 0);
    EXPECT_EQ(parseIniInt("\t 42abc"), 42);
}

TEST(GameIni, PerfLogFollowsTheEnvironment) {
    struct Case {
        std::optional<std::string> value;
        bool on;
    };
    const Case cases[] = {{std::nullopt, false}, {"", false}, {"0", false},
                          {"0x", false},         {"1", true}, {"si", true}};
    for (const Case& c : cases) {
        test::ScopedEnv env("QUORLAN_PERF_LOG", c.value);
        EXPECT_EQ(perfLogRequested(), c.on) << c.value.value_or("(unset)");
    }
}

} // namespace
} // namespace quorlan::player
