#include "core/TextFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace quorlan::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(TextFileTest, AtomicWriteReplacesTheTarget) {
    TempDir dir;
    const fs::path file = dir.write("a.txt", "old");
    AtomicWriteFailure failure;
    ASSERT_TRUE(writeFileAtomically(file, "new", &failure));
    EXPECT_EQ(failure.step, AtomicWriteFailure::None);
    EXPECT_EQ(*readWholeFile(file), "new");
    EXPECT_FALSE(fs::exists(dir / "a.txt.tmp"));
}

TEST(TextFileTest, AtomicWriteTellsWhichStepFailedAndKeepsTheTarget) {
    struct Case {
        const char* label;
        const char* blocker; // a folder that makes one step fail
        AtomicWriteFailure::Step step;
    };
    const std::vector<Case> cases = {
        {"temporary file", "t.txt.tmp/x", AtomicWriteFailure::Open},
        {"rename", "t.txt/x", AtomicWriteFailure::Rename},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write(c.blocker, "kept");
        AtomicWriteFailure failure;
        EXPECT_FALSE(writeFileAtomically(dir / "t.txt", "new", &failure)) << c.label;
        EXPECT_EQ(failure.step, c.step) << c.label;
        EXPECT_NE(failure.code, 0) << c.label;
        EXPECT_EQ(*readWholeFile(dir / c.blocker), "kept") << c.label;
    }
}

TEST(TextFileTest, JsonWriteNamesTheFailureForTheUser) {
    struct Case {
        const char* label;
        const char* blocker; // a file that makes one step fail, or none
        const char* target;
        std::string message; // with "@" standing for the target path
    };
    const std::vector<Case> cases = {
        {"missing folder", nullptr, "nada/t.json", "no se pudo escribir @"},
        {"temporary file blocked", "t.json.tmp/x", "t.json", "no se pudo escribir @"},
        {"target is a folder", "t.json/x", "t.json", std::system_category().message(EISDIR)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.blocker != nullptr) {
            dir.write(c.blocker, "kept");
        }
        const fs::path target = dir / c.target;
        std::string error = "previous";
        EXPECT_FALSE(writeJsonFileAtomic(target, "{}", &error)) << c.label;
        std::string expected = c.message;
        if (const auto at = expected.find('@'); at != std::string::npos) {
            expected.replace(at, 1, target.string());
        }
        EXPECT_EQ(error, expected) << c.label;
        if (c.blocker != nullptr) {
            EXPECT_EQ(*readWholeFile(dir / c.blocker), "kept") << c.label;
        }
    }
    TempDir dir;
    EXPECT_FALSE(writeJsonFileAtomic(dir / "nada/t.json", "{}"));
    EXPECT_FALSE(fs::exists(dir / "nada"));
}

TEST(TextFileTest, JsonWriteOverAStaleTemporaryAndWithEmptyText) {
    TempDir dir;
    dir.write("t.json.tmp", "left by a crash");
    const fs::path target = dir.write("t.json", "old");
    std::string error = "untouched";
    ASSERT_TRUE(writeJsonFileAtomic(target, "", &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(*readWholeFile(target), "");
    EXPECT_FALSE(fs::exists(dir / "t.json.tmp"));
    ASSERT_TRUE(writeJsonFileAtomic(target, "{\r\n}"));
    EXPECT_EQ(*readWholeFile(target), "{\r\n}");
}

} // namespace
} // namespace quorlan::core
