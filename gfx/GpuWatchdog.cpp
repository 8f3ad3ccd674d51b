// The GPU time-out setting and the two-slice fence wait behind VulkanDevice::waitFenceWatched.
#include "gfx/GpuWatchdog.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ostream>

namespace quorlan::gfx {

std::uint64_t gpuTimeoutNsFrom(const char* value) {
    constexpr std::uint64_t kDefault = 10'000'000'000ull;
    if (value == nullptr || value[0] == '\0') {
        return kDefault;
    }
    const char* p = value;
    while (std::isspace(static_cast<unsigned char>(*p)) != 0) {
        ++p;
    }
    // strtoull would turn "-5" into a huge number of milliseconds; a negative limit means none.
    if (*p == '-') {
        return kNoGpuTimeout;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long ms = std::strtoull(p, &end, 10);
    if (end == p || ms == 0 || errno == ERANGE || ms > kNoGpuTimeout / 1'000'000ull) {
        return kNoGpuTimeout;
    }
    return static_cast<std::uint64_t>(ms) * 1'000'000ull;
}

std::uint64_t gpuTimeoutNs() {
    return gpuTimeoutNsFrom(std::getenv("QUORLAN_GPU_TIMEOUT_MS"));
}

std::uint64_t gpuTimeoutNsCached() {
    static const std::uint64_t timeout = gpuTimeoutNs();
    return timeout;
}

WatchedWait watchFenceWait(std::uint64_t timeoutNs, const char* what,
                           const std::function<VkResult(std::uint64_t)>& waitFence,
                           const std::function<std::uint64_t()>& nowNs, std::ostream& warnings) {
    const std::uint64_t start = nowNs();
    VkResult result = waitFence(timeoutNs < kGpuWarningNs ? timeoutNs : kGpuWarningNs);
    if (result == VK_TIMEOUT && timeoutNs > kGpuWarningNs) {
        warnings << "[Vulkan] La GPU lleva 2 s sin terminar (" << what << ")...\n";
        warnings.flush();
        result = waitFence(timeoutNs == kNoGpuTimeout ? kNoGpuTimeout : timeoutNs - kGpuWarningNs);
    }
    WatchedWait outcome;
    outcome.result = result;
    if (result == VK_SUCCESS) {
        return outcome;
    }
    if (result == VK_TIMEOUT) {
        const float seconds = static_cast<float>(nowNs() - start) / 1e9f + 0.5f;
        outcome.detail = "la GPU no termino en " +
                         std::to_string(static_cast<std::uint64_t>(seconds)) +
                         " s (tope QUORLAN_GPU_TIMEOUT_MS): se trata como dispositivo perdido";
    } else {
        outcome.detail = "vkWaitForFences: " + resultName(result);
    }
    return outcome;
}

std::string resultName(VkResult result) {
    return vk::to_string(static_cast<vk::Result>(result));
}

} // namespace quorlan::gfx
