#include "core/Folders.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorlan::core {
namespace {

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(Folders, EngineDataDirFollowsXdgAndIsCreated) {
    struct Case {
        const char* name;
        std::optional<std::string> xdg; // relative to the temporary folder when not absolute
        bool xdgAbsolute;
        const char* expectedBase; // below the temporary folder
    };
    const Case cases[] = {
        {"XDG_DATA_HOME set", "datos", true, "datos"},
        {"XDG_DATA_HOME unset", std::nullopt, false, "casa/.local/share"},
        {"XDG_DATA_HOME empty", "", false, "casa/.local/share"},
        {"relative XDG_DATA_HOME ignored", "relativo", false, "casa/.local/share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::optional<std::string> xdg = c.xdg;
        if (xdg && c.xdgAbsolute) {
            xdg = (dir / *xdg).string();
        }
        test::ScopedEnv home("HOME", (dir / "casa").string());
        test::ScopedEnv data("XDG_DATA_HOME", xdg);
        std::filesystem::path logs = engineDataDir("Logs");
        EXPECT_EQ(logs, dir.path() / c.expectedBase / "Quorlan" / "Logs");
        EXPECT_TRUE(std::filesystem::is_directory(logs));
        // Asking again for an existing folder changes nothing.
        dir.write((logs / "a.log").lexically_relative(dir.path()).string(), "x");
        EXPECT_EQ(engineDataDir("Logs"), logs);
        EXPECT_EQ(test::TempDir::read(logs / "a.log"), "x");
    }
}

TEST(Folders, UserTempDirIsPrivate) {
    test::TempDir dir;
    test::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    std::filesystem::path temp = userTempDir();
    EXPECT_EQ(temp, dir.path() / "cache" / "Quorlan");
    EXPECT_EQ(modeOf(temp), 0700u);

    // A folder left open to others by an earlier version is closed again.
    chmod(temp.c_str(), 0777);
    EXPECT_EQ(userTempDir(), temp);
    EXPECT_EQ(modeOf(temp), 0700u);
}

TEST(Folders, UserTempDirRefusesALinkInItsPlace) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "cache");
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "cache" / "Quorlan");
    test::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    std::filesystem::path temp = userTempDir();
    EXPECT_NE(temp, dir.path() / "cache" / "Quorlan");
    EXPECT_FALSE(temp.empty());
    EXPECT_EQ(modeOf(temp), 0700u);
}

TEST(Folders, ProgramPathIsThisTestProgram) {
    std::filesystem::path self = programPath();
    EXPECT_TRUE(self.is_absolute());
    EXPECT_EQ(self.filename(), "core_tests");
    EXPECT_TRUE(std::filesystem::equivalent(self, "/proc/self/exe"));
}

} // namespace
} // namespace quorlan::core
