// A host-visible, host-coherent transfer-source buffer for staging that the ring could not take,
// charged to the CPU-visible memory counter while it lives.
#pragma once

#include "gfx/GpuMemoryCharge.h"
#include "gfx/VulkanFwd.h"

#include <cstdint>

namespace quorlan::gfx {
class VulkanDevice;
struct GpuAllocation;
} // namespace quorlan::gfx

namespace quorlan::gfx::detail {

class HostBuffer {
public:
    // Throws std::runtime_error for a zero size or when no memory can be had.
    HostBuffer(const VulkanDevice& device, std::uint64_t size);
    ~HostBuffer();
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;

    void write(const void* data, std::uint64_t size, std::uint64_t offset);
    VkBuffer buffer() const { return buffer_; }

private:
    const VulkanDevice& device_;
    VkBuffer buffer_ = nullptr;
    GpuAllocation* allocation_ = nullptr;
    void* mapped_ = nullptr;
    std::uint64_t size_;
    GpuMemoryCharge charge_;
};

} // namespace quorlan::gfx::detail
