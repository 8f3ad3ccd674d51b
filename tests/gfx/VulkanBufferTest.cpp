#include "GpuTestSupport.h"

#include "gfx/GpuMemoryCharge.h"
#include "gfx/UploadBatch.h"
#include "gfx/VulkanBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace quorlan::gfx {
namespace {

using test::GpuTest;
using test::HeadlessGpu;

using VulkanBufferTest = GpuTest;

constexpr VkMemoryPropertyFlags kDeviceLocal = 1;
constexpr VkMemoryPropertyFlags kHostWrite = 6;
constexpr VkMemoryPropertyFlags kHostRead = 14;

TEST(BufferMemoryPreference, SmallHostWrittenShaderBuffersPreferDeviceLocal) {
    constexpr std::uint64_t k32MiB = 32ull << 20;
    struct Case {
        const char* name;
        std::uint64_t size;
        VkBufferUsageFlags usage;
        VkMemoryPropertyFlags flags;
        VkMemoryPropertyFlags expected;
    };
    const Case cases[] = {
        {"uniform of 32 MiB", k32MiB, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kHostWrite, 1},
        {"one byte more", k32MiB + 1, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kHostWrite, 0},
        {"also a copy source", 256,
         VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kHostWrite, 0},
        {"also a copy destination", 256,
         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, kHostWrite, 0},
        {"host-cached read-back", 256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kHostRead, 0},
        {"device-local only", 256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kDeviceLocal, 0},
        {"indirect arguments", 64, VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT, kHostWrite, 1},
        {"index data", 64, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, kHostWrite, 1},
        {"no shader use", 64, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT, kHostWrite, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preferredBufferMemory(c.size, c.usage, c.flags), c.expected) << c.name;
    }
}

TEST_F(VulkanBufferTest, ChargesItsAllocationToTheKindOfItsMemory) {
    HeadlessGpu gpu;
    const std::uint64_t cpuBefore = gpuMemoryBytes(GpuMemoryKind::CpuVisible);
    const std::uint64_t gpuBefore = gpuMemoryBytes(GpuMemoryKind::Buffers);
    {
        VulkanBuffer tiny;
        tiny.create(gpu.device, 1, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kHostWrite, "tiny");
        EXPECT_EQ(tiny.charge().kind(), GpuMemoryKind::CpuVisible);
        EXPECT_GE(tiny.charge().bytes(), 1u);
        EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::CpuVisible), cpuBefore + tiny.charge().bytes());
        EXPECT_EQ(tiny.size(), 1u);
        EXPECT_NE(tiny.mapped(), nullptr);

        VulkanBuffer local;
        local.create(gpu.device, 4096, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kDeviceLocal);
        EXPECT_EQ(local.charge().kind(), GpuMemoryKind::Buffers);
        EXPECT_EQ(local.mapped(), nullptr);
        EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::Buffers), gpuBefore + local.charge().bytes());
    }
    EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::CpuVisible), cpuBefore);
    EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::Buffers), gpuBefore);
}

TEST_F(VulkanBufferTest, WritesStayInsideTheMappedBuffer) {
    HeadlessGpu gpu;
    VulkanBuffer buffer;
    buffer.create(gpu.device, 16, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kHostWrite);
    const std::uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    buffer.write(bytes, 16, 0);
    buffer.write(bytes, 0, 16); // nothing at the very end
    buffer.write(bytes, 4, 12);
    EXPECT_EQ(std::memcmp(buffer.mapped(), "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"
                                           "\x01\x02\x03\x04",
                          16),
              0);
    struct Case {
        std::uint64_t size;
        std::uint64_t offset;
    };
    for (const Case c : {Case{1, 16}, Case{17, 0}, Case{2, 15}, Case{1, ~0ull}, Case{~0ull, 1}}) {
        try {
            buffer.write(bytes, c.size, c.offset);
            ADD_FAILURE() << c.size << " bytes at " << c.offset;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "write() fuera de los limites del buffer.");
        }
    }

    VulkanBuffer local;
    local.create(gpu.device, 16, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kDeviceLocal);
    VulkanBuffer empty;
    for (VulkanBuffer* target : {&local, &empty}) {
        try {
            // Out of bounds as well: the mapping is checked first.
            target->write(bytes, 32, 0);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "write() sobre un buffer que no es visible desde la CPU.");
        }
    }
}

TEST_F(VulkanBufferTest, ZeroSizeLeavesALiveBufferAsItWas) {
    HeadlessGpu gpu;
    VulkanBuffer buffer;
    buffer.create(gpu.device, 64, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kHostWrite);
    const VkBuffer before = buffer.buffer();
    try {
        buffer.create(gpu.device, 0, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kHostWrite);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No se puede crear un buffer de tamano 0.");
    }
    EXPECT_EQ(buffer.buffer(), before);
    EXPECT_EQ(buffer.size(), 64u);
    const std::uint32_t word = 7;
    buffer.write(&word, 4, 60);
}

TEST_F(VulkanBufferTest, MovingIntoALiveBufferReleasesOnlyTheTarget) {
    HeadlessGpu gpu;
    const std::uint64_t before = gpuMemoryBytes(GpuMemoryKind::CpuVisible);
    const std::size_t liveBefore = gpu.device.allocator->liveAllocations();
    VulkanBuffer source;
    source.create(gpu.device, 256, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kHostWrite);
    VulkanBuffer target;
    target.create(gpu.device, 1024, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kHostWrite);
    const std::uint64_t sourceBytes = source.charge().bytes();
    const VkBuffer handle = source.buffer();

    target = std::move(source);
    EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::CpuVisible), before + sourceBytes);
    EXPECT_EQ(gpu.device.allocator->liveAllocations(), liveBefore + 1);
    EXPECT_EQ(target.buffer(), handle);
    EXPECT_EQ(target.size(), 256u);
    EXPECT_EQ(target.charge().bytes(), sourceBytes);
    EXPECT_EQ(source.buffer(), nullptr);
    EXPECT_EQ(source.size(), 0u);
    EXPECT_EQ(source.mapped(), nullptr);
    EXPECT_EQ(source.charge().bytes(), 0u);

    VulkanBuffer constructed(std::move(target));
    EXPECT_EQ(constructed.buffer(), handle);
    EXPECT_EQ(target.buffer(), nullptr);
    constructed.destroy();
    constructed.destroy();
    EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::CpuVisible), before);
    EXPECT_EQ(gpu.device.allocator->liveAllocations(), liveBefore);
}

// Copies a device-local buffer back into host memory.
std::vector<std::uint32_t> readBack(VulkanDevice& device, const VulkanBuffer& source) {
    VulkanBuffer host;
    host.create(device, source.size(), VK_BUFFER_USAGE_TRANSFER_DST_BIT, kHostRead);
    test::submitAndWait(device, [&](vk::raii::CommandBuffer& cmd) {
        cmd.copyBuffer(source.buffer(), host.buffer(), vk::BufferCopy(0, 0, source.size()));
        vk::MemoryBarrier toHost(vk::AccessFlagBits::eTransferWrite, vk::AccessFlagBits::eHostRead);
        cmd.pipelineBarrier(vk::PipelineStageFlagBits::eTransfer, vk::PipelineStageFlagBits::eHost,
                            {}, toHost, {}, {});
    });
    host.invalidate(0, source.size());
    std::vector<std::uint32_t> words(source.size() / 4);
    std::memcpy(words.data(), host.mapped(), source.size());
    return words;
}

TEST_F(VulkanBufferTest, UploadedBuffersHoldTheirBytes) {
    HeadlessGpu gpu;
    std::vector<std::uint32_t> words(1000);
    std::iota(words.begin(), words.end(), 5u);

    VulkanBuffer once = createBufferWithData(
        gpu.device, words.data(), words.size() * 4,
        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    EXPECT_EQ(once.size(), words.size() * 4);
    EXPECT_EQ(once.charge().kind(), GpuMemoryKind::Buffers);
    EXPECT_EQ(once.mapped(), nullptr);
    EXPECT_EQ(readBack(gpu.device, once), words);

    auto batch = std::make_shared<UploadBatch>(gpu.device);
    std::weak_ptr<VulkanBuffer> watched;
    {
        std::shared_ptr<VulkanBuffer> shared =
            createBufferWithData(gpu.device, words.data() + 10, 400,
                                 VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                     VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                 *batch);
        watched = shared;
    }
    EXPECT_FALSE(watched.expired()) << "the batch keeps the buffer until it has completed";
    batch->fence()->wait();
    std::shared_ptr<VulkanBuffer> kept = watched.lock();
    ASSERT_TRUE(kept);
    EXPECT_EQ(readBack(gpu.device, *kept),
              std::vector<std::uint32_t>(words.begin() + 10, words.begin() + 110));
    kept.reset();
    batch.reset();
    gpu.device.waitIdle();
    gpu.device.collectRetired();
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace quorlan::gfx
