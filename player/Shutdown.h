// The player's ordered shutdown: named steps run one after the other, each timed (a line for a
// step slower than 50 ms, a trace line before each step with QUORLAN_TRACE_SHUTDOWN set), under a
// watchdog thread that ends the process when the whole shutdown takes longer than 8 s.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quorlan::player {

struct ShutdownStep {
    std::string key; // the short Spanish name the log lines use
    std::function<void()> run;
};

// Runs every step in order. A step that throws is logged with its key and the shutdown goes on
// with the next one, so one failing stop never costs a later save.
void runShutdownSteps(const std::vector<ShutdownStep>& steps);

inline constexpr std::chrono::seconds kShutdownLimit{8};

// The watchdog's exit code: the test status when a test run reported one, else 3 for a test run
// and 1 otherwise (a shutdown that had to be cut short is never a success).
int watchdogExitCode(bool runTests, int testStatus);

// Starts the detached watchdog thread: after `limit` it writes "[Juego] El cierre tardo mas de
// 8 s: se termina el proceso" and ends the process at once with watchdogExitCode. It is never
// cancelled; a shutdown that finishes in time ends the process under it.
void startShutdownWatchdog(std::chrono::nanoseconds limit = kShutdownLimit);

} // namespace quorlan::player
