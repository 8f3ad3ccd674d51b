#include "player/Shutdown.h"

#include "core/CrashHandler.h"
#include "player/Entry.h"
#include "player/FrameTiming.h"
#include "player/Log.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace quorlan::player {
void runShutdownSteps(const std::vector<ShutdownStep>& steps) {
    for (const ShutdownStep& step : steps) {
        if (std::getenv("QUORLAN_TRACE_SHUTDOWN") != nullptr) {
            logLine("[Juego] Cierre: " + step.key + "...");
        }
        std::int64_t start = steadyNowNs();
        try {
            step.run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[Juego] Cierre: %s fallo: %s\n", step.key.c_str(), e.what());
            std::fflush(stderr);
        } catch (...) {
            std::fprintf(stderr, "[Juego] Cierre: %s fallo\n", step.key.c_str());
            std::fflush(stderr);
        }
        double elapsedMs = static_cast<double>(steadyNowNs() - start) / 1e6;
        if (elapsedMs > 50.0) {
            logLine("[Juego] Cierre: " + step.key + " " +
                      std::to_string(static_cast<long long>(elapsedMs)) + " ms");
        }
    }
}

int watchdogExitCode(bool runTests, int testStatus) {
    if (testStatus >= 0) {
        return testStatus;
    }
    return runTests ? 3 : 1;
}

void startShutdownWatchdog(std::chrono::nanoseconds limit) {
    std::thread([limit] {
        crash::installThreadStack();
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + limit);
        logLine("[Juego] El cierre tardo mas de 8 s: se termina el proceso");
        std::fflush(stderr);
        _exit(watchdogExitCode(runTestsFlag.load(std::memory_order_relaxed),
                               testStatus.load(std::memory_order_acquire)));
    }).detach();
}

} // namespace quorlan::player
