// A module loaded into a process stays there for good, so a test that needs a process without
// one (or with its own) runs its body in a fresh run of the test program.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace quorlan::test {

inline void inCleanProcess(const std::function<void()>& body) {
    // A fresh run of this test program, not a fork of one that may hold a module already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// The body as it is for a host, in a clean process when the module goes into this one.
inline void inModuleProcess(bool inProcess, const std::function<void()>& body) {
    if (inProcess) {
        inCleanProcess(body);
    } else {
        body();
    }
}

// SIGKILL lands asynchronously: without the wait, a killed host could still finish the event in
// progress and start the next one. Waits without reaping, so the link still collects the child.
inline void killChildAndWait(pid_t pid) {
    kill(pid, SIGKILL);
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

} // namespace quorlan::test
