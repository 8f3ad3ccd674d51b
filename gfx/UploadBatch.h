// One upload: copies from staging memory into device-local buffers and images, their hand-over
// from the transfer queue family to the graphics family, and the graphics work that must follow
// (layout changes, mip blits). The batch owns what that work reads until it has finished: its
// staging ranges, temporary staging buffers and any object handed to it. Its UploadFence is what
// the users of the results poll or wait on.
#pragma once

#include "gfx/VulkanFwd.h"

#include <vulkan/vulkan_core.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace quorlan::gfx {

class GpuTicket;
class VulkanBuffer;
class VulkanDevice;

// Completion of one batch and of the batches its users also depend on (one level deep).
class UploadFence {
public:
    // The batch was submitted (with its ticket) or given up (no ticket: complete at once). A
    // second call replaces the ticket and the dependencies.
    void signal(std::shared_ptr<GpuTicket> ticket,
                std::vector<std::shared_ptr<UploadFence>> dependencies);
    // This fence and its direct dependencies; never blocks.
    bool isReady() const;
    // Blocks until this fence is complete, then waits for each direct dependency.
    void wait() const;
    bool isSelfReady() const;
    void waitSelf() const;

private:
    mutable std::mutex mutex_; // guards everything below
    mutable std::condition_variable condition_;
    bool signalled_ = false;
    mutable bool completed_ = false;
    mutable std::shared_ptr<GpuTicket> ticket_; // dropped once completion was seen
    std::vector<std::shared_ptr<UploadFence>> dependencies_;
};

// Where `stage` put the bytes.
struct StagingSlice {
    VkBuffer buffer = nullptr;
    std::uint64_t offset = 0;
};

// The two halves of a queue-family ownership transfer: the release recorded on the transfer
// queue after the copies, the acquire on the graphics queue.
struct BufferHandOver {
    VkBufferMemoryBarrier2 release;
    VkBufferMemoryBarrier2 acquire;
};
BufferHandOver bufferHandOver(VkBuffer buffer, std::uint32_t transferFamily,
                              std::uint32_t graphicsFamily);
struct ImageHandOver {
    VkImageMemoryBarrier2 release;
    VkImageMemoryBarrier2 acquire;
};
// `barrier` is written as for one queue; both halves keep its layouts and range.
ImageHandOver imageHandOver(const VkImageMemoryBarrier2& barrier, std::uint32_t transferFamily,
                            std::uint32_t graphicsFamily);

class UploadBatch : public std::enable_shared_from_this<UploadBatch> {
public:
    // Batches submitted without waiting are made with std::make_shared; one-off uploads live on
    // the stack and wait.
    explicit UploadBatch(const VulkanDevice& device);
    // An unsubmitted batch that recorded something is submitted and waited for; never throws.
    ~UploadBatch();
    UploadBatch(const UploadBatch&) = delete;
    UploadBatch& operator=(const UploadBatch&) = delete;

    // The command buffer for copies (on the transfer family when the device has one).
    vk::raii::CommandBuffer& transferCommands();
    // The command buffer for graphics-queue work; the copy buffer itself without a transfer
    // queue.
    vk::raii::CommandBuffer& graphicsCommands();
    // Copies the bytes into staging memory (the ring, or a temporary buffer when it has no room).
    StagingSlice stage(const void* data, std::uint64_t size, std::uint64_t alignment);
    // Ownership transfer of a whole buffer written by copies; nothing without a transfer queue.
    void handOverBuffer(VkBuffer buffer);
    // The barrier that ends an image's upload: split into release and acquire with a transfer
    // queue, recorded as it is without.
    void handOverImage(const VkImageMemoryBarrier2& barrier);
    // Keeps an object alive until the batch is destroyed; null is ignored.
    void keepAlive(std::shared_ptr<const void> object);
    // A fence users of this batch must also wait for; null, the own fence and repeats ignored.
    void dependOn(std::shared_ptr<UploadFence> fence);
    // Submits (once) and returns the fence: without waiting for a shared batch, which then lives
    // in the device's in-flight list; waiting for one that is not shared.
    std::shared_ptr<UploadFence> fence();
    void submitAndWait();

    bool hasTransferQueue() const { return hasTransferQueue_; }

private:
    void submit(std::shared_ptr<const void> keepAlive);
    void checkNotSubmitted() const;

    const VulkanDevice* device_;
    bool hasTransferQueue_;
    bool recorded_ = false;
    bool submitted_ = false;
    std::unique_ptr<vk::raii::CommandPool> firstPool_;
    std::unique_ptr<vk::raii::CommandPool> graphicsPool_;
    std::unique_ptr<vk::raii::CommandBuffers> firstCommandBuffer_;
    std::unique_ptr<vk::raii::CommandBuffers> graphicsCommandBuffer_;
    bool graphicsUsed_ = false;
    std::vector<std::uint64_t> ringSlices_;
    std::vector<std::shared_ptr<VulkanBuffer>> temporaryBuffers_;
    std::vector<std::shared_ptr<const void>> kept_;
    std::vector<std::shared_ptr<UploadFence>> dependencies_;
    std::shared_ptr<UploadFence> ownFence_;
};

} // namespace quorlan::gfx
