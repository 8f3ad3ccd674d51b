// The engine's one GPU buffer: a Vulkan buffer with memory of its own from the device's allocator,
// mapped for its whole life when the memory is host-visible, and charged to the GPU memory
// counters while it lives. Movable, not copyable; it releases at once when destroyed, so keeping
// it alive while the GPU may still use it is its owner's job (retireAfterGpu, an upload batch).
#pragma once

#include "gfx/GpuMemoryCharge.h"
#include "gfx/VulkanFwd.h"

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <memory>

namespace quorlan::gfx {

class UploadBatch;
class VulkanDevice;
struct GpuAllocation;

// The memory flags a buffer would like beyond the ones it requires: device-local for small
// (up to 32 MiB) host-written buffers that shaders read and nothing copies, so they land in
// device-local host-visible memory where the GPU has some.
VkMemoryPropertyFlags preferredBufferMemory(std::uint64_t size, VkBufferUsageFlags usage,
                                            VkMemoryPropertyFlags memoryFlags);

class VulkanBuffer {
public:
    VulkanBuffer() = default;
    ~VulkanBuffer() { destroy(); }
    VulkanBuffer(VulkanBuffer&& other) noexcept;
    VulkanBuffer& operator=(VulkanBuffer&& other) noexcept;
    VulkanBuffer(const VulkanBuffer&) = delete;
    VulkanBuffer& operator=(const VulkanBuffer&) = delete;

    // (Re)creates the buffer; a zero size throws and leaves the buffer as it was, any later
    // failure leaves it empty. memoryFlags are required exactly: 1 device-local, 6 host-visible
    // and coherent (CPU writes), 14 also cached (CPU reads back).
    void create(const VulkanDevice& device, std::uint64_t size, VkBufferUsageFlags usage,
                VkMemoryPropertyFlags memoryFlags, const char* debugName = nullptr);
    // Copies into the mapped memory and flushes that range; throws for a buffer that is not
    // mapped or a range past its end, before writing anything.
    void write(const void* data, std::uint64_t size, std::uint64_t offset);
    // Makes GPU writes to a range visible to the CPU (nothing to do on coherent memory).
    void invalidate(std::uint64_t offset, std::uint64_t size) const;
    void destroy();

    VkBuffer buffer() const { return buffer_; }
    std::uint64_t size() const { return size_; }
    void* mapped() const { return mapped_; }
    const GpuMemoryCharge& charge() const { return charge_; }

private:
    GpuMemoryCharge charge_;
    const VulkanDevice* device_ = nullptr;
    GpuAllocation* allocation_ = nullptr;
    VkBuffer buffer_ = nullptr;
    std::uint64_t size_ = 0;
    void* mapped_ = nullptr;
};

// A device-local buffer filled with `data` by copies recorded into `batch`; valid once the batch's
// fence has completed. The batch keeps the buffer alive until then.
std::shared_ptr<VulkanBuffer> createBufferWithData(VulkanDevice& device, const void* data,
                                                   std::uint64_t size, VkBufferUsageFlags usage,
                                                   UploadBatch& batch);
// The same through a batch of its own; returns once the copy has finished on the GPU.
VulkanBuffer createBufferWithData(VulkanDevice& device, const void* data, std::uint64_t size,
                                  VkBufferUsageFlags usage);

} // namespace quorlan::gfx
