// The player's entry: its two command-line options, the process-wide values they set, and how
// the result of a run becomes the exit code.
#pragma once

#include <atomic>
#include <filesystem>

namespace quorlan::player {

// Written by the entry before the player runs; read by the test run and the shutdown watchdog.
// An empty path means no JUnit report is written.
extern std::filesystem::path junitReportPath;
extern std::atomic<bool> runTestsFlag;
// The finished test run's status, -1 until one reports.
extern std::atomic<int> testStatus;

struct CommandLine {
    std::filesystem::path junitReportPath;
    bool runTests = false;
};

// "--junit <path>" (the path made absolute; a later one wins; one without a path is ignored) and
// "--run-tests", compared exactly; any other argument is ignored.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The program entry: applies the command line, calls `run` and returns the exit code: `run`'s
// result, or with --run-tests the test status (3 when no test run reported one).
int playerMain(int argc, const char* const* argv, int (*run)());

} // namespace quorlan::player
