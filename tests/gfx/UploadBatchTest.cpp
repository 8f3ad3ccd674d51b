#include "GpuTestSupport.h"

#include "gfx/Compat.h"
#include "gfx/GpuMemoryCharge.h"
#include "gfx/GpuTicket.h"
#include "gfx/StagingRing.h"
#include "gfx/UploadBatch.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace quorlan::gfx {
namespace {

using test::HostEvent;
using test::TestBuffer;

TEST(UploadHandOver, ReleaseOnTheTransferFamilyAcquireOnTheGraphicsFamily) {
    const VkBuffer buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x1234});
    const BufferHandOver b = bufferHandOver(buffer, 2, 0);
    EXPECT_EQ(b.release.srcStageMask, VK_PIPELINE_STAGE_2_TRANSFER_BIT);
    EXPECT_EQ(b.release.srcAccessMask, VK_ACCESS_2_TRANSFER_WRITE_BIT);
    EXPECT_EQ(b.release.dstStageMask, VK_PIPELINE_STAGE_2_NONE);
    EXPECT_EQ(b.release.dstAccessMask, VK_ACCESS_2_NONE);
    EXPECT_EQ(b.acquire.srcStageMask, VK_PIPELINE_STAGE_2_NONE);
    EXPECT_EQ(b.acquire.dstStageMask, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);
    EXPECT_EQ(b.acquire.dstAccessMask, VK_ACCESS_2_MEMORY_READ_BIT);
    for (const VkBufferMemoryBarrier2& half : {b.release, b.acquire}) {
        EXPECT_EQ(half.srcQueueFamilyIndex, 2u);
        EXPECT_EQ(half.dstQueueFamilyIndex, 0u);
        EXPECT_EQ(half.buffer, buffer);
        EXPECT_EQ(half.offset, 0u);
        EXPECT_EQ(half.size, VK_WHOLE_SIZE);
    }

    VkImageMemoryBarrier2 upload{};
    upload.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    upload.srcStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    upload.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    upload.dstStageMask = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
    upload.dstAccessMask = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
    upload.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    upload.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    upload.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    upload.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    upload.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 5, 0, 1};
    const ImageHandOver i = imageHandOver(upload, 2, 0);
    EXPECT_EQ(i.release.srcStageMask, upload.srcStageMask);
    EXPECT_EQ(i.release.srcAccessMask, upload.srcAccessMask);
    EXPECT_EQ(i.release.dstStageMask, VK_PIPELINE_STAGE_2_NONE);
    EXPECT_EQ(i.release.dstAccessMask, VK_ACCESS_2_NONE);
    EXPECT_EQ(i.acquire.srcStageMask, VK_PIPELINE_STAGE_2_NONE);
    EXPECT_EQ(i.acquire.srcAccessMask, VK_ACCESS_2_NONE);
    EXPECT_EQ(i.acquire.dstStageMask, upload.dstStageMask);
    EXPECT_EQ(i.acquire.dstAccessMask, upload.dstAccessMask);
    for (const VkImageMemoryBarrier2& half : {i.release, i.acquire}) {
        EXPECT_EQ(half.oldLayout, upload.oldLayout);
        EXPECT_EQ(half.newLayout, upload.newLayout);
        EXPECT_EQ(half.srcQueueFamilyIndex, 2u);
        EXPECT_EQ(half.dstQueueFamilyIndex, 0u);
        EXPECT_EQ(half.subresourceRange.levelCount, 5u);
    }
}

TEST(UploadFence, ReadinessReachesOneLevelOfDependencies) {
    auto deep = std::make_shared<UploadFence>(); // never signalled
    auto middle = std::make_shared<UploadFence>();
    auto top = std::make_shared<UploadFence>();
    EXPECT_FALSE(top->isReady());
    middle->signal(nullptr, {deep});
    EXPECT_TRUE(middle->isSelfReady());
    EXPECT_FALSE(middle->isReady()); // its own dependency is not signalled
    top->signal(nullptr, {middle, nullptr});
    EXPECT_TRUE(top->isReady()); // does not look at `deep`
    top->wait();
}

TEST(UploadFence, EveryWaiterWakesAtTheSignal) {
    auto fence = std::make_shared<UploadFence>();
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            fence->wait();
            woken.fetch_add(1);
        });
    }
    fence->signal(nullptr, {});
    for (std::thread& t : waiters) {
        t.join();
    }
    EXPECT_EQ(woken.load(), 2);
    EXPECT_TRUE(fence->isReady());
}

class UploadBatchTest : public test::GpuTest {
protected:
    test::HeadlessGpu gpu;
    VulkanDevice& device = gpu.device;
};

TEST_F(UploadBatchTest, EmptyBatchesCompleteAtOnce) {
    std::shared_ptr<UploadFence> left;
    {
        UploadBatch batch(device);
        left = batch.fence();
    }
    EXPECT_TRUE(left->isReady());

    auto pending = std::make_shared<UploadFence>();
    auto shared = std::make_shared<UploadBatch>(device);
    shared->dependOn(pending);
    const std::shared_ptr<UploadFence> fence = shared->fence();
    EXPECT_FALSE(fence->isReady()); // only its dependency holds it back
    pending->signal(nullptr, {});
    EXPECT_TRUE(fence->isReady());

    std::shared_ptr<UploadFence> dropped;
    {
        auto neverUsed = std::make_shared<UploadBatch>(device);
        dropped = neverUsed->fence();
    }
    EXPECT_TRUE(dropped->isReady());
}

TEST_F(UploadBatchTest, OneQueueSharesItsCommandBufferAndRefusesLateRecording) {
    auto batch = std::make_shared<UploadBatch>(device);
    EXPECT_FALSE(batch->hasTransferQueue());
    EXPECT_EQ(&batch->transferCommands(), &batch->graphicsCommands());
    const std::shared_ptr<UploadFence> fence = batch->fence();
    fence->wait();
    for (const auto& record : std::vector<std::function<void()>>{
             [&] { batch->transferCommands(); }, [&] { batch->graphicsCommands(); },
             [&] { batch->handOverImage(VkImageMemoryBarrier2{}); }}) {
        try {
            record();
            ADD_FAILURE() << "recording after submission accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "UploadBatch: grabar despues de enviar.");
        }
    }
    batch->handOverBuffer(nullptr); // nothing to record without a transfer queue
    batch->keepAlive(std::make_shared<int>(1));
    auto late = std::make_shared<UploadFence>();
    batch->dependOn(late); // accepted, but it no longer reaches the fence
    EXPECT_TRUE(fence->isReady());
}

TEST_F(UploadBatchTest, StagingTooLargeForTheRingUsesATemporaryBuffer) {
    const std::uint64_t capacity = device.stagingRing->capacity();
    std::vector<unsigned char> bytes(capacity + 100, 0x3C);
    TestBuffer target(device, bytes.size(), VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    const std::uint64_t visible = gpuMemoryBytes(GpuMemoryKind::CpuVisible);
    {
        UploadBatch batch(device);
        const StagingSlice small = batch.stage(bytes.data(), 10, 64);
        EXPECT_EQ(small.buffer, device.stagingRing->buffer());
        EXPECT_EQ(small.offset % 64, 0u);
        const StagingSlice slice = batch.stage(bytes.data(), bytes.size(), 16);
        EXPECT_NE(slice.buffer, device.stagingRing->buffer());
        EXPECT_EQ(slice.offset, 0u);
        EXPECT_GT(gpuMemoryBytes(GpuMemoryKind::CpuVisible), visible);
        batch.transferCommands().copyBuffer(slice.buffer, target.buffer,
                                            vk::BufferCopy(slice.offset, 0, bytes.size()));
        // Destroyed unsubmitted: the destructor submits and waits.
    }
    EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::CpuVisible), visible);
    EXPECT_EQ(target.mapped[0], 0x3C);
    EXPECT_EQ(target.mapped[bytes.size() - 1], 0x3C);
}

// Uploads of many buffers in flight at once: while a gate holds the queue back nothing has been
// copied yet, so the ring must never hand out space a waiting copy still reads; it wraps as the
// batches are collected and falls back to temporary buffers while it is full.
TEST_F(UploadBatchTest, AThousandBuffersReadBackEqual) {
    constexpr int kBuffers = 1000;
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> sizeKind(0, 99);
    std::vector<std::unique_ptr<TestBuffer>> targets;
    std::vector<std::vector<unsigned char>> contents;
    std::vector<std::shared_ptr<UploadFence>> fences;
    std::uint64_t total = 0;
    {
        HostEvent gate(device);
        device.submitBatched([&](const vk::raii::CommandBuffer& cmd) { gate.wait(cmd); }, {});
        for (int i = 0; i < kBuffers; ++i) {
            const int kind = sizeKind(random);
            const std::uint64_t size = kind < 60   ? 1 + random() % 4096
                                       : kind < 95 ? 4096 + random() % (256 << 10)
                                                   : (256 << 10) + random() % (2 << 20);
            std::vector<unsigned char> bytes(size);
            for (unsigned char& b : bytes) {
                b = static_cast<unsigned char>(random());
            }
            targets.push_back(std::make_unique<TestBuffer>(
                device, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT));
            auto batch = std::make_shared<UploadBatch>(device);
            const StagingSlice slice = batch->stage(bytes.data(), size, 16);
            batch->transferCommands().copyBuffer(slice.buffer, targets.back()->buffer,
                                                 vk::BufferCopy(slice.offset, 0, size));
            batch->handOverBuffer(targets.back()->buffer);
            fences.push_back(batch->fence());
            contents.push_back(std::move(bytes));
            total += size;
            if (i == kBuffers / 2) {
                EXPECT_FALSE(fences.front()->isReady()); // held back by the gate
                gate.set();
            }
            if (i > kBuffers / 2 && i % 50 == 0) {
                device.collectRetired(); // batches that finished give their space back
            }
        }
        for (const auto& fence : fences) {
            fence->wait();
        }
    }
    device.collectRetired();
    EXPECT_GT(total, 4 * device.stagingRing->capacity()); // the ring went round several times
    for (int i = 0; i < kBuffers; ++i) {
        ASSERT_EQ(0, std::memcmp(targets[i]->mapped, contents[i].data(), contents[i].size()))
            << "buffer " << i << " of " << contents[i].size() << " bytes";
    }
    std::lock_guard lock(device.inFlightMutex);
    EXPECT_TRUE(device.inFlight.empty());
}

TEST_F(UploadBatchTest, BatchesRecordedOnSeveralThreadsShareTheRing) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 40;
    std::vector<std::unique_ptr<TestBuffer>> targets;
    for (int i = 0; i < kThreads * kPerThread; ++i) {
        targets.push_back(std::make_unique<TestBuffer>(
            device, 4096, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const int index = t * kPerThread + i;
                std::vector<unsigned char> bytes(4096, static_cast<unsigned char>(index));
                auto batch = std::make_shared<UploadBatch>(device);
                const StagingSlice slice = batch->stage(bytes.data(), bytes.size(), 4);
                batch->transferCommands().copyBuffer(slice.buffer, targets[index]->buffer,
                                                     vk::BufferCopy(slice.offset, 0, 4096));
                batch->fence()->wait();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    device.collectRetired();
    for (int i = 0; i < kThreads * kPerThread; ++i) {
        EXPECT_EQ(targets[i]->mapped[0], static_cast<unsigned char>(i));
        EXPECT_EQ(targets[i]->mapped[4095], static_cast<unsigned char>(i));
    }
}


TEST(CompatBarrier, MasksWithoutSynchronization2) {
    struct Case {
        const char* name;
        std::uint64_t stages;
        bool source;
        bool tessellation;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"transfer stays", VK_PIPELINE_STAGE_2_TRANSFER_BIT, true, false,
         VK_PIPELINE_STAGE_TRANSFER_BIT},
        {"copy becomes transfer", VK_PIPELINE_STAGE_2_COPY_BIT, true, false,
         VK_PIPELINE_STAGE_TRANSFER_BIT},
        {"vertex attribute input", VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT, false, false,
         VK_PIPELINE_STAGE_VERTEX_INPUT_BIT},
        {"pre-rasterization without tessellation",
         VK_PIPELINE_STAGE_2_PRE_RASTERIZATION_SHADERS_BIT, false, false,
         VK_PIPELINE_STAGE_VERTEX_SHADER_BIT},
        {"pre-rasterization with tessellation", VK_PIPELINE_STAGE_2_PRE_RASTERIZATION_SHADERS_BIT,
         false, true,
         VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT |
             VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT},
        {"geometry always dropped", VK_PIPELINE_STAGE_2_GEOMETRY_SHADER_BIT, true, true,
         VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT},
        {"empty source", 0, true, false, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT},
        {"empty destination", 0, false, false, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compat::legacyStageMask(c.stages, c.source, c.tessellation), c.expected)
            << c.name;
    }
    EXPECT_EQ(compat::legacyAccessMask(VK_ACCESS_2_TRANSFER_WRITE_BIT),
              static_cast<std::uint32_t>(VK_ACCESS_TRANSFER_WRITE_BIT));
    EXPECT_EQ(compat::legacyAccessMask(VK_ACCESS_2_SHADER_SAMPLED_READ_BIT),
              static_cast<std::uint32_t>(VK_ACCESS_SHADER_READ_BIT));
    EXPECT_EQ(compat::legacyAccessMask(VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT),
              static_cast<std::uint32_t>(VK_ACCESS_SHADER_WRITE_BIT));
}

using ImageUploadTest = test::GpuTest;

// An image goes through a batch (layout change, copy, the hand-over into shader-read layout) and
// is read back, with native and with translated barriers.
TEST_F(ImageUploadTest, AnImageUploadReadsBackWithNativeAndTranslatedBarriers) {
    for (const char* emulate : {"0", "1"}) {
        quorlan::test::ScopedEnv env("QUORLAN_VK_EMULATE", emulate);
        test::HeadlessGpu gpu;
        VulkanDevice& device = gpu.device;
        constexpr std::uint32_t kSide = 16;
        std::vector<std::uint32_t> pixels(kSide * kSide);
        for (std::uint32_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = 0xFF000000u | i * 977u;
        }
        VkImageCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = VK_FORMAT_R8G8B8A8_UNORM;
        info.extent = {kSide, kSide, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                     VK_IMAGE_USAGE_SAMPLED_BIT;
        GpuAllocation* memory = nullptr;
        const VkImage image = device.allocator->createImage(info, {}, &memory);
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        {
            UploadBatch batch(device);
            const StagingSlice slice = batch.stage(pixels.data(), pixels.size() * 4, 16);
            VkImageMemoryBarrier2 toCopy{};
            toCopy.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
            toCopy.dstStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
            toCopy.dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
            toCopy.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            toCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            toCopy.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            toCopy.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            toCopy.image = image;
            toCopy.subresourceRange = range;
            VkDependencyInfo dependency{};
            dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
            dependency.imageMemoryBarrierCount = 1;
            dependency.pImageMemoryBarriers = &toCopy;
            compat::pipelineBarrier2(batch.transferCommands(), dependency);
            batch.transferCommands().copyBufferToImage(
                slice.buffer, image, vk::ImageLayout::eTransferDstOptimal,
                vk::BufferImageCopy(slice.offset, 0, 0, {vk::ImageAspectFlagBits::eColor, 0, 0, 1},
                                    {0, 0, 0}, {kSide, kSide, 1}));
            VkImageMemoryBarrier2 toSample = toCopy;
            toSample.srcStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
            toSample.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
            toSample.dstStageMask = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
            toSample.dstAccessMask = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
            toSample.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            toSample.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            batch.handOverImage(toSample);
            batch.submitAndWait();
        }
        test::TestBuffer readBack(device, pixels.size() * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                  VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                      VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        device.submitImmediate([&](const vk::raii::CommandBuffer& cmd) {
            vk::ImageMemoryBarrier toRead(
                vk::AccessFlagBits::eShaderRead, vk::AccessFlagBits::eTransferRead,
                vk::ImageLayout::eShaderReadOnlyOptimal, vk::ImageLayout::eTransferSrcOptimal,
                VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, image,
                {vk::ImageAspectFlagBits::eColor, 0, 1, 0, 1});
            cmd.pipelineBarrier(vk::PipelineStageFlagBits::eFragmentShader,
                                vk::PipelineStageFlagBits::eTransfer, {}, {}, {}, toRead);
            cmd.copyImageToBuffer(image, vk::ImageLayout::eTransferSrcOptimal, readBack.buffer,
                                  vk::BufferImageCopy(0, 0, 0,
                                                      {vk::ImageAspectFlagBits::eColor, 0, 0, 1},
                                                      {0, 0, 0}, {kSide, kSide, 1}));
            vk::MemoryBarrier toHost(vk::AccessFlagBits::eTransferWrite,
                                     vk::AccessFlagBits::eHostRead);
            cmd.pipelineBarrier(vk::PipelineStageFlagBits::eTransfer,
                                vk::PipelineStageFlagBits::eHost, {}, toHost, {}, {});
        });
        EXPECT_EQ(0, std::memcmp(readBack.mapped, pixels.data(), pixels.size() * 4))
            << "emulated " << emulate;
        device.allocator->destroyImage(image, memory);
    }
}

} // namespace
} // namespace quorlan::gfx
