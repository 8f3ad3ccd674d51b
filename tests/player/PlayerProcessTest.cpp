#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace quorlan::player {
namespace {

// A game as a player receives it: the player program under the game's name with its Game folder
// beside it, and a data folder of its own for the log.
struct InstalledGame {
    test::TempDir root;
    std::filesystem::path program;

    InstalledGame(const std::string& name, bool withGameFolder) {
        std::filesystem::create_directories(root / "juego");
        program = root / "juego" / name;
        std::filesystem::copy_file(QUORLAN_PLAYER_EXE, program);
        if (withGameFolder) {
            root.write("juego/Game/game.ini", "title=Prueba\n");
        }
    }

    test::ProcessResult run(const std::vector<std::string>& args = {},
                            const char* audioDriver = "dummy") const {
        return test::runProcess(program, args,
                                {{"XDG_DATA_HOME", (root / "datos").string()},
                                 {"SDL_VIDEODRIVER", "offscreen"},
                                 {"SDL_AUDIODRIVER", audioDriver},
                                 {"DISPLAY", std::nullopt},
                                 {"WAYLAND_DISPLAY", std::nullopt}});
    }

    std::filesystem::path log(const std::string& name) const {
        return root / "datos" / "Quorlan" / "Logs" / (name + ".log");
    }
};

TEST(PlayerProcess, WritesItsLogUnderTheGameName) {
    for (const char* name : {"Prueba", "Otro Juego"}) {
        SCOPED_TRACE(name);
        InstalledGame game(name, true);
        test::ProcessResult result = game.run();
        ASSERT_TRUE(result.exited) << result.err;
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(test::TempDir::read(game.log(name)), "[Juego] Cerrando...\n[Juego] Cerrado\n");
        // Everything went to the log; nothing is left on the console.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
}

// Without a sound device the game still runs, silent, and says so once.
TEST(PlayerProcess, RunsSilentWithoutASoundDevice) {
    InstalledGame game("Prueba", true);
    test::ProcessResult result = game.run({}, "ninguno");
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(test::TempDir::read(game.log("Prueba")),
              "[Audio] Sin dispositivo de audio: el juego sonara en silencio\n"
              "[Juego] Cerrando...\n[Juego] Cerrado\n");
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
        test::ProcessResult result = game.run(c.args);
        ASSERT_TRUE(result.exited) << result.err;
        EXPECT_EQ(result.exitCode, c.exitCode);
        std::string line = "[Juego] Error: No se encontro el juego (carpeta Game).\n";
        EXPECT_EQ(test::TempDir::read(game.log("Prueba")), line);
        // Nobody reads the log of an unattended run: the starting console gets the line too.
        EXPECT_EQ(result.err, line);
    }
}

TEST(PlayerProcess, TestRunWithoutTestsEndsWithStatus3) {
    InstalledGame game("Prueba", true);
    test::ProcessResult result = game.run({"--run-tests", "--junit", "informe.xml"});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 3);
}

} // namespace
} // namespace quorlan::player
