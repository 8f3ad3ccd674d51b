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

} // namespace
} // namespace quorlan::core
