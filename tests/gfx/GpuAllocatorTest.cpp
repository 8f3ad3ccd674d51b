#include "GpuTestSupport.h"

#include "gfx/GpuAllocator.h"
#include "gfx/detail/RangeAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

namespace quorlan::gfx {
namespace {

using detail::RangeAllocator;
using test::GpuTest;
using test::HeadlessGpu;

constexpr VkMemoryPropertyFlags kDeviceLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags kHostVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags kHostCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kHostCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

TEST(RangeAllocator, AlignedFirstFitAndMerging) {
    RangeAllocator ranges(1024);
    EXPECT_EQ(ranges.allocate(100, 1), 0u);
    EXPECT_EQ(ranges.allocate(100, 256), 256u); // padding 100..255 stays free
    EXPECT_EQ(ranges.allocate(50, 4), 100u);    // the padding is used first
    EXPECT_EQ(ranges.freeBytes(), 1024u - 250u);
    EXPECT_EQ(ranges.allocate(2000, 1), std::nullopt);
    EXPECT_EQ(ranges.allocate(0, 1), std::nullopt);
    EXPECT_EQ(ranges.allocate(668, 1), 356u); // exactly the tail
    EXPECT_EQ(ranges.allocate(1, 1), 150u);   // what is left of the padding
    ranges.release(256, 100);
    ranges.release(0, 100);
    ranges.release(150, 1);
    ranges.release(100, 50);
    ranges.release(356, 668);
    EXPECT_TRUE(ranges.empty());
    EXPECT_EQ(ranges.freeRangeCount(), 1u);
    EXPECT_EQ(ranges.allocate(1024, 1024), 0u);
}

TEST(RangeAllocator, ManyRandomRangesNeverOverlap) {
    RangeAllocator ranges(1 << 20);
    std::mt19937 random(7);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> live;
    for (int step = 0; step < 5000; ++step) {
        if (!live.empty() && random() % 3 == 0) {
            const std::size_t at = random() % live.size();
            ranges.release(live[at].first, live[at].second);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
            continue;
        }
        const std::uint64_t size = 1 + random() % 3000;
        const std::uint64_t alignment = std::uint64_t{1} << (random() % 9);
        if (std::optional<std::uint64_t> offset = ranges.allocate(size, alignment)) {
            ASSERT_EQ(*offset % alignment, 0u);
            ASSERT_LE(*offset + size, ranges.size());
            for (const auto& [o, s] : live) {
                ASSERT_TRUE(*offset + size <= o || o + s <= *offset) << "overlap at step " << step;
            }
            live.emplace_back(*offset, size);
        }
    }
    for (const auto& [o, s] : live) {
        ranges.release(o, s);
    }
    EXPECT_TRUE(ranges.empty());
    EXPECT_EQ(ranges.freeRangeCount(), 1u);
}

TEST(GpuAllocatorChoice, MemoryTypeOnADiscreteGpu) {
    // The layout of a typical discrete GPU: plain VRAM, system memory for uploads, cached
    // system memory for readback, and a host-visible window into VRAM.
    VkPhysicalDeviceMemoryProperties memory{};
    memory.memoryTypeCount = 5;
    memory.memoryTypes[0] = {kDeviceLocal, 0};
    memory.memoryTypes[1] = {kHostVisible | kHostCoherent, 1};
    memory.memoryTypes[2] = {kHostVisible | kHostCoherent | kHostCached, 1};
    memory.memoryTypes[3] = {kDeviceLocal | kHostVisible | kHostCoherent, 2};
    memory.memoryTypes[4] = {kHostVisible | kHostCached, 1}; // not coherent
    struct Case {
        const char* name;
        std::uint32_t bits;
        VkMemoryPropertyFlags required, preferred;
        std::uint32_t excluded;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"GPU only", 0b11111, 0, kDeviceLocal, 0, 0},
        {"upload", 0b11111, kHostVisible | kHostCoherent, 0, 0, 1},
        {"readback prefers cached", 0b11111, kHostVisible, kHostCached | kHostCoherent, 0, 2},
        {"mapped VRAM", 0b11111, kHostVisible, kDeviceLocal, 0, 3},
        {"VRAM full: the next best", 0b11111, 0, kDeviceLocal, 0b01001, 1},
        {"bits decide", 0b10000, kHostVisible, kHostCoherent, 0, 4},
        {"nothing fits", 0b00001, kHostVisible, 0, 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseMemoryType(memory, c.bits, c.required, c.preferred, c.excluded), c.expected)
            << c.name;
    }
}

TEST(GpuAllocatorChoice, NonCoherentRangesCoverWholeAtoms) {
    struct Case {
        const char* name;
        VkDeviceSize atom, memorySize, allocationOffset, allocationSize, offset, size;
        MappedRange expected;
    };
    const Case cases[] = {
        {"aligned", 64, 4096, 256, 256, 0, 256, {256, 256}},
        {"inner bytes widen to atoms", 64, 4096, 256, 256, 10, 20, {256, 64}},
        {"whole size to the allocation's end", 64, 4096, 256, 256, 64, VK_WHOLE_SIZE, {320, 192}},
        {"never past the memory", 256, 1000, 768, 232, 0, VK_WHOLE_SIZE, {768, 232}},
        {"size past the allocation is cut", 64, 4096, 0, 128, 64, 1000, {64, 64}},
        {"offset past the end is empty", 64, 4096, 0, 128, 500, 10, {128, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nonCoherentRange(c.atom, c.memorySize, c.allocationOffset, c.allocationSize,
                                   c.offset, c.size),
                  c.expected)
            << c.name;
    }
}

TEST(GpuAllocatorChoice, BlockSizeFollowsTheHeap) {
    EXPECT_EQ(defaultBlockSize(8ull << 30), 64ull << 20);
    EXPECT_EQ(defaultBlockSize(512ull << 20), 64ull << 20);
    EXPECT_EQ(defaultBlockSize(256ull << 20), 32ull << 20);
    EXPECT_EQ(defaultBlockSize(4ull << 20), 1ull << 20);
}

VkBufferCreateInfo bufferInfo(VkDeviceSize size, VkBufferUsageFlags usage) {
    VkBufferCreateInfo info = vkx::record<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = usage;
    return info;
}

struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    GpuAllocation* allocation = nullptr;
};

class GpuAllocatorTest : public GpuTest {
protected:
    HeadlessGpu gpu;
    GpuAllocator& deviceAllocator() { return *gpu.device.allocator; }
    std::unique_ptr<GpuAllocator> cappedAllocator(std::uint32_t cap, VkDeviceSize blockSize = 0) {
        GpuAllocatorConfig config;
        config.apiVersion = gpu.device.apiVersion;
        config.maxMemoryObjects = cap;
        config.blockSize = blockSize;
        return std::make_unique<GpuAllocator>(*gpu.device.physicalDevice, *gpu.device.device,
                                              config);
    }
    void TearDown() override {
        EXPECT_EQ(deviceAllocator().liveAllocations(), test::kDeviceAllocations);
        GpuTest::TearDown();
    }
};

TEST_F(GpuAllocatorTest, TenThousandBuffersUnderACapOf64MemoryObjects) {
    std::unique_ptr<GpuAllocator> allocator = cappedAllocator(64);
    std::mt19937 random(11);
    std::vector<Buffer> buffers;
    for (int i = 0; i < 10000; ++i) {
        const VkDeviceSize size = 256u << (random() % 9); // 256 B .. 64 KiB
        Buffer b;
        b.buffer = allocator->createBuffer(
            bufferInfo(size, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT),
            {}, &b.allocation);
        buffers.push_back(b);
    }
    EXPECT_EQ(allocator->liveAllocations(), 10000u);
    EXPECT_LE(allocator->memoryObjects(), 64u);
    std::cout << "10000 buffers in " << allocator->memoryObjects() << " memory objects\n";
    // Free every other one, then refill: freed ranges are reused, no new memory object needed.
    const std::uint32_t objects = allocator->memoryObjects();
    for (std::size_t i = 0; i < buffers.size(); i += 2) {
        allocator->destroyBuffer(buffers[i].buffer, buffers[i].allocation);
        buffers[i] = {};
    }
    for (std::size_t i = 0; i < buffers.size(); i += 2) {
        buffers[i].buffer = allocator->createBuffer(
            bufferInfo(256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT), {}, &buffers[i].allocation);
    }
    EXPECT_EQ(allocator->memoryObjects(), objects);
    for (const Buffer& b : buffers) {
        allocator->destroyBuffer(b.buffer, b.allocation);
    }
    EXPECT_EQ(allocator->liveAllocations(), 0u);
    EXPECT_LE(allocator->memoryObjects(), 1u); // one warm block is kept
}

TEST_F(GpuAllocatorTest, AnExhaustedCapIsOutOfDeviceMemory) {
    std::unique_ptr<GpuAllocator> allocator = cappedAllocator(2, 1u << 20);
    std::vector<Buffer> buffers;
    std::string error;
    try {
        for (int i = 0; i < 100; ++i) {
            Buffer b;
            b.buffer = allocator->createBuffer(
                bufferInfo(256 * 1024, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT), {}, &b.allocation);
            buffers.push_back(b);
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("OutOfDeviceMemory"), std::string::npos) << error;
    EXPECT_EQ(buffers.size(), 8u); // two blocks of 1 MiB, four buffers each
    EXPECT_EQ(allocator->liveAllocations(), 8u);
    for (const Buffer& b : buffers) {
        allocator->destroyBuffer(b.buffer, b.allocation);
    }
    EXPECT_EQ(allocator->liveAllocations(), 0u);
}

TEST_F(GpuAllocatorTest, LargeResourcesGetMemoryOfTheirOwn) {
    GpuAllocator& allocator = deviceAllocator();
    Buffer small;
    small.buffer = allocator.createBuffer(bufferInfo(4096, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT), {},
                                          &small.allocation);
    Buffer large;
    large.buffer = allocator.createBuffer(bufferInfo(48u << 20, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
                                          {}, &large.allocation);
    VkImageCreateInfo image = vkx::record<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = VK_FORMAT_R8G8B8A8_UNORM;
    image.extent = {4096, 4096, 1};
    image.mipLevels = 1;
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    image.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
    GpuAllocation* imageMemory = nullptr;
    VkImage bigImage = allocator.createImage(image, {}, &imageMemory);
    image.extent = {64, 64, 1};
    GpuAllocation* smallImageMemory = nullptr;
    VkImage smallImage = allocator.createImage(image, {}, &smallImageMemory);

    EXPECT_FALSE(allocator.info(small.allocation).dedicated);
    EXPECT_TRUE(allocator.info(large.allocation).dedicated);
    EXPECT_TRUE(allocator.info(imageMemory).dedicated);
    EXPECT_FALSE(allocator.info(smallImageMemory).dedicated);
    // Images and buffers never share a block.
    EXPECT_NE(allocator.info(smallImageMemory).memory, allocator.info(small.allocation).memory);
    EXPECT_EQ(allocator.liveAllocations(), 4u + test::kDeviceAllocations);

    const std::vector<GpuHeapBudget> budgets = allocator.heapBudgets();
    ASSERT_EQ(budgets.size(), 1u);
    EXPECT_GE(budgets[0].usage, (48u << 20) + (64u << 20));
    EXPECT_GT(budgets[0].budget, budgets[0].usage);

    allocator.destroyImage(smallImage, smallImageMemory);
    allocator.destroyImage(bigImage, imageMemory);
    allocator.destroyBuffer(large.buffer, large.allocation);
    allocator.destroyBuffer(small.buffer, small.allocation);
}

TEST_F(GpuAllocatorTest, MappedWritesReadBackThroughTheGpu) {
    GpuAllocator& allocator = deviceAllocator();
    constexpr VkDeviceSize kSize = 64 * 1024;
    GpuAllocationRequest hostRequest;
    hostRequest.required = kHostVisible;
    Buffer upload;
    upload.buffer = allocator.createBuffer(bufferInfo(kSize, VK_BUFFER_USAGE_TRANSFER_SRC_BIT),
                                           hostRequest, &upload.allocation);
    GpuAllocationRequest gpuRequest;
    gpuRequest.preferred = kDeviceLocal;
    Buffer middle;
    middle.buffer = allocator.createBuffer(
        bufferInfo(kSize, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT),
        gpuRequest, &middle.allocation);
    Buffer readback;
    readback.buffer = allocator.createBuffer(bufferInfo(kSize, VK_BUFFER_USAGE_TRANSFER_DST_BIT),
                                             hostRequest, &readback.allocation);

    auto* source = static_cast<std::uint32_t*>(allocator.info(upload.allocation).mapped);
    auto* target = static_cast<std::uint32_t*>(allocator.info(readback.allocation).mapped);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    for (std::uint32_t i = 0; i < kSize / 4; ++i) {
        source[i] = i * 2654435761u;
    }
    std::memset(target, 0, kSize);
    allocator.flush(upload.allocation, 0, VK_WHOLE_SIZE);
    test::submitAndWait(gpu.device, [&](vk::raii::CommandBuffer& cmd) {
        cmd.copyBuffer(upload.buffer, middle.buffer, vk::BufferCopy(0, 0, kSize));
        vk::MemoryBarrier barrier(vk::AccessFlagBits::eTransferWrite,
                                  vk::AccessFlagBits::eTransferRead);
        cmd.pipelineBarrier(vk::PipelineStageFlagBits::eTransfer,
                            vk::PipelineStageFlagBits::eTransfer, {}, barrier, {}, {});
        cmd.copyBuffer(middle.buffer, readback.buffer, vk::BufferCopy(0, 0, kSize));
        vk::MemoryBarrier toHost(vk::AccessFlagBits::eTransferWrite, vk::AccessFlagBits::eHostRead);
        cmd.pipelineBarrier(vk::PipelineStageFlagBits::eTransfer, vk::PipelineStageFlagBits::eHost,
                            {}, toHost, {}, {});
    });
    allocator.invalidate(readback.allocation, 0, VK_WHOLE_SIZE);
    EXPECT_EQ(std::memcmp(source, target, kSize), 0);

    allocator.destroyBuffer(readback.buffer, readback.allocation);
    allocator.destroyBuffer(middle.buffer, middle.allocation);
    allocator.destroyBuffer(upload.buffer, upload.allocation);
}

TEST_F(GpuAllocatorTest, ThreadsAllocateAndFreeTogether) {
    GpuAllocator& allocator = deviceAllocator();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&allocator, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            std::vector<Buffer> mine;
            for (int i = 0; i < 400; ++i) {
                Buffer b;
                b.buffer = allocator.createBuffer(
                    bufferInfo(256u << (random() % 6), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT), {},
                    &b.allocation);
                mine.push_back(b);
                if (random() % 2 == 0) {
                    allocator.destroyBuffer(mine.front().buffer, mine.front().allocation);
                    mine.erase(mine.begin());
                }
            }
            for (const Buffer& b : mine) {
                allocator.destroyBuffer(b.buffer, b.allocation);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(allocator.liveAllocations(), test::kDeviceAllocations);
}

} // namespace
} // namespace quorlan::gfx
