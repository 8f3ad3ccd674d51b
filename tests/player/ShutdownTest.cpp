#include "player/Shutdown.h"

#include "player/Entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "tests/support/ScopedEnv.h"

namespace quorlan::player {
namespace {

TEST(Shutdown, RunsEveryStepInOrderAndTracesThem) {
    test::ScopedEnv trace("QUORLAN_TRACE_SHUTDOWN", "1");
    std::vector<std::string> ran;
    std::vector<ShutdownStep> steps;
    for (const char* key : {"carga", "scripts", "C++"}) {
        steps.push_back({key, [&ran, key] { ran.emplace_back(key); }});
    }
    testing::internal::CaptureStdout();
    runShutdownSteps(steps);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Juego] Cierre: carga...\n[Juego] Cierre: scripts...\n[Juego] Cierre: C++...\n");
    EXPECT_EQ(ran, (std::vector<std::string>{"carga", "scripts", "C++"}));
}

TEST(Shutdown, QuietWithoutTheTraceVariable) {
    test::ScopedEnv trace("QUORLAN_TRACE_SHUTDOWN", std::nullopt);
    int ran = 0;
    testing::internal::CaptureStdout();
    runShutdownSteps({{"video", [&] { ++ran; }}, {"audio", [&] { ++ran; }}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ran, 2);
}

// A stop that throws no longer skips the steps after it: the voxel world's save still runs.
TEST(Shutdown, AFailingStepDoesNotSkipTheRest) {
    test::ScopedEnv trace("QUORLAN_TRACE_SHUTDOWN", std::nullopt);
    bool saved = false;
    testing::internal::CaptureStderr();
    runShutdownSteps({{"scripts", [] { throw std::runtime_error("el script no para"); }},
                      {"voxeles", [&] { saved = true; }}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Juego] Cierre: scripts fallo: el script no para\n");
    EXPECT_TRUE(saved);
}

TEST(Shutdown, ASlowStepIsReported) {
    test::ScopedEnv trace("QUORLAN_TRACE_SHUTDOWN", std::nullopt);
    testing::internal::CaptureStdout();
    // Waiting is the step's work here; only the line's presence is checked, not its figure.
    runShutdownSteps({{"GPU", [] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }}});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("[Juego] Cierre: GPU ", 0), 0u) << out;
    EXPECT_EQ(out.substr(out.size() - 4), " ms\n");
}

TEST(Shutdown, WatchdogExitCodes) {
    struct Case {
        bool runTests;
        int status;
        int expected;
    };
    const Case cases[] = {
        {false, -1, 1}, // never a success outside test runs
        {true, -1, 3},  // a test run without a result
        {true, 0, 0},   // the tests' own status wins
        {true, 2, 2},
        {false, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(watchdogExitCode(c.runTests, c.status), c.expected)
            << c.runTests << " " << c.status;
    }
}

// A step that never returns: the watchdog ends the process after 8 s with its line.
void hangInShutdown(bool runTests) {
    // The death test reads standard error; the watchdog writes its line to standard output.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    runTestsFlag = runTests;
    testStatus = -1;
    startShutdownWatchdog();
    runShutdownSteps({{"colgado", [] {
                           for (;;) {
                               std::this_thread::sleep_for(std::chrono::hours(1));
                           }
                       }}});
}

TEST(ShutdownDeathTest, TheWatchdogEndsAHangingShutdown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(hangInShutdown(false), testing::ExitedWithCode(1),
                "\\[Juego\\] El cierre tardo mas de 8 s: se termina el proceso");
}

TEST(ShutdownDeathTest, TheWatchdogOfATestRunExitsWith3) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(hangInShutdown(true), testing::ExitedWithCode(3), "El cierre tardo mas de 8 s");
}

} // namespace
} // namespace quorlan::player
