// The bound on every CPU wait for the GPU: a fence wait split into a 2 s slice, after which a
// warning is printed, and a second slice up to the configured limit. Anything but success is a
// lost device. No thread and no timer: the slices are the fence waits themselves.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace quorlan::gfx {

inline constexpr std::uint64_t kNoGpuTimeout = ~std::uint64_t{0};
inline constexpr std::uint64_t kGpuWarningNs = 2'000'000'000ull;

// The limit for a value of QUORLAN_GPU_TIMEOUT_MS (null: unset): 10 s when unset or empty, no
// limit for 0, for text without leading digits, for a negative number or for a value whose
// nanoseconds do not fit; otherwise the milliseconds as nanoseconds.
std::uint64_t gpuTimeoutNsFrom(const char* value);
// Reads QUORLAN_GPU_TIMEOUT_MS now.
std::uint64_t gpuTimeoutNs();
// The value of gpuTimeoutNs read once per process.
std::uint64_t gpuTimeoutNsCached();

// What a watched fence wait came to: success, or the result that ended it with the detail line
// of the device-lost report.
struct WatchedWait {
    VkResult result = VK_SUCCESS;
    std::string detail; // empty on success
};

// The two slices over an injected fence wait (given a time-out in ns) and monotonic clock (ns);
// the 2 s warning goes to `warnings`.
WatchedWait watchFenceWait(std::uint64_t timeoutNs, const char* what,
                           const std::function<VkResult(std::uint64_t)>& waitFence,
                           const std::function<std::uint64_t()>& nowNs, std::ostream& warnings);

// A Vulkan result as the bindings print it ("ErrorDeviceLost", or "invalid ( 0x... )").
std::string resultName(VkResult result);

} // namespace quorlan::gfx
