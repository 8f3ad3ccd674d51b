#include "assets/GameArchive.h"

#include "assets/PackFile.h"
#include "tests/assets/RawPack.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace quorlan::assets {
namespace {

namespace fs = std::filesystem;
using test::rawFile;
using test::rawPack;
using test::TempDir;

// The per-user data folder points into the test's own folder.
class GameArchiveTest : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(game_); }
    fs::path unpackDir() const { return home_ / "data/Quorlan/Games/Velbrook"; }

    // Unpacks and returns what the start-up printed.
    std::string start(fs::path& root, std::vector<float>* fractions = nullptr) {
        testing::internal::CaptureStdout();
        root = unpackGameArchive(game_, "Velbrook", [&](float fraction, const std::string& text) {
            EXPECT_EQ(text, "Descomprimiendo assets");
            if (fractions) {
                fractions->push_back(fraction);
            }
        });
        return testing::internal::GetCapturedStdout();
    }

    TempDir home_;
    test::ScopedEnv data_{"XDG_DATA_HOME", (home_ / "data").string()};
    fs::path game_ = home_ / "Game";
};

TEST_F(GameArchiveTest, WithoutAPackTheGameFolderIsTheProject) {
    fs::path root;
    EXPECT_EQ(start(root), "");
    EXPECT_EQ(root, game_);
    EXPECT_EQ(unpackGameArchive(home_ / "missing", "Velbrook", {}), home_ / "missing");
}

TEST_F(GameArchiveTest, UnpacksOnFirstStartSkipsOnTheSecondAndRedoesWithoutTheIdentity) {
    test::writeBytes(game_ / "game.qlpack",
                     rawPack({rawFile("Assets/Scenes/Main.qlscene", std::string(2 << 20, 's')),
                              rawFile("ProjectSettings/CVars.json", "{}")}));
    const std::string id = PackFile::identity(game_ / "game.qlpack");
    const std::regex unpacked(R"(\[Juego\] Assets descomprimidos: 2 MB en [0-9.e-]+ s\n)");

    fs::path root;
    std::vector<float> fractions;
    std::string out = start(root, &fractions);
    EXPECT_TRUE(std::regex_match(out, unpacked)) << out;
    EXPECT_EQ(root, unpackDir());
    EXPECT_EQ(TempDir::read(root / "ProjectSettings/CVars.json"), "{}");
    EXPECT_EQ(TempDir::read(root / ".qlpack_id"), id);
    ASSERT_FALSE(fractions.empty());
    EXPECT_FLOAT_EQ(fractions.back(), 1.0f);

    // Second start: up to date, nothing is written.
    fs::remove(root / "ProjectSettings/CVars.json");
    EXPECT_EQ(start(root), "");
    EXPECT_FALSE(fs::exists(root / "ProjectSettings/CVars.json"));

    // A line end after the identity still counts as up to date.
    std::ofstream(root / ".qlpack_id", std::ios::trunc) << id << "\n";
    EXPECT_EQ(start(root), "");

    // Without the identity file the folder is emptied and unpacked again.
    fs::remove(root / ".qlpack_id");
    std::ofstream(root / "stray.txt") << "left from before";
    out = start(root);
    EXPECT_TRUE(std::regex_match(out, unpacked)) << out;
    EXPECT_TRUE(fs::exists(root / "ProjectSettings/CVars.json"));
    EXPECT_FALSE(fs::exists(root / "stray.txt"));
    EXPECT_EQ(TempDir::read(root / ".qlpack_id"), id);
}

TEST_F(GameArchiveTest, ANewPackIsUnpackedAgain) {
    test::writeBytes(game_ / "game.qlpack", rawPack({rawFile("a.txt", "old")}));
    fs::path root;
    start(root);
    test::writeBytes(game_ / "game.qlpack", rawPack({rawFile("a.txt", "new!")}));
    start(root);
    EXPECT_EQ(TempDir::read(root / "a.txt"), "new!");
}

TEST_F(GameArchiveTest, TheLastPackInNameOrderIsUsed) {
    test::writeBytes(game_ / "b.qlpack", rawPack({rawFile("which.txt", "b")}));
    test::writeBytes(game_ / "a.qlpack", rawPack({rawFile("which.txt", "a")}));
    test::writeBytes(game_ / "c.QLPACK", rawPack({rawFile("which.txt", "c")}));
    fs::path root;
    start(root);
    EXPECT_EQ(TempDir::read(root / "which.txt"), "b");
}

TEST_F(GameArchiveTest, FailuresEndTheStartUpWithTheirText) {
    struct Case {
        const char* label;
        std::string pack;
        std::string message;
    };
    test::RawEntry cut = rawFile("a.txt", std::string(1000, 'a'));
    cut.storedSize = 5;
    const Case cases[] = {
        {"not a pack", "garbage that is long enough",
         (game_ / "game.qlpack").string() + " no es un paquete .qlpack"},
        {"damaged entry", rawPack({cut}),
         "No se pudieron descomprimir los assets: Paquete danado (a.txt, incompleto)"},
    };
    for (const Case& c : cases) {
        test::writeBytes(game_ / "game.qlpack", c.pack);
        try {
            unpackGameArchive(game_, "Velbrook", {});
            ADD_FAILURE() << c.label << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.label;
        }
        EXPECT_FALSE(fs::exists(unpackDir() / ".qlpack_id")) << c.label;
    }
    // A folder named like a pack is a candidate too, and fails as one.
    fs::remove(game_ / "game.qlpack");
    fs::create_directories(game_ / "z.qlpack");
    EXPECT_THROW(unpackGameArchive(game_, "Velbrook", {}), std::runtime_error);
}

} // namespace
} // namespace quorlan::assets
