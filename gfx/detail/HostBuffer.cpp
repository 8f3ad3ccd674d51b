// Temporary staging buffers.
#include "gfx/detail/HostBuffer.h"

#include "gfx/GpuAllocator.h"
#include "gfx/GpuWatchdog.h"
#include "gfx/VulkanDevice.h"

#include <cstring>
#include <stdexcept>

namespace quorlan::gfx::detail {

HostBuffer::HostBuffer(const VulkanDevice& device, std::uint64_t size)
    : device_(device), size_(size) {
    if (size == 0) {
        throw std::runtime_error("No se puede crear un buffer de tamano 0.");
    }
    if (!device.allocator) {
        throw std::runtime_error("No hay memoria de la GPU para un buffer (sin asignador).");
    }
    VkBufferCreateInfo info = vkx::record<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    GpuAllocationRequest request;
    request.required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    try {
        buffer_ = device.allocator->createBuffer(info, request, &allocation_);
    } catch (const vk::SystemError& e) {
        throw std::runtime_error("No hay memoria de la GPU para un buffer (" +
                                 resultName(static_cast<VkResult>(e.code().value())) + ").");
    }
    const GpuAllocationInfo memory = device.allocator->info(allocation_);
    mapped_ = memory.mapped;
    charge_.set(GpuMemoryKind::CpuVisible, memory.size);
}

HostBuffer::~HostBuffer() {
    if (device_.allocator) {
        device_.allocator->destroyBuffer(buffer_, allocation_);
    }
}

void HostBuffer::write(const void* data, std::uint64_t size, std::uint64_t offset) {
    if (offset > size_ || size > size_ - offset) {
        throw std::runtime_error("write() fuera de los limites del buffer.");
    }
    std::memcpy(static_cast<char*>(mapped_) + offset, data, size);
}

} // namespace quorlan::gfx::detail
