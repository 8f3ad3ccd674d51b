#include "ecs/SceneContent.h"
#include "ecs/SceneFile.h"
#include "ecs/World.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace quorlan::player {
namespace {

// A game as a player receives it: the player program under the game's name with its Game folder
// beside it (game.ini, a project and a start scene of the default content), and a data folder of
// its own for the log.
struct InstalledGame {
    test::TempDir root;
    std::filesystem::path program;
    std::string name;

    InstalledGame(std::string gameName, bool withGameFolder) : name(std::move(gameName)) {
        std::filesystem::create_directories(root / "juego");
        program = root / "juego" / name;
        std::filesystem::copy_file(QUORLAN_PLAYER_EXE, program);
        if (withGameFolder) {
            root.write("juego/Game/game.ini", "title=Prueba\nscene=Scenes/Inicio.qlscene\n");
            root.write("juego/Game/Prueba.qlproj", R"({"name": "Prueba"})");
            ecs::World world;
            ecs::createDefaultSceneContent(world);
            std::filesystem::create_directories(root / "juego/Game/Assets/Scenes");
            std::string error;
            EXPECT_TRUE(ecs::saveSceneFile(world, root / "juego/Game/Assets/Scenes/Inicio.qlscene",
                                           &error))
                << error;
        }
    }

    std::vector<test::EnvChange> env(const char* audioDriver = "dummy") const {
        return {{"XDG_DATA_HOME", (root / "datos").string()},
                {"XDG_CACHE_HOME", (root / "cache").string()},
                {"SDL_VIDEODRIVER", "offscreen"},
                {"SDL_AUDIODRIVER", audioDriver},
                {"QUORLAN_TRACE_SHUTDOWN", "1"},
                {"DISPLAY", std::nullopt},
                {"WAYLAND_DISPLAY", std::nullopt}};
    }

    std::filesystem::path log() const {
        return root / "datos" / "Quorlan" / "Logs" / (name + ".log");
    }

    // Runs the game until its log shows `line`, then asks it to end as a desktop would.
    test::SignalledResult runUntil(const std::string& line,
                                   const std::vector<std::string>& args = {},
                                   const char* audioDriver = "dummy") const {
        return test::runProcessUntil(
            program, args, env(audioDriver),
            [&] { return test::TempDir::read(log()).find(line) != std::string::npos; }, SIGTERM);
    }
};

// The lines, each found after the previous one; the text of the first one missing otherwise.
std::string missingInOrder(const std::string& text, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const std::string& line : lines) {
        std::size_t found = text.find(line, at);
        if (found == std::string::npos) {
            return line;
        }
        at = found + line.size();
    }
    return {};
}

const std::vector<std::string> kShutdownKeys = {
    "carga", "scripts", "C++",     "datapacks", "mods", "red",   "websocket",       "video",
    "audio", "fisica",  "voxeles", "GPU",       "salida de video", "escena", "interfaz", "render"};

// Started, played for five seconds and closed by a signal, the game logs its whole life in order
// and ends with 0.
TEST(PlayerProcess, StartsPlaysAndShutsDownInOrder) {
    InstalledGame game("Prueba", true);
    test::SignalledResult run = game.runUntil(" FPS | CPU (hilo principal) ");
    ASSERT_FALSE(run.timedOut) << test::TempDir::read(game.log());
    ASSERT_TRUE(run.process.exited) << run.process.err;
    EXPECT_EQ(run.process.exitCode, 0);
    std::string log = test::TempDir::read(game.log());
    std::vector<std::string> expected = {
        "[Rendimiento] Ajustes del juego: ",
        "[Juego] Cargando Inicio: 0 modelos\n",
        "[Juego] Escena lista\n",
        " FPS | CPU (hilo principal) ",
        "[Juego] Cerrando...\n",
    };
    for (const std::string& key : kShutdownKeys) {
        expected.push_back("[Juego] Cierre: " + key + "...\n");
    }
    expected.push_back("[Juego] Cerrado\n");
    EXPECT_EQ(missingInOrder(log, expected), "") << log;
    // Everything went to the log; nothing is left on the console.
    EXPECT_EQ(run.process.out, "");
    EXPECT_EQ(run.process.err, "");
}

TEST(PlayerProcess, WritesItsLogUnderTheGameName) {
    for (const char* name : {"Prueba", "Otro Juego"}) {
        SCOPED_TRACE(name);
        InstalledGame game(name, true);
        test::SignalledResult run = game.runUntil("[Juego] Escena lista");
        ASSERT_FALSE(run.timedOut);
        ASSERT_TRUE(run.process.exited) << run.process.err;
        EXPECT_EQ(run.process.exitCode, 0);
        std::string log = test::TempDir::read(game.log());
        EXPECT_EQ(log.rfind("[Vulkan] ", 0), 0u) << log;
        EXPECT_NE(log.find("[Juego] Cerrado\n"), std::string::npos) << log;
    }
}

// Without a sound device the game still runs, silent, and says so once.
TEST(PlayerProcess, RunsSilentWithoutASoundDevice) {
    InstalledGame game("Prueba", true);
    test::SignalledResult run = game.runUntil("[Juego] Escena lista", {}, "ninguno");
    ASSERT_TRUE(run.process.exited);
    EXPECT_EQ(run.process.exitCode, 0);
    std::string log = test::TempDir::read(game.log());
    const std::string silent = "[Audio] Sin dispositivo de audio: el juego sonara en silencio\n";
    std::size_t first = log.find(silent);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(silent, first + 1), std::string::npos);
}

TEST(PlayerProcess, MissingGameFolderIsAFatalError) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {"plain start", {}, 1},
        {"test run without a result", {"--run-tests"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledGame game("Prueba", false);
        test::ProcessResult result = test::runProcess(game.program, c.args, game.env());
        ASSERT_TRUE(result.exited) << result.err;
        EXPECT_EQ(result.exitCode, c.exitCode);
        std::string line = "[Juego] Error: No se encontro el juego (carpeta Game).\n";
        EXPECT_EQ(test::TempDir::read(game.log()), line);
        // Nobody reads the log of an unattended run: the starting console gets the line too.
        EXPECT_EQ(result.err, line);
    }
}

// A game folder without a project is no game either.
TEST(PlayerProcess, GameFolderWithoutAProjectIsAFatalError) {
    InstalledGame game("Prueba", false);
    game.root.write("juego/Game/game.ini", "title=Prueba\n");
    test::ProcessResult result = test::runProcess(game.program, {"--run-tests"}, game.env());
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err, "[Juego] Error: No se encontro el juego (carpeta Game).\n");
}

TEST(PlayerProcess, TestRunWithoutTestsEndsWithStatus3) {
    InstalledGame game("Prueba", true);
    test::SignalledResult run =
        game.runUntil("[Juego] Escena lista", {"--run-tests", "--junit", "informe.xml"});
    ASSERT_TRUE(run.process.exited);
    EXPECT_EQ(run.process.exitCode, 3);
}

} // namespace
} // namespace quorlan::player
