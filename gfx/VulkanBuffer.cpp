// GPU buffers and their uploads.
#include "gfx/VulkanBuffer.h"

#include "gfx/GpuAllocator.h"
#include "gfx/UploadBatch.h"
#include "gfx/VulkanDevice.h"
#include "gfx/detail/GpuMemoryErrors.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace quorlan::gfx {

VkMemoryPropertyFlags preferredBufferMemory(std::uint64_t size, VkBufferUsageFlags usage,
                                            VkMemoryPropertyFlags memoryFlags) {
    constexpr VkBufferUsageFlags kShaderRead =
        VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
        VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
        VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    constexpr VkBufferUsageFlags kCopies =
        VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    constexpr std::uint64_t kLargestPreferred = 32ull << 20;
    const bool hostWritten = (memoryFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0 &&
                             (memoryFlags & VK_MEMORY_PROPERTY_HOST_CACHED_BIT) == 0;
    if (hostWritten && (usage & kShaderRead) != 0 && (usage & kCopies) == 0 &&
        size <= kLargestPreferred) {
        return VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    }
    return 0;
}

VulkanBuffer::VulkanBuffer(VulkanBuffer&& other) noexcept
    : charge_(std::move(other.charge_)),
      device_(std::exchange(other.device_, nullptr)),
      allocation_(std::exchange(other.allocation_, nullptr)),
      buffer_(std::exchange(other.buffer_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, nullptr)) {}

VulkanBuffer& VulkanBuffer::operator=(VulkanBuffer&& other) noexcept {
    if (this != &other) {
        destroy();
        charge_ = std::move(other.charge_);
        device_ = std::exchange(other.device_, nullptr);
        allocation_ = std::exchange(other.allocation_, nullptr);
        buffer_ = std::exchange(other.buffer_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, nullptr);
    }
    return *this;
}

void VulkanBuffer::create(const VulkanDevice& device, std::uint64_t size, VkBufferUsageFlags usage,
                          VkMemoryPropertyFlags memoryFlags, const char* debugName) {
    if (size == 0) {
        throw std::runtime_error("No se puede crear un buffer de tamano 0.");
    }
    destroy();
    if (!device.allocator) {
        throw std::runtime_error("No hay memoria de la GPU para un buffer (sin asignador).");
    }
    VkBufferCreateInfo info = vkx::record<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    GpuAllocationRequest request;
    request.required = memoryFlags;
    request.preferred = preferredBufferMemory(size, usage, memoryFlags);
    GpuAllocation* allocation = nullptr;
    VkBuffer buffer = nullptr;
    try {
        buffer = device.allocator->createBuffer(info, request, &allocation);
    } catch (const vk::SystemError& e) {
        detail::rethrowMemoryFailure(e, "un buffer");
    }
    const GpuAllocationInfo memory = device.allocator->info(allocation);
    const bool hostVisible = (memoryFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
    device_ = &device;
    allocation_ = allocation;
    buffer_ = buffer;
    charge_.set(hostVisible ? GpuMemoryKind::CpuVisible : GpuMemoryKind::Buffers, memory.size);
    size_ = size;
    mapped_ = hostVisible ? memory.mapped : nullptr;
    if (debugName != nullptr) {
        device.setDebugName(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(buffer),
                            debugName);
    }
}

void VulkanBuffer::write(const void* data, std::uint64_t size, std::uint64_t offset) {
    if (mapped_ == nullptr) {
        throw std::runtime_error("write() sobre un buffer que no es visible desde la CPU.");
    }
    if (offset > size_ || size > size_ - offset) {
        throw std::runtime_error("write() fuera de los limites del buffer.");
    }
    if (size == 0) {
        return;
    }
    std::memcpy(static_cast<char*>(mapped_) + offset, data, size);
    device_->allocator->flush(allocation_, offset, size);
}

void VulkanBuffer::invalidate(std::uint64_t offset, std::uint64_t size) const {
    if (mapped_ != nullptr && size != 0) {
        device_->allocator->invalidate(allocation_, offset, size);
    }
}

void VulkanBuffer::destroy() {
    if (device_ != nullptr && device_->allocator) {
        device_->allocator->destroyBuffer(buffer_, allocation_);
    }
    buffer_ = nullptr;
    mapped_ = nullptr;
    device_ = nullptr;
    allocation_ = nullptr;
    charge_.reset();
    size_ = 0;
}

std::shared_ptr<VulkanBuffer> createBufferWithData(VulkanDevice& device, const void* data,
                                                   std::uint64_t size, VkBufferUsageFlags usage,
                                                   UploadBatch& batch) {
    auto buffer = std::make_shared<VulkanBuffer>();
    buffer->create(device, size, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                   VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    const StagingSlice staged = batch.stage(data, size, 16);
    const VkBufferCopy region{staged.offset, 0, size};
    const vk::raii::CommandBuffer& cmd = batch.transferCommands();
    cmd.getDispatcher()->vkCmdCopyBuffer(static_cast<VkCommandBuffer>(*cmd), staged.buffer,
                                         buffer->buffer(), 1, &region);
    batch.handOverBuffer(buffer->buffer());
    batch.keepAlive(buffer);
    return buffer;
}

VulkanBuffer createBufferWithData(VulkanDevice& device, const void* data, std::uint64_t size,
                                  VkBufferUsageFlags usage) {
    UploadBatch batch(device);
    std::shared_ptr<VulkanBuffer> buffer = createBufferWithData(device, data, size, usage, batch);
    batch.submitAndWait();
    return std::move(*buffer);
}

} // namespace quorlan::gfx
