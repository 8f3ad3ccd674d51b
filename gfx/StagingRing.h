// One large buffer of CPU-visible, persistently mapped memory from which upload batches take the
// staging space for their copies. Space comes back in allocation order when the batches holding
// it are destroyed, which is never before their copies have run. One ring per device.
#pragma once

#include "gfx/GpuMemoryCharge.h"
#include "gfx/VulkanFwd.h"
#include "gfx/detail/RingSpace.h"

#include <cstdint>
#include <mutex>

namespace quorlan::gfx {

class VulkanDevice;
struct GpuAllocation;

struct StagingAllocation {
    VkBuffer buffer = nullptr;
    std::uint64_t offset = 0;
    void* pointer = nullptr; // mapped address of the first byte
    std::uint64_t id = 0;    // what to give back to release
};

class StagingRing {
public:
    // Creates the buffer with dedicated, mapped, host-visible and host-coherent memory from the
    // device's allocator; throws std::runtime_error (nothing left allocated) when it cannot.
    StagingRing(const VulkanDevice& device, std::uint64_t size);
    ~StagingRing();
    StagingRing(const StagingRing&) = delete;
    StagingRing& operator=(const StagingRing&) = delete;

    // Reserves `size` bytes at a multiple of `alignment`; false when the ring cannot hold them
    // now (it never waits). The caller writes through out.pointer outside the ring's lock.
    bool allocate(std::uint64_t size, std::uint64_t alignment, StagingAllocation& out);
    // Gives the space back; any thread. An identifier that is not live is ignored.
    void release(std::uint64_t id);
    // Makes `size` bytes written at the slice visible to the GPU.
    void flush(const StagingAllocation& slice, std::uint64_t size);

    std::uint64_t capacity() const { return capacity_; }
    VkBuffer buffer() const { return buffer_; }

private:
    const VulkanDevice& device_;
    VkBuffer buffer_ = nullptr;
    GpuAllocation* allocation_ = nullptr;
    GpuMemoryCharge charge_;
    void* mapped_ = nullptr;
    std::uint64_t capacity_;
    std::mutex mutex_; // guards space_
    detail::RingSpace space_;
};

} // namespace quorlan::gfx
