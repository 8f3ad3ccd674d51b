#include "player/Entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlan::player {
namespace {

// The stand-in player: returns what the case asks and reports the case's test status, the way a
// test run would.
int gStandInResult = 0;
int gStandInStatus = -1;
int gStandInCalls = 0;

int standInRunPlayer() {
    ++gStandInCalls;
    if (gStandInStatus >= 0) {
        testStatus.store(gStandInStatus);
    }
    return gStandInResult;
}

TEST(Entry, CommandLineDecidesOptionsAndExitCode) {
    std::filesystem::path cwd = std::filesystem::current_path();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int runResult;
        int reportedStatus; // -1: no test run reports
        int exitCode;
        std::filesystem::path junit;
        bool runTests;
    };
    const Case cases[] = {
        {"no arguments", {}, 0, -1, 0, {}, false},
        {"no arguments, failed start", {}, 1, -1, 1, {}, false},
        {"run-tests, nothing reported", {"--run-tests"}, 0, -1, 3, {}, true},
        {"run-tests, status 0 after a failed start", {"--run-tests"}, 1, 0, 0, {}, true},
        {"run-tests, status 2", {"--run-tests"}, 0, 2, 2, {}, true},
        {"status without run-tests is ignored", {}, 1, 0, 1, {}, false},
        {"junit last is ignored", {"--junit"}, 0, -1, 0, {}, false},
        {"junit relative made absolute", {"--junit", "r.xml"}, 0, -1, 0, cwd / "r.xml", false},
        {"junit absolute kept", {"--junit", "/x/r.xml"}, 0, -1, 0, "/x/r.xml", false},
        {"second junit wins",
         {"--junit", "a.xml", "--junit", "b.xml"},
         0,
         -1,
         0,
         cwd / "b.xml",
         false},
        {"junit value may look like an option",
         {"--junit", "--run-tests"},
         0,
         -1,
         0,
         cwd / "--run-tests",
         false},
        {"capitals ignored", {"--JUNIT", "a.xml", "--Run-Tests"}, 0, -1, 0, {}, false},
        {"equals forms ignored", {"--junit=a.xml", "--run-tests=1"}, 0, -1, 0, {}, false},
        {"prefix ignored", {"--run-test", "--junitx", "a.xml"}, 0, -1, 0, {}, false},
        {"both options",
         {"a", "--run-tests", "--junit", "out/r.xml"},
         0,
         1,
         1,
         cwd / "out/r.xml",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char*> argv{"QuorlanPlayer"};
        for (const std::string& arg : c.args) {
            argv.push_back(arg.c_str());
        }
        testStatus.store(-1);
        gStandInResult = c.runResult;
        gStandInStatus = c.reportedStatus;
        gStandInCalls = 0;
        int exitCode = playerMain(static_cast<int>(argv.size()), argv.data(), standInRunPlayer);
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(gStandInCalls, 1);
        EXPECT_EQ(junitReportPath, c.junit);
        EXPECT_EQ(runTestsFlag.load(), c.runTests);
    }
    runTestsFlag.store(false);
    junitReportPath.clear();
    testStatus.store(-1);
}

} // namespace
} // namespace quorlan::player
