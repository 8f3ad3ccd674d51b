#include "gfx/GpuWatchdog.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace quorlan::gfx {
namespace {

TEST(GpuTimeout, ReadsMillisecondsWithTheDefaultAndNoLimit) {
    struct Case {
        const char* name;
        const char* value;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"unset", nullptr, 10'000'000'000ull},
        {"empty", "", 10'000'000'000ull},
        {"zero", "0", kNoGpuTimeout},
        {"a word", "abc", kNoGpuTimeout},
        {"1500", "1500", 1'500'000'000ull},
        {"units after the digits", "250ms", 250'000'000ull},
        {"leading blanks", "  2500", 2'500'000'000ull},
        {"negative", "-5", kNoGpuTimeout},
        {"too large for nanoseconds", "18446744073709551", kNoGpuTimeout},
        {"beyond 64 bits", "999999999999999999999999", kNoGpuTimeout},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gpuTimeoutNsFrom(c.value), c.expected) << c.name;
    }
}

// A fence that never signals (or ends the way a case says) on a clock that moves only by the
// waits themselves: nothing sleeps.
struct FakeGpu {
    std::uint64_t now = 1'000'000;
    std::vector<std::uint64_t> waits;
    std::vector<VkResult> results; // one per wait; VK_TIMEOUT when they run out

    WatchedWait run(std::uint64_t timeout, std::string& warnings) {
        std::ostringstream out;
        const WatchedWait outcome = watchFenceWait(
            timeout, "fence del frame",
            [&](std::uint64_t t) {
                waits.push_back(t);
                const VkResult r =
                    waits.size() <= results.size() ? results[waits.size() - 1] : VK_TIMEOUT;
                if (r == VK_TIMEOUT) {
                    now += t;
                }
                return r;
            },
            [&] { return now; }, out);
        warnings = out.str();
        return outcome;
    }
};

TEST(GpuWatchdog, SlicesTheWaitAndTurnsAnythingButSuccessIntoALoss) {
    const std::string warning = "[Vulkan] La GPU lleva 2 s sin terminar (fence del frame)...\n";
    const std::string noLimitNote;
    struct Case {
        const char* name;
        std::uint64_t timeout;
        std::vector<VkResult> results;
        std::vector<std::uint64_t> waits;
        bool warned;
        VkResult result;
        std::string detail;
    };
    const Case cases[] = {
        {"default 10 s",
         10'000'000'000ull,
         {},
         {2'000'000'000ull, 8'000'000'000ull},
         true,
         VK_TIMEOUT,
         "la GPU no termino en 10 s (tope QUORLAN_GPU_TIMEOUT_MS): se trata como dispositivo "
         "perdido"},
        {"1.5 s rounds up to 2",
         1'500'000'000ull,
         {},
         {1'500'000'000ull},
         false,
         VK_TIMEOUT,
         "la GPU no termino en 2 s (tope QUORLAN_GPU_TIMEOUT_MS): se trata como dispositivo "
         "perdido"},
        {"exactly 2 s has no second slice",
         2'000'000'000ull,
         {},
         {2'000'000'000ull},
         false,
         VK_TIMEOUT,
         "la GPU no termino en 2 s (tope QUORLAN_GPU_TIMEOUT_MS): se trata como dispositivo "
         "perdido"},
        {"2001 ms: warning then 1 ms",
         2'001'000'000ull,
         {},
         {2'000'000'000ull, 1'000'000ull},
         true,
         VK_TIMEOUT,
         "la GPU no termino en 2 s (tope QUORLAN_GPU_TIMEOUT_MS): se trata como dispositivo "
         "perdido"},
        {"no limit: warning then an endless wait",
         kNoGpuTimeout,
         {VK_TIMEOUT, VK_SUCCESS},
         {2'000'000'000ull, kNoGpuTimeout},
         true,
         VK_SUCCESS,
         ""},
        {"signalled during the second slice",
         10'000'000'000ull,
         {VK_TIMEOUT, VK_SUCCESS},
         {2'000'000'000ull, 8'000'000'000ull},
         true,
         VK_SUCCESS,
         ""},
        {"already signalled",
         10'000'000'000ull,
         {VK_SUCCESS},
         {2'000'000'000ull},
         false,
         VK_SUCCESS,
         ""},
        {"lost in the first slice",
         10'000'000'000ull,
         {VK_ERROR_DEVICE_LOST},
         {2'000'000'000ull},
         false,
         VK_ERROR_DEVICE_LOST,
         "vkWaitForFences: ErrorDeviceLost"},
        {"out of memory is a loss too",
         10'000'000'000ull,
         {VK_TIMEOUT, VK_ERROR_OUT_OF_HOST_MEMORY},
         {2'000'000'000ull, 8'000'000'000ull},
         true,
         VK_ERROR_OUT_OF_HOST_MEMORY,
         "vkWaitForFences: ErrorOutOfHostMemory"},
        {"a code the bindings do not name",
         10'000'000'000ull,
         {static_cast<VkResult>(-77)},
         {2'000'000'000ull},
         false,
         static_cast<VkResult>(-77),
         "vkWaitForFences: invalid ( ffffffb3 )"},
    };
    for (const Case& c : cases) {
        FakeGpu gpu;
        gpu.results = c.results;
        std::string warnings;
        const WatchedWait outcome = gpu.run(c.timeout, warnings);
        EXPECT_EQ(gpu.waits, c.waits) << c.name;
        EXPECT_EQ(warnings, c.warned ? warning : noLimitNote) << c.name;
        EXPECT_EQ(outcome.result, c.result) << c.name;
        EXPECT_EQ(outcome.detail, c.detail) << c.name;
    }
}

} // namespace
} // namespace quorlan::gfx
