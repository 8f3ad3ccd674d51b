// Upload batches and their fences.
#include "gfx/UploadBatch.h"

#include "gfx/Compat.h"
#include "gfx/GpuTicket.h"
#include "gfx/StagingRing.h"
#include "gfx/VulkanBuffer.h"
#include "gfx/VulkanDevice.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace quorlan::gfx {

namespace {

constexpr std::uint32_t kNoFamily = 0xFFFFFFFFu;

// A fresh transient pool and one begun primary command buffer for a queue family.
void openCommands(const VulkanDevice& device, std::uint32_t family,
                  std::unique_ptr<vk::raii::CommandPool>& pool,
                  std::unique_ptr<vk::raii::CommandBuffers>& buffers) {
    pool = std::make_unique<vk::raii::CommandPool>(
        *device.device,
        vk::CommandPoolCreateInfo(vk::CommandPoolCreateFlagBits::eTransient, family));
    buffers = std::make_unique<vk::raii::CommandBuffers>(
        *device.device, vk::CommandBufferAllocateInfo(**pool, vk::CommandBufferLevel::ePrimary, 1));
    buffers->front().begin(
        vk::CommandBufferBeginInfo(vk::CommandBufferUsageFlagBits::eOneTimeSubmit));
}

void recordBarrier(const vk::raii::CommandBuffer& cmd, const VkBufferMemoryBarrier2* buffer,
                   const VkImageMemoryBarrier2* image) {
    VkDependencyInfo info = vkx::record<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    if (buffer != nullptr) {
        info.bufferMemoryBarrierCount = 1;
        info.pBufferMemoryBarriers = buffer;
    }
    if (image != nullptr) {
        info.imageMemoryBarrierCount = 1;
        info.pImageMemoryBarriers = image;
    }
    compat::pipelineBarrier2(cmd, info);
}

} // namespace

BufferHandOver bufferHandOver(VkBuffer buffer, std::uint32_t transferFamily,
                              std::uint32_t graphicsFamily) {
    VkBufferMemoryBarrier2 release =
        vkx::record<VkBufferMemoryBarrier2>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2);
    release.srcStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    release.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    release.srcQueueFamilyIndex = transferFamily;
    release.dstQueueFamilyIndex = graphicsFamily;
    release.buffer = buffer;
    release.offset = 0;
    release.size = VK_WHOLE_SIZE;
    VkBufferMemoryBarrier2 acquire = release;
    acquire.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
    acquire.srcAccessMask = VK_ACCESS_2_NONE;
    acquire.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    acquire.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT;
    return {release, acquire};
}

ImageHandOver imageHandOver(const VkImageMemoryBarrier2& barrier, std::uint32_t transferFamily,
                            std::uint32_t graphicsFamily) {
    VkImageMemoryBarrier2 release = barrier;
    release.dstStageMask = VK_PIPELINE_STAGE_2_NONE;
    release.dstAccessMask = VK_ACCESS_2_NONE;
    release.srcQueueFamilyIndex = transferFamily;
    release.dstQueueFamilyIndex = graphicsFamily;
    VkImageMemoryBarrier2 acquire = barrier;
    acquire.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
    acquire.srcAccessMask = VK_ACCESS_2_NONE;
    acquire.srcQueueFamilyIndex = transferFamily;
    acquire.dstQueueFamilyIndex = graphicsFamily;
    return {release, acquire};
}

void UploadFence::signal(std::shared_ptr<GpuTicket> ticket,
                         std::vector<std::shared_ptr<UploadFence>> dependencies) {
    {
        std::lock_guard lock(mutex_);
        ticket_ = std::move(ticket);
        dependencies_ = std::move(dependencies);
        signalled_ = true;
        if (!ticket_) {
            completed_ = true;
        }
    }
    condition_.notify_all();
}

bool UploadFence::isSelfReady() const {
    std::shared_ptr<GpuTicket> ticket;
    {
        std::lock_guard lock(mutex_);
        if (completed_) {
            return true;
        }
        if (!signalled_) {
            return false;
        }
        ticket = ticket_;
    }
    if (ticket && !ticket->isReady()) {
        return false;
    }
    std::lock_guard lock(mutex_);
    completed_ = true;
    ticket_.reset();
    return true;
}

void UploadFence::waitSelf() const {
    std::shared_ptr<GpuTicket> ticket;
    {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [this] { return signalled_; });
        if (completed_) {
            return;
        }
        ticket = ticket_;
    }
    if (ticket) {
        ticket->wait();
    }
    std::lock_guard lock(mutex_);
    completed_ = true;
    ticket_.reset();
}

bool UploadFence::isReady() const {
    if (!isSelfReady()) {
        return false;
    }
    std::vector<std::shared_ptr<UploadFence>> dependencies;
    {
        std::lock_guard lock(mutex_);
        dependencies = dependencies_;
    }
    return std::all_of(
        dependencies.begin(), dependencies.end(),
        [](const std::shared_ptr<UploadFence>& f) { return !f || f->isSelfReady(); });
}

void UploadFence::wait() const {
    waitSelf();
    std::vector<std::shared_ptr<UploadFence>> dependencies;
    {
        std::lock_guard lock(mutex_);
        dependencies = dependencies_;
    }
    for (const std::shared_ptr<UploadFence>& f : dependencies) {
        if (f) {
            f->waitSelf();
        }
    }
}

UploadBatch::UploadBatch(const VulkanDevice& device)
    : device_(&device), hasTransferQueue_(device.transferFamily != kNoFamily),
      ownFence_(std::make_shared<UploadFence>()) {}

UploadBatch::~UploadBatch() {
    if (recorded_ && !submitted_) {
        try {
            submit(nullptr);
            ownFence_->wait();
        } catch (const std::exception& e) {
            std::cerr << "[Vulkan] No se pudo enviar un lote de subida: " << e.what() << "\n";
            std::cerr.flush();
            ownFence_->signal(nullptr, {});
        } catch (...) {
            ownFence_->signal(nullptr, {});
        }
    } else if (!submitted_) {
        ownFence_->signal(nullptr, {});
    }
    if (const std::shared_ptr<StagingRing> ring = device_->stagingRing) {
        for (std::uint64_t id : ringSlices_) {
            ring->release(id);
        }
    }
}

void UploadBatch::checkNotSubmitted() const {
    if (submitted_) {
        throw std::runtime_error("UploadBatch: grabar despues de enviar.");
    }
}

vk::raii::CommandBuffer& UploadBatch::transferCommands() {
    checkNotSubmitted();
    if (!firstCommandBuffer_) {
        openCommands(*device_,
                     hasTransferQueue_ ? device_->transferFamily : device_->graphicsFamily,
                     firstPool_, firstCommandBuffer_);
    }
    recorded_ = true;
    return firstCommandBuffer_->front();
}

vk::raii::CommandBuffer& UploadBatch::graphicsCommands() {
    if (!hasTransferQueue_) {
        return transferCommands();
    }
    checkNotSubmitted();
    if (!graphicsCommandBuffer_) {
        openCommands(*device_, device_->graphicsFamily, graphicsPool_, graphicsCommandBuffer_);
    }
    graphicsUsed_ = true;
    recorded_ = true;
    return graphicsCommandBuffer_->front();
}

StagingSlice UploadBatch::stage(const void* data, std::uint64_t size, std::uint64_t alignment) {
    if (const std::shared_ptr<StagingRing> ring = device_->stagingRing) {
        StagingAllocation slice;
        if (ring->allocate(size, std::max<std::uint64_t>(alignment, 4), slice)) {
            ringSlices_.push_back(slice.id);
            std::memcpy(slice.pointer, data, size);
            ring->flush(slice, size);
            return {slice.buffer, slice.offset};
        }
    }
    auto temporary = std::make_shared<VulkanBuffer>();
    temporary->create(*device_, size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    temporary->write(data, size, 0);
    temporaryBuffers_.push_back(temporary);
    return {temporary->buffer(), 0};
}

void UploadBatch::handOverBuffer(VkBuffer buffer) {
    if (!hasTransferQueue_) {
        return;
    }
    checkNotSubmitted();
    const BufferHandOver halves =
        bufferHandOver(buffer, device_->transferFamily, device_->graphicsFamily);
    recordBarrier(transferCommands(), &halves.release, nullptr);
    recordBarrier(graphicsCommands(), &halves.acquire, nullptr);
}

void UploadBatch::handOverImage(const VkImageMemoryBarrier2& barrier) {
    checkNotSubmitted();
    if (!hasTransferQueue_) {
        recordBarrier(transferCommands(), nullptr, &barrier);
        return;
    }
    const ImageHandOver halves =
        imageHandOver(barrier, device_->transferFamily, device_->graphicsFamily);
    recordBarrier(transferCommands(), nullptr, &halves.release);
    recordBarrier(graphicsCommands(), nullptr, &halves.acquire);
}

void UploadBatch::keepAlive(std::shared_ptr<const void> object) {
    if (object) {
        kept_.push_back(std::move(object));
    }
}

void UploadBatch::dependOn(std::shared_ptr<UploadFence> fence) {
    if (!fence || fence == ownFence_ ||
        std::find(dependencies_.begin(), dependencies_.end(), fence) != dependencies_.end()) {
        return;
    }
    dependencies_.push_back(std::move(fence));
}

void UploadBatch::submit(std::shared_ptr<const void> keepAlive) {
    if (submitted_) {
        return;
    }
    submitted_ = true;
    if (!recorded_) {
        ownFence_->signal(nullptr, std::move(dependencies_));
        return;
    }
    try {
        VkCommandBuffer first = nullptr;
        VkCommandBuffer graphics = nullptr;
        if (firstCommandBuffer_) {
            firstCommandBuffer_->front().end();
            first = static_cast<VkCommandBuffer>(*firstCommandBuffer_->front());
        }
        if (graphicsCommandBuffer_) {
            graphicsCommandBuffer_->front().end();
            if (graphicsUsed_) {
                graphics = static_cast<VkCommandBuffer>(*graphicsCommandBuffer_->front());
            }
        }
        std::shared_ptr<GpuTicket> ticket =
            hasTransferQueue_ ? device_->submitUpload(first, graphics, std::move(keepAlive))
                              : device_->submitUpload(nullptr, first, std::move(keepAlive));
        ownFence_->signal(std::move(ticket), std::move(dependencies_));
    } catch (...) {
        // No waiter may block for ever on a batch that never reached the GPU.
        ownFence_->signal(nullptr, {});
        throw;
    }
}

std::shared_ptr<UploadFence> UploadBatch::fence() {
    if (std::shared_ptr<UploadBatch> self = weak_from_this().lock()) {
        submit(self);
        return ownFence_;
    }
    submit(nullptr);
    ownFence_->wait();
    return ownFence_;
}

void UploadBatch::submitAndWait() {
    submit(nullptr);
    ownFence_->wait();
}

} // namespace quorlan::gfx
