#include "platform/GraphicsStartup.h"

#include "platform/GraphicsRenderer.h"
#include "tests/platform/FakeRenderer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace quorlan::platform {
namespace {

using test::FakeRenderer;
using test::TempDir;

TEST(GraphicsStartup, WindowFromTheGameAndTheUserFile) {
    struct Case {
        const char* name;
        const char* userFile; // null: no file
        int gameMode, gameWidth, gameHeight;
        int mode, width, height;
    };
    const Case cases[] = {
        {"game values without a user file", nullptr, 2, 1280, 720, 2, 1280, 720},
        {"user mode replaces the game's", "window_mode=3\n", 0, 1280, 720, 3, 1280, 720},
        {"too narrow user width ignored", "window_width=200\n", 2, 1280, 720, 2, 1280, 720},
        {"game without a size", "", 0, 0, 0, 0, 1600, 900},
        {"game height too small", "window_width=1024\n", 2, 100, 200, 2, 1024, 900},
        {"user sizes", "window_width=1920\nwindow_height=1080\n", 2, 1280, 720, 2, 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path file =
            c.userFile ? dir.write("Velbrook.graphics.ini", c.userFile) : dir / "none.ini";
        const StartupWindow window = startupWindow(c.gameMode, c.gameWidth, c.gameHeight, file);
        EXPECT_EQ(window.mode, c.mode);
        EXPECT_EQ(window.width, c.width);
        EXPECT_EQ(window.height, c.height);
    }
}

class GraphicsStartupTest : public ::testing::Test {
protected:
    StartupGraphics run(const char* project, const char* user, bool locked, int refresh) {
        const std::filesystem::path projectFile =
            project ? dir.write("Graphics.ini", project) : dir / "no-project.ini";
        const std::filesystem::path userFile =
            user ? dir.write("Velbrook.graphics.ini", user) : dir / "no-user.ini";
        return applyStartupGraphics(renderer, projectFile, userFile, locked, refresh);
    }

    TempDir dir;
    FakeRenderer renderer;
};

TEST_F(GraphicsStartupTest, OldUserFileIsAdaptedAgain) {
    renderer.tier = 1;
    const StartupGraphics result =
        run("target_fps=120\ntexture_max_size=16384\n", "target_fps=200\n", false, 75);
    EXPECT_EQ(result.userVersion, 1);
    // The user's 200 is capped at the monitor's 75 Hz, the texture size at the tier's.
    EXPECT_EQ(renderer.settings.targetFps, 75.0f);
    EXPECT_EQ(renderer.settings.textureMaxSize, 4096);
    EXPECT_FALSE(renderer.switchState.rayTracing); // tier 1 cannot afford it
    EXPECT_TRUE(renderer.switchState.reflectionProbe);
    EXPECT_EQ(result.summary,
              "[Rendimiento] Ajustes del juego: adaptados a este PC (gama Medio, pantalla 75 Hz, "
              "ini del jugador v1): presupuesto activo, objetivo 75 FPS, sombras auto, texturas "
              "4096, filtrado auto, trazado de rayos apagado, sonda encendida");
}

TEST_F(GraphicsStartupTest, CurrentUserFileKeepsThePlayersChoices) {
    renderer.tier = 3;
    const StartupGraphics result = run("target_fps=120\n",
                                       "version=2\ntarget_fps=200\nadaptive=0\nshadow_resolution="
                                       "8192\ntexture_filtering=16\nray_tracing=1\n",
                                       false, 60);
    EXPECT_EQ(result.userVersion, 2);
    EXPECT_EQ(renderer.settings.targetFps, 200.0f);
    EXPECT_FALSE(renderer.settings.adaptive);
    EXPECT_EQ(result.summary,
              "[Rendimiento] Ajustes del juego: adaptados a este PC (gama Ultra, pantalla 60 Hz, "
              "ini del jugador v2): presupuesto apagado, objetivo 200 FPS, sombras 8192, texturas "
              "auto, filtrado 16, trazado de rayos encendido, sonda encendida");
}

TEST_F(GraphicsStartupTest, LockedKeepsTheProjectsValues) {
    renderer.tier = 0;
    const StartupGraphics result =
        run("adaptive=0\ntarget_fps=240\nray_tracing=1\n", nullptr, true, 0);
    EXPECT_EQ(result.userVersion, 0);
    EXPECT_FALSE(renderer.settings.adaptive);
    EXPECT_EQ(renderer.settings.targetFps, 240.0f);
    EXPECT_TRUE(renderer.switchState.rayTracing);
    EXPECT_TRUE(renderer.switchState.reflectionProbe);
    EXPECT_EQ(result.summary,
              "[Rendimiento] Ajustes del juego: los del proyecto tal cual (graphics_lock=1) (gama "
              "Bajo, pantalla ? Hz, ini del jugador no): presupuesto apagado, objetivo 240 FPS, "
              "sombras auto, texturas auto, filtrado auto, trazado de rayos encendido, sonda "
              "encendida");
}

TEST_F(GraphicsStartupTest, LowestTierSwitchesOffRayTracingAndTheProbe) {
    struct Case {
        const char* name;
        int tier;
        bool rayTracing;
        bool probe;
    };
    const Case cases[] = {
        {"Bajo", 0, false, false},
        {"Medio", 1, false, true},
        {"Alto", 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer = FakeRenderer();
        renderer.tier = c.tier;
        run(nullptr, nullptr, false, 60);
        EXPECT_EQ(renderer.switchState.rayTracing, c.rayTracing);
        EXPECT_EQ(renderer.switchState.reflectionProbe, c.probe);
        EXPECT_EQ(renderer.governorResets, (c.rayTracing ? 0 : 1) + (c.probe ? 0 : 1));
    }
}

TEST_F(GraphicsStartupTest, UserFileMayTurnFeaturesBackOn) {
    renderer.tier = 0;
    run(nullptr, "version=2\nray_tracing=1\nreflection_probe=1\n", false, 60);
    EXPECT_TRUE(renderer.switchState.rayTracing);
    EXPECT_TRUE(renderer.switchState.reflectionProbe);
}

TEST(GraphicsSaveProcedure, WritesTheRendererAndWindowPartsInOnePiece) {
    TempDir dir;
    FakeRenderer renderer;
    const std::filesystem::path file = dir.write("Velbrook.graphics.ini", "old contents\n");
    editor::RendererGraphicsHost host(renderer, nullptr, makeSaveProcedure(file, renderer, host));
    host.setWindowSize(3, 1280, 720);
    host.setFpsLimit(90);
    std::string error;
    ASSERT_TRUE(host.save(error)) << error;
    const std::string text = TempDir::read(file);
    EXPECT_EQ(text.rfind("version=2\n", 0), 0u);
    EXPECT_NE(text.find("lighting_quality=0\nwindow_mode=3\nwindow_width=1280\nwindow_height=720\n"
                        "fps_limit=90\n"),
              std::string::npos);
    EXPECT_EQ(text.find("old contents"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "Velbrook.graphics.ini.tmp"));

    // What was saved comes back at the next start.
    int mode = 0, width = 0, height = 0;
    EXPECT_TRUE(GraphicsSettings::readWindowKeys(file, mode, width, height));
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(GraphicsSettings::readFpsLimit(file), 90);
    FakeRenderer next;
    EXPECT_EQ(GraphicsSettings::apply(next, file, true), 2);
    EXPECT_EQ(next.settings, renderer.settings);
}

TEST(GraphicsSaveProcedure, FailureNamesTheFileAndKeepsTheOldOne) {
    TempDir dir;
    FakeRenderer renderer;
    const std::filesystem::path missing = dir / "gone" / "Velbrook.graphics.ini";
    editor::RendererGraphicsHost host(renderer, nullptr,
                                      makeSaveProcedure(missing, renderer, host));
    std::string error;
    EXPECT_FALSE(host.save(error));
    EXPECT_EQ(error, "no se pudo escribir " + missing.string());

    // A folder in the way of the rename: the write fails and nothing of it stays behind.
    std::filesystem::create_directories(dir / "Taken.ini");
    editor::RendererGraphicsHost blocked(renderer, nullptr,
                                         makeSaveProcedure(dir / "Taken.ini", renderer, blocked));
    EXPECT_FALSE(blocked.save(error));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Taken.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Taken.ini.tmp"));
}

TEST(GraphicsSettingsFiles, LiveInTheEnginesSavesFolder) {
    TempDir dir;
    test::ScopedEnv data("XDG_DATA_HOME", dir.path().string());
    EXPECT_EQ(graphicsSettingsFile("Velbrook"),
              dir.path() / "Quorlan" / "Saves" / "Velbrook.graphics.ini");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Quorlan" / "Saves"));
}

} // namespace
} // namespace quorlan::platform
