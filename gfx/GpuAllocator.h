// The renderer's GPU memory allocator: large blocks per memory type carved into sub-allocations,
// dedicated memory for large resources, host-visible memory mapped for its whole life, flushes
// of non-coherent ranges, and the live counts and heap budgets the device reports. Drivers allow
// only a few thousand memory objects, so everything small shares blocks. Thread-safe.
#pragma once

#include "gfx/VulkanFwd.h"

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace quorlan::gfx {

struct GpuAllocation; // opaque; owned by the allocator until free()

struct GpuAllocationRequest {
    VkMemoryPropertyFlags required = 0;
    VkMemoryPropertyFlags preferred = 0;
    // Memory of its own instead of a share of a block.
    bool dedicated = false;
};

struct GpuAllocationInfo {
    VkDeviceMemory memory = nullptr;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    std::uint32_t memoryType = 0;
    void* mapped = nullptr; // null unless the memory type is host-visible
    bool dedicated = false;
};

struct GpuAllocatorConfig {
    std::uint32_t apiVersion = VK_API_VERSION_1_0;
    bool memoryBudget = false;          // VK_EXT_memory_budget is enabled on the device
    bool bufferDeviceAddress = false;   // buffer memory may need device addresses
    VkDeviceSize blockSize = 0;         // 0: chosen from each heap's size
    std::uint32_t maxMemoryObjects = 0; // 0: the device's maxMemoryAllocationCount
};

struct GpuHeapBudget {
    std::uint64_t usage = 0;
    std::uint64_t budget = 0;
};

// Cost-ordered memory type choice: among the types allowed by `typeBits` that have every
// `required` flag, the one missing the fewest `preferred` flags (lowest index on a tie), or
// 0xFFFFFFFF. `excluded` masks out types already tried.
std::uint32_t chooseMemoryType(const VkPhysicalDeviceMemoryProperties& memory,
                               std::uint32_t typeBits, VkMemoryPropertyFlags required,
                               VkMemoryPropertyFlags preferred, std::uint32_t excluded = 0);

// The block size used for a heap of `heapSize` bytes when none is configured.
VkDeviceSize defaultBlockSize(VkDeviceSize heapSize);

// The range to flush or invalidate for [offset, offset+size) of an allocation at
// `allocationOffset` inside memory of `memorySize` bytes, widened to whole atoms of
// `atomSize` and kept inside the memory. size VK_WHOLE_SIZE means to the allocation's end.
struct MappedRange {
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    friend bool operator==(const MappedRange&, const MappedRange&) = default;
};
MappedRange nonCoherentRange(VkDeviceSize atomSize, VkDeviceSize memorySize,
                             VkDeviceSize allocationOffset, VkDeviceSize allocationSize,
                             VkDeviceSize offset, VkDeviceSize size);

class GpuAllocator {
public:
    GpuAllocator(const vk::raii::PhysicalDevice& gpu, const vk::raii::Device& device,
                 const GpuAllocatorConfig& config);
    ~GpuAllocator();
    GpuAllocator(const GpuAllocator&) = delete;
    GpuAllocator& operator=(const GpuAllocator&) = delete;

    // Memory for a resource with these requirements. Throws the bindings' out-of-memory errors
    // (their text carries "OutOfDeviceMemory" or "OutOfHostMemory") when no type can hold it.
    GpuAllocation* allocate(const VkMemoryRequirements& requirements,
                            const GpuAllocationRequest& request, bool optimalImage);
    void free(GpuAllocation* allocation);

    // Creates the resource, allocates its memory (dedicated when the driver asks for it or it is
    // large) and binds it. The pair is released with destroyBuffer / destroyImage.
    VkBuffer createBuffer(const VkBufferCreateInfo& info, const GpuAllocationRequest& request,
                          GpuAllocation** allocation);
    void destroyBuffer(VkBuffer buffer, GpuAllocation* allocation);
    VkImage createImage(const VkImageCreateInfo& info, const GpuAllocationRequest& request,
                        GpuAllocation** allocation);
    void destroyImage(VkImage image, GpuAllocation* allocation);

    GpuAllocationInfo info(const GpuAllocation* allocation) const;
    // Makes host writes visible to the GPU (flush) or GPU writes visible to the host
    // (invalidate); nothing to do on coherent memory.
    void flush(const GpuAllocation* allocation, VkDeviceSize offset, VkDeviceSize size);
    void invalidate(const GpuAllocation* allocation, VkDeviceSize offset, VkDeviceSize size);

    std::size_t liveAllocations() const;
    std::uint32_t memoryObjects() const;
    // One entry per memory heap: from VK_EXT_memory_budget when enabled, else this allocator's
    // own usage against 80% of the heap's size.
    std::vector<GpuHeapBudget> heapBudgets() const;

    // The device goes away while allocations are alive: from now on nothing calls Vulkan, and a
    // late free is reported instead of reaching a destroyed device.
    void abandon();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorlan::gfx
