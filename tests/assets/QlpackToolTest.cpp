// The qlpack command-line tool, run as a real process.
#include "assets/PackFile.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorlan::assets {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::TempDir;

ProcessResult qlpack(const std::vector<std::string>& args) {
    return test::runProcess(QLPACK_PATH, args);
}

TEST(QlpackToolTest, WriteListIdentityAndExtract) {
    TempDir dir;
    dir.write("src/a.txt", "alpha");
    dir.write("src/Models/tree.bin", std::string(300000, 't'));
    dir.write("readme.txt", "single file");
    const std::string pack = (dir / "game.qlpack").string();

    ProcessResult written = qlpack(
        {"write", "--level", "5", pack, (dir / "src").string(), (dir / "readme.txt").string()});
    ASSERT_TRUE(written.exited) << written.err;
    EXPECT_EQ(written.exitCode, 0) << written.err;

    std::vector<PackIndexEntry> index;
    ASSERT_TRUE(PackFile::readIndex(pack, index));
    ProcessResult listed = qlpack({"list", pack});
    EXPECT_EQ(listed.exitCode, 0);
    std::string expected;
    for (const PackIndexEntry& e : index) {
        expected += e.name + "\t" + std::to_string(e.offset) + "\t" + std::to_string(e.storedSize) +
                    "\t" + std::to_string(e.uncompressedSize) + "\n";
    }
    EXPECT_EQ(listed.out, expected);
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(index[0].name, "Models/tree.bin"); // a folder's files in name order
    EXPECT_EQ(index[1].name, "a.txt");
    EXPECT_EQ(index[2].name, "readme.txt");

    ProcessResult id = qlpack({"identity", pack});
    EXPECT_EQ(id.exitCode, 0);
    EXPECT_EQ(id.out, PackFile::identity(pack) + "\n");

    ProcessResult extracted = qlpack({"extract", pack, (dir / "out").string()});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(TempDir::read(dir / "out/Models/tree.bin"), std::string(300000, 't'));
    EXPECT_EQ(TempDir::read(dir / "out/readme.txt"), "single file");

    ProcessResult one = qlpack({"extract", pack, "--entry", "a.txt"});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(one.out, "alpha");
}

TEST(QlpackToolTest, EmptyPackIdentity) {
    TempDir dir;
    fs::create_directories(dir / "empty");
    ASSERT_EQ(qlpack({"write", (dir / "e.qlpack").string(), (dir / "empty").string()}).exitCode, 0);
    EXPECT_EQ(qlpack({"identity", (dir / "e.qlpack").string()}).out, "b3959a338a401c77\n");
}

TEST(QlpackToolTest, FailuresAndUsage) {
    TempDir dir;
    dir.write("junk.qlpack", "this is no pack at all");
    const std::string junk = (dir / "junk.qlpack").string();
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int exitCode;
        std::string err; // the start of standard error
    };
    const Case cases[] = {
        {"list of no pack", {"list", junk}, 1, "qlpack: " + junk + " no es un paquete .qlpack\n"},
        {"identity of no pack",
         {"identity", junk},
         1,
         "qlpack: " + junk + " no es un paquete .qlpack\n"},
        {"missing entry", {"extract", junk, "--entry", "x"}, 1, "qlpack: " + junk},
        {"missing source",
         {"write", (dir / "p.qlpack").string(), (dir / "nope").string()},
         1,
         "qlpack: No se pudo leer " + (dir / "nope").string() + "\n"},
        {"bad level", {"write", "--level", "x", "p.qlpack", "src"}, 2, "uso: qlpack"},
        {"unknown command", {"pack", "p.qlpack"}, 2, "uso: qlpack"},
        {"no arguments", {}, 2, "uso: qlpack"},
    };
    for (const Case& c : cases) {
        ProcessResult result = qlpack(c.args);
        ASSERT_TRUE(result.exited) << c.label;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.label;
        EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << c.label << ": " << result.err;
    }
}

} // namespace
} // namespace quorlan::assets
