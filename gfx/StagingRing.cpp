// The staging ring: its buffer and memory, and allocation under one lock.
#include "gfx/StagingRing.h"

#include "gfx/GpuAllocator.h"
#include "gfx/VulkanDevice.h"

#include <stdexcept>

namespace quorlan::gfx {

StagingRing::StagingRing(const VulkanDevice& device, std::uint64_t size)
    : device_(device), capacity_(size), space_(size) {
    if (!device.device || !device.allocator) {
        throw std::runtime_error("No se pudo reservar el anillo de staging.");
    }
    const vk::raii::DeviceDispatcher& d = *device.device->getDispatcher();
    const VkDevice vkDevice = static_cast<VkDevice>(**device.device);
    VkBufferCreateInfo info = vkx::record<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    vk::resultCheck(static_cast<vk::Result>(d.vkCreateBuffer(vkDevice, &info, nullptr, &buffer_)),
                    "vkCreateBuffer");
    VkMemoryRequirements requirements{};
    d.vkGetBufferMemoryRequirements(vkDevice, buffer_, &requirements);
    GpuAllocationRequest request;
    request.required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    request.dedicated = true;
    try {
        allocation_ = device.allocator->allocate(requirements, request, false);
    } catch (const std::exception&) {
        d.vkDestroyBuffer(vkDevice, buffer_, nullptr);
        throw std::runtime_error("No se pudo reservar el anillo de staging.");
    }
    const GpuAllocationInfo memory = device.allocator->info(allocation_);
    if (d.vkBindBufferMemory(vkDevice, buffer_, memory.memory, memory.offset) != VK_SUCCESS) {
        d.vkDestroyBuffer(vkDevice, buffer_, nullptr);
        device.allocator->free(allocation_);
        throw std::runtime_error("No se pudo enlazar el anillo de staging.");
    }
    mapped_ = memory.mapped;
    charge_.set(GpuMemoryKind::CpuVisible, memory.size);
    device.setDebugName(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(buffer_),
                        "Anillo de staging");
}

StagingRing::~StagingRing() {
    if (device_.device) {
        device_.device->getDispatcher()->vkDestroyBuffer(static_cast<VkDevice>(**device_.device),
                                                         buffer_, nullptr);
    }
    if (device_.allocator) {
        device_.allocator->free(allocation_);
    }
}

bool StagingRing::allocate(std::uint64_t size, std::uint64_t alignment, StagingAllocation& out) {
    if (size == 0 || size > capacity_ || mapped_ == nullptr) {
        return false;
    }
    detail::RingSpace::Range range;
    {
        std::lock_guard lock(mutex_);
        if (!space_.allocate(size, alignment, range)) {
            return false;
        }
    }
    out.buffer = buffer_;
    out.offset = range.offset;
    out.pointer = static_cast<char*>(mapped_) + range.offset;
    out.id = range.id;
    return true;
}

void StagingRing::release(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    space_.release(id);
}

void StagingRing::flush(const StagingAllocation& slice, std::uint64_t size) {
    device_.allocator->flush(allocation_, slice.offset, size);
}

} // namespace quorlan::gfx
