// The completion ticket of one GPU submission: a fence and a latched done flag, always held by
// shared ownership (several threads may poll or wait on one ticket). Every ticket must be
// released before its device is destroyed.
#pragma once

#include "gfx/VulkanFwd.h"

#include <atomic>

namespace quorlan::gfx {

class VulkanDevice;

class GpuTicket {
public:
    // A new unsignalled fence on the owner's logical device; throws the Vulkan error when it
    // cannot be made. Made with std::make_shared only.
    explicit GpuTicket(const VulkanDevice& owner);
    ~GpuTicket(); // destroys the fence without waiting
    GpuTicket(const GpuTicket&) = delete;
    GpuTicket& operator=(const GpuTicket&) = delete;

    // True once the submission has completed; never blocks, never throws. A failed status query
    // (a lost device) counts as completion.
    bool isReady() const noexcept;
    // Returns when the submission has completed; throws vk::DeviceLostError when the wait fails
    // or outlasts the GPU time-out.
    void wait() const;

    VkFence fence() const { return fence_; }

private:
    const vk::raii::Device* device_;
    const VulkanDevice* owner_;
    VkFence fence_ = nullptr;
    // Once true stays true; published with release so any waiter may skip the driver.
    mutable std::atomic<bool> done_{false};
};

} // namespace quorlan::gfx
