#include "core/TextFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quorlan::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(TextFileTest, AtomicWriteReplacesTheTarget) {
    TempDir dir;
    const fs::path file = dir.write("a.txt", "old");
    AtomicWriteError error;
    ASSERT_TRUE(writeFileAtomically(file, "new", &error));
    EXPECT_EQ(*readWholeFile(file), "new");
    EXPECT_FALSE(fs::exists(dir / "a.txt.tmp"));
}

TEST(TextFileTest, AtomicWriteTellsWhichStepFailedAndKeepsTheTarget) {
    struct Case {
        const char* label;
        const char* blocker; // a folder that makes one step fail
        bool atRename;
    };
    const std::vector<Case> cases = {
        {"temporary file", "t.txt.tmp/x", false},
        {"rename", "t.txt/x", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write(c.blocker, "kept");
        AtomicWriteError error;
        EXPECT_FALSE(writeFileAtomically(dir / "t.txt", "new", &error)) << c.label;
        EXPECT_EQ(error.atRename, c.atRename) << c.label;
        EXPECT_TRUE(error.code) << c.label;
        EXPECT_EQ(*readWholeFile(dir / c.blocker), "kept") << c.label;
    }
}

} // namespace
} // namespace quorlan::core
