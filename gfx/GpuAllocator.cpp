// Block sub-allocation over vkAllocateMemory; see GpuAllocator.h.
#include "gfx/GpuAllocator.h"

#include "gfx/detail/RangeAllocator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <iostream>
#include <mutex>

namespace quorlan::gfx {

using detail::alignDown;
using detail::alignUp;

namespace {

constexpr std::uint32_t kNoType = 0xFFFFFFFFu;
constexpr VkDeviceSize kMiB = 1024 * 1024;

struct Block {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    std::uint32_t type = 0;
    bool optimal = false;
    std::byte* mapped = nullptr;
    detail::RangeAllocator ranges;
    std::uint32_t allocations = 0;

    explicit Block(VkDeviceSize bytes) : size(bytes), ranges(bytes) {}
};

[[noreturn]] void throwOutOfMemory(VkResult result) {
    if (result == VK_ERROR_OUT_OF_HOST_MEMORY) {
        throw vk::OutOfHostMemoryError("GpuAllocator::allocate");
    }
    throw vk::OutOfDeviceMemoryError("GpuAllocator::allocate");
}

} // namespace

struct GpuAllocation {
    Block* block = nullptr; // null for dedicated memory
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0; // bytes reserved (the request rounded up for non-coherent memory)
    std::uint32_t type = 0;
    std::byte* mapped = nullptr;
};

std::uint32_t chooseMemoryType(const VkPhysicalDeviceMemoryProperties& memory,
                               std::uint32_t typeBits, VkMemoryPropertyFlags required,
                               VkMemoryPropertyFlags preferred, std::uint32_t excluded) {
    std::uint32_t best = kNoType;
    int bestCost = 0;
    for (std::uint32_t i = 0; i < memory.memoryTypeCount && i < 32; ++i) {
        const std::uint32_t bit = 1u << i;
        const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        if ((typeBits & bit) == 0 || (excluded & bit) != 0 || (flags & required) != required) {
            continue;
        }
        const int cost = std::popcount(preferred & ~flags);
        if (best == kNoType || cost < bestCost) {
            best = i;
            bestCost = cost;
        }
    }
    return best;
}

VkDeviceSize defaultBlockSize(VkDeviceSize heapSize) {
    // Small heaps (integrated GPUs' device-local windows) would be exhausted by a few blocks.
    constexpr VkDeviceSize kLargeHeapBlock = 64 * kMiB;
    if (heapSize >= 8 * kLargeHeapBlock) {
        return kLargeHeapBlock;
    }
    return std::max<VkDeviceSize>(alignDown(heapSize / 8, kMiB), kMiB);
}

MappedRange nonCoherentRange(VkDeviceSize atomSize, VkDeviceSize memorySize,
                             VkDeviceSize allocationOffset, VkDeviceSize allocationSize,
                             VkDeviceSize offset, VkDeviceSize size) {
    offset = std::min(offset, allocationSize);
    if (size == VK_WHOLE_SIZE || size > allocationSize - offset) {
        size = allocationSize - offset;
    }
    const VkDeviceSize begin = alignDown(allocationOffset + offset, atomSize);
    const VkDeviceSize end =
        std::min(alignUp(allocationOffset + offset + size, atomSize), memorySize);
    return {begin, end > begin ? end - begin : 0};
}

struct GpuAllocator::Impl {
    const vk::raii::DeviceDispatcher* dispatch = nullptr;
    const vk::raii::InstanceDispatcher* instanceDispatch = nullptr;
    VkDevice device = VK_NULL_HANDLE;
    VkPhysicalDevice gpu = VK_NULL_HANDLE;
    GpuAllocatorConfig config;
    VkPhysicalDeviceMemoryProperties memory{};
    VkDeviceSize atomSize = 1;
    std::uint32_t maxObjects = 0;

    mutable std::mutex mutex; // guards everything below
    std::vector<std::unique_ptr<Block>> blocks;
    std::size_t live = 0;
    std::uint32_t objects = 0;
    std::array<VkDeviceSize, VK_MAX_MEMORY_HEAPS> heapUsage{};
    bool abandoned = false;
    bool lateFreeReported = false;

    bool hostVisible(std::uint32_t type) const {
        return (memory.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
    }
    bool nonCoherent(std::uint32_t type) const {
        const VkMemoryPropertyFlags flags = memory.memoryTypes[type].propertyFlags;
        return (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0 &&
               (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) == 0;
    }
    std::uint32_t heapOf(std::uint32_t type) const { return memory.memoryTypes[type].heapIndex; }
    VkDeviceSize blockSizeFor(std::uint32_t type) const {
        return config.blockSize != 0 ? config.blockSize
                                     : defaultBlockSize(memory.memoryHeaps[heapOf(type)].size);
    }

    // vkAllocateMemory and its persistent mapping; VK_SUCCESS or the failing result.
    VkResult allocateMemory(std::uint32_t type, VkDeviceSize size, bool optimal,
                            VkBuffer dedicatedBuffer, VkImage dedicatedImage, VkDeviceMemory& out,
                            std::byte*& mapped) {
        if (objects >= maxObjects) {
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
        VkMemoryAllocateInfo info =
            vkx::record<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        info.allocationSize = size;
        info.memoryTypeIndex = type;
        const void** tail = &info.pNext;
        VkMemoryDedicatedAllocateInfo dedicated = vkx::record<VkMemoryDedicatedAllocateInfo>(
            VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO);
        if ((dedicatedBuffer != VK_NULL_HANDLE || dedicatedImage != VK_NULL_HANDLE) &&
            config.apiVersion >= VK_API_VERSION_1_1) {
            dedicated.buffer = dedicatedBuffer;
            dedicated.image = dedicatedImage;
            *tail = &dedicated;
            tail = &dedicated.pNext;
        }
        VkMemoryAllocateFlagsInfo flags =
            vkx::record<VkMemoryAllocateFlagsInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO);
        if (config.bufferDeviceAddress && !optimal && dedicatedImage == VK_NULL_HANDLE) {
            flags.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
            *tail = &flags;
        }
        VkResult result = dispatch->vkAllocateMemory(device, &info, nullptr, &out);
        if (result != VK_SUCCESS) {
            return result;
        }
        mapped = nullptr;
        if (hostVisible(type)) {
            void* pointer = nullptr;
            result = dispatch->vkMapMemory(device, out, 0, VK_WHOLE_SIZE, 0, &pointer);
            if (result != VK_SUCCESS) {
                dispatch->vkFreeMemory(device, out, nullptr);
                out = VK_NULL_HANDLE;
                return result;
            }
            mapped = static_cast<std::byte*>(pointer);
        }
        ++objects;
        heapUsage[heapOf(type)] += size;
        return VK_SUCCESS;
    }

    void freeMemory(std::uint32_t type, VkDeviceMemory handle, VkDeviceSize size) {
        dispatch->vkFreeMemory(device, handle, nullptr); // unmaps as well
        --objects;
        heapUsage[heapOf(type)] -= size;
    }

    bool fromBlocks(std::uint32_t type, bool optimal, VkDeviceSize size, VkDeviceSize alignment,
                    GpuAllocation& out) {
        for (const std::unique_ptr<Block>& block : blocks) {
            if (block->type != type || block->optimal != optimal) {
                continue;
            }
            if (std::optional<VkDeviceSize> offset = block->ranges.allocate(size, alignment)) {
                out.block = block.get();
                out.offset = *offset;
                ++block->allocations;
                return true;
            }
        }
        return false;
    }

    VkResult newBlock(std::uint32_t type, bool optimal, VkDeviceSize minimum) {
        VkResult result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
        // A driver short of memory may still grant a smaller block.
        for (VkDeviceSize size = blockSizeFor(type); size >= minimum; size /= 2) {
            VkDeviceMemory handle = VK_NULL_HANDLE;
            std::byte* mapped = nullptr;
            result =
                allocateMemory(type, size, optimal, VK_NULL_HANDLE, VK_NULL_HANDLE, handle, mapped);
            if (result == VK_SUCCESS) {
                auto block = std::make_unique<Block>(size);
                block->memory = handle;
                block->type = type;
                block->optimal = optimal;
                block->mapped = mapped;
                blocks.push_back(std::move(block));
                return VK_SUCCESS;
            }
            if (objects >= maxObjects) {
                break;
            }
        }
        return result;
    }

    GpuAllocation* allocate(const VkMemoryRequirements& requirements,
                            const GpuAllocationRequest& request, bool optimal,
                            VkBuffer dedicatedBuffer, VkImage dedicatedImage) {
        std::lock_guard lock(mutex);
        if (abandoned) {
            throw std::logic_error("GpuAllocator: reserva despues de cerrar el dispositivo");
        }
        VkResult lastError = VK_ERROR_OUT_OF_DEVICE_MEMORY;
        std::uint32_t excluded = 0;
        for (;;) {
            const std::uint32_t type = chooseMemoryType(
                memory, requirements.memoryTypeBits, request.required, request.preferred, excluded);
            if (type == kNoType) {
                throwOutOfMemory(lastError);
            }
            excluded |= 1u << type;
            VkDeviceSize alignment = std::max<VkDeviceSize>(requirements.alignment, 1);
            VkDeviceSize size = requirements.size;
            if (nonCoherent(type)) {
                // Flushes work on whole atoms; no two allocations may share one.
                alignment = std::max(alignment, atomSize);
                size = alignUp(size, atomSize);
            }
            auto allocation = std::make_unique<GpuAllocation>();
            allocation->type = type;
            allocation->size = size;
            const bool dedicated = request.dedicated || size > blockSizeFor(type) / 2;
            if (dedicated) {
                std::byte* mapped = nullptr;
                const VkResult result = allocateMemory(type, size, optimal, dedicatedBuffer,
                                                       dedicatedImage, allocation->memory, mapped);
                if (result != VK_SUCCESS) {
                    lastError = result;
                    continue;
                }
                allocation->mapped = mapped;
            } else {
                if (!fromBlocks(type, optimal, size, alignment, *allocation)) {
                    const VkResult result = newBlock(type, optimal, size);
                    if (result != VK_SUCCESS ||
                        !fromBlocks(type, optimal, size, alignment, *allocation)) {
                        lastError = result != VK_SUCCESS ? result : lastError;
                        continue;
                    }
                }
                Block& block = *allocation->block;
                allocation->memory = block.memory;
                allocation->mapped = block.mapped ? block.mapped + allocation->offset : nullptr;
            }
            ++live;
            return allocation.release();
        }
    }

    void free(GpuAllocation* allocation) {
        std::unique_ptr<GpuAllocation> owned(allocation);
        std::lock_guard lock(mutex);
        --live;
        if (abandoned) {
            if (!lateFreeReported) {
                lateFreeReported = true;
                std::cerr << "[Vulkan] Se libera memoria de la GPU despues de cerrar el "
                             "dispositivo (se ignora)\n";
            }
            return;
        }
        Block* block = allocation->block;
        if (block == nullptr) {
            freeMemory(allocation->type, allocation->memory, allocation->size);
            return;
        }
        block->ranges.release(allocation->offset, allocation->size);
        --block->allocations;
        if (block->allocations != 0) {
            return;
        }
        // Keep one empty block per type and kind so a steady churn does not allocate each time.
        const bool anotherEmpty =
            std::any_of(blocks.begin(), blocks.end(), [&](const std::unique_ptr<Block>& other) {
                return other.get() != block && other->type == block->type &&
                       other->optimal == block->optimal && other->allocations == 0;
            });
        if (anotherEmpty) {
            freeMemory(block->type, block->memory, block->size);
            blocks.erase(
                std::find_if(blocks.begin(), blocks.end(),
                             [&](const std::unique_ptr<Block>& b) { return b.get() == block; }));
        }
    }

    // Memory for one buffer or image (the other handle null), dedicated when the driver prefers
    // it, bound to the resource. On failure nothing stays allocated; the resource is the
    // caller's to destroy.
    GpuAllocation* memoryFor(VkBuffer buffer, VkImage image, const GpuAllocationRequest& request,
                             bool optimal) {
        VkMemoryRequirements2 requirements =
            vkx::record<VkMemoryRequirements2>(VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2);
        VkMemoryDedicatedRequirements dedicated = vkx::record<VkMemoryDedicatedRequirements>(
            VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS);
        if (config.apiVersion >= VK_API_VERSION_1_1) {
            requirements.pNext = &dedicated;
            if (buffer != VK_NULL_HANDLE) {
                VkBufferMemoryRequirementsInfo2 query =
                    vkx::record<VkBufferMemoryRequirementsInfo2>(
                        VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2);
                query.buffer = buffer;
                dispatch->vkGetBufferMemoryRequirements2(device, &query, &requirements);
            } else {
                VkImageMemoryRequirementsInfo2 query = vkx::record<VkImageMemoryRequirementsInfo2>(
                    VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2);
                query.image = image;
                dispatch->vkGetImageMemoryRequirements2(device, &query, &requirements);
            }
        } else if (buffer != VK_NULL_HANDLE) {
            dispatch->vkGetBufferMemoryRequirements(device, buffer,
                                                    &requirements.memoryRequirements);
        } else {
            dispatch->vkGetImageMemoryRequirements(device, image, &requirements.memoryRequirements);
        }
        GpuAllocationRequest wanted = request;
        wanted.dedicated = request.dedicated || dedicated.prefersDedicatedAllocation ||
                           dedicated.requiresDedicatedAllocation;
        GpuAllocation* memory = allocate(requirements.memoryRequirements, wanted, optimal,
                                         wanted.dedicated ? buffer : VK_NULL_HANDLE,
                                         wanted.dedicated ? image : VK_NULL_HANDLE);
        const VkResult bound =
            buffer != VK_NULL_HANDLE
                ? dispatch->vkBindBufferMemory(device, buffer, memory->memory, memory->offset)
                : dispatch->vkBindImageMemory(device, image, memory->memory, memory->offset);
        if (bound != VK_SUCCESS) {
            free(memory);
            vk::resultCheck(static_cast<vk::Result>(bound),
                            buffer != VK_NULL_HANDLE ? "vkBindBufferMemory" : "vkBindImageMemory");
        }
        return memory;
    }

    void mappedRanges(const GpuAllocation* allocation, VkDeviceSize offset, VkDeviceSize size,
                      bool flush) const {
        if (allocation == nullptr || !nonCoherent(allocation->type) || abandoned) {
            return;
        }
        const VkDeviceSize memorySize =
            allocation->block ? allocation->block->size : allocation->size;
        const MappedRange range = nonCoherentRange(atomSize, memorySize, allocation->offset,
                                                   allocation->size, offset, size);
        if (range.size == 0) {
            return;
        }
        VkMappedMemoryRange vkRange =
            vkx::record<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
        vkRange.memory = allocation->memory;
        vkRange.offset = range.offset;
        vkRange.size = range.size;
        const VkResult result = flush
                                    ? dispatch->vkFlushMappedMemoryRanges(device, 1, &vkRange)
                                    : dispatch->vkInvalidateMappedMemoryRanges(device, 1, &vkRange);
        vk::resultCheck(static_cast<vk::Result>(result),
                        flush ? "vkFlushMappedMemoryRanges" : "vkInvalidateMappedMemoryRanges");
    }
};

GpuAllocator::GpuAllocator(const vk::raii::PhysicalDevice& gpu, const vk::raii::Device& device,
                           const GpuAllocatorConfig& config)
    : impl_(std::make_unique<Impl>()) {
    impl_->dispatch = device.getDispatcher();
    impl_->instanceDispatch = gpu.getDispatcher();
    impl_->device = static_cast<VkDevice>(*device);
    impl_->gpu = static_cast<VkPhysicalDevice>(*gpu);
    impl_->config = config;
    impl_->instanceDispatch->vkGetPhysicalDeviceMemoryProperties(impl_->gpu, &impl_->memory);
    VkPhysicalDeviceProperties properties{};
    impl_->instanceDispatch->vkGetPhysicalDeviceProperties(impl_->gpu, &properties);
    impl_->atomSize = std::max<VkDeviceSize>(properties.limits.nonCoherentAtomSize, 1);
    impl_->maxObjects = properties.limits.maxMemoryAllocationCount;
    if (config.maxMemoryObjects != 0) {
        impl_->maxObjects = std::min(impl_->maxObjects, config.maxMemoryObjects);
    }
}

GpuAllocator::~GpuAllocator() {
    if (impl_->abandoned) {
        return;
    }
    if (impl_->live != 0) {
        // Live allocations still point into these blocks; freeing them would let a late free
        // touch released memory.
        std::cerr << "[Vulkan] El asignador de la GPU se destruye con " << impl_->live
                  << " reservas vivas; su memoria queda sin liberar\n";
        return;
    }
    for (const std::unique_ptr<Block>& block : impl_->blocks) {
        impl_->dispatch->vkFreeMemory(impl_->device, block->memory, nullptr);
    }
}

GpuAllocation* GpuAllocator::allocate(const VkMemoryRequirements& requirements,
                                      const GpuAllocationRequest& request, bool optimalImage) {
    return impl_->allocate(requirements, request, optimalImage, VK_NULL_HANDLE, VK_NULL_HANDLE);
}

void GpuAllocator::free(GpuAllocation* allocation) {
    if (allocation != nullptr) {
        impl_->free(allocation);
    }
}

VkBuffer GpuAllocator::createBuffer(const VkBufferCreateInfo& info,
                                    const GpuAllocationRequest& request,
                                    GpuAllocation** allocation) {
    Impl& s = *impl_;
    VkBuffer buffer = VK_NULL_HANDLE;
    vk::resultCheck(
        static_cast<vk::Result>(s.dispatch->vkCreateBuffer(s.device, &info, nullptr, &buffer)),
        "vkCreateBuffer");
    try {
        *allocation = s.memoryFor(buffer, VK_NULL_HANDLE, request, false);
    } catch (...) {
        s.dispatch->vkDestroyBuffer(s.device, buffer, nullptr);
        throw;
    }
    return buffer;
}

void GpuAllocator::destroyBuffer(VkBuffer buffer, GpuAllocation* allocation) {
    if (buffer != VK_NULL_HANDLE && !impl_->abandoned) {
        impl_->dispatch->vkDestroyBuffer(impl_->device, buffer, nullptr);
    }
    free(allocation);
}

VkImage GpuAllocator::createImage(const VkImageCreateInfo& info,
                                  const GpuAllocationRequest& request, GpuAllocation** allocation) {
    Impl& s = *impl_;
    VkImage image = VK_NULL_HANDLE;
    vk::resultCheck(
        static_cast<vk::Result>(s.dispatch->vkCreateImage(s.device, &info, nullptr, &image)),
        "vkCreateImage");
    try {
        *allocation =
            s.memoryFor(VK_NULL_HANDLE, image, request, info.tiling == VK_IMAGE_TILING_OPTIMAL);
    } catch (...) {
        s.dispatch->vkDestroyImage(s.device, image, nullptr);
        throw;
    }
    return image;
}

void GpuAllocator::destroyImage(VkImage image, GpuAllocation* allocation) {
    if (image != VK_NULL_HANDLE && !impl_->abandoned) {
        impl_->dispatch->vkDestroyImage(impl_->device, image, nullptr);
    }
    free(allocation);
}

GpuAllocationInfo GpuAllocator::info(const GpuAllocation* allocation) const {
    GpuAllocationInfo result;
    if (allocation != nullptr) {
        result.memory = allocation->memory;
        result.offset = allocation->offset;
        result.size = allocation->size;
        result.memoryType = allocation->type;
        result.mapped = allocation->mapped;
        result.dedicated = allocation->block == nullptr;
    }
    return result;
}

void GpuAllocator::flush(const GpuAllocation* allocation, VkDeviceSize offset, VkDeviceSize size) {
    impl_->mappedRanges(allocation, offset, size, true);
}

void GpuAllocator::invalidate(const GpuAllocation* allocation, VkDeviceSize offset,
                              VkDeviceSize size) {
    impl_->mappedRanges(allocation, offset, size, false);
}

std::size_t GpuAllocator::liveAllocations() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->live;
}

std::uint32_t GpuAllocator::memoryObjects() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->objects;
}

std::vector<GpuHeapBudget> GpuAllocator::heapBudgets() const {
    const Impl& s = *impl_;
    std::vector<GpuHeapBudget> result(s.memory.memoryHeapCount);
    if (s.config.memoryBudget &&
        s.instanceDispatch->vkGetPhysicalDeviceMemoryProperties2 != nullptr) {
        VkPhysicalDeviceMemoryBudgetPropertiesEXT budget =
            vkx::record<VkPhysicalDeviceMemoryBudgetPropertiesEXT>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT);
        VkPhysicalDeviceMemoryProperties2 properties =
            vkx::record<VkPhysicalDeviceMemoryProperties2>(
                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2);
        properties.pNext = &budget;
        s.instanceDispatch->vkGetPhysicalDeviceMemoryProperties2(s.gpu, &properties);
        for (std::uint32_t i = 0; i < result.size(); ++i) {
            result[i] = {budget.heapUsage[i], budget.heapBudget[i]};
        }
        return result;
    }
    std::lock_guard lock(s.mutex);
    for (std::uint32_t i = 0; i < result.size(); ++i) {
        result[i] = {s.heapUsage[i], s.memory.memoryHeaps[i].size / 10 * 8};
    }
    return result;
}

void GpuAllocator::abandon() {
    std::lock_guard lock(impl_->mutex);
    impl_->abandoned = true;
}

} // namespace quorlan::gfx
