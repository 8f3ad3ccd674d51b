#include "GpuTestSupport.h"

#include "gfx/GpuAllocator.h"
#include "gfx/GpuMemoryCharge.h"
#include "gfx/StagingRing.h"
#include "gfx/detail/RingSpace.h"

#include <gtest/gtest.h>

namespace quorlan::gfx {
namespace {

using detail::RingSpace;

// Allocates `size` at `alignment` and returns the offset, or -1 when refused.
std::int64_t take(RingSpace& ring, std::uint64_t size, std::uint64_t alignment = 4) {
    RingSpace::Range range;
    return ring.allocate(size, alignment, range) ? static_cast<std::int64_t>(range.offset) : -1;
}

TEST(RingSpace, RefusalsConsumeNoIdentifier) {
    RingSpace ring(1000);
    RingSpace::Range range;
    EXPECT_FALSE(ring.allocate(0, 4, range));
    EXPECT_FALSE(ring.allocate(1001, 4, range));
    EXPECT_EQ(ring.nextId(), 1u);
    EXPECT_TRUE(ring.allocate(1000, 4, range)); // ending exactly at the end is allowed
    EXPECT_EQ(range.id, 1u);
    EXPECT_EQ(range.offset, 0u);
    EXPECT_FALSE(ring.allocate(1, 4, range));
    EXPECT_EQ(ring.nextId(), 2u);
}

TEST(RingSpace, PlacesWrapsAndRefusesAsTheRunAllows) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> live; // size, alignment
        std::vector<std::size_t> released;                         // indexes into live
        std::uint64_t size;
        std::uint64_t alignment;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"first allocation at 0", {}, {}, 10, 4, 0},
        {"aligned after [0,100)", {{100, 4}}, {}, 10, 64, 128},
        {"any alignment, not only powers of two", {{100, 4}}, {}, 10, 48, 144},
        {"all released: back to 0", {{300, 4}, {200, 4}}, {0, 1}, 10, 4, 0},
        {"wraps below the oldest live range", {{200, 4}, {500, 4}, {250, 4}}, {0}, 100, 4, 0},
        {"too large to wrap", {{200, 4}, {500, 4}, {250, 4}}, {0}, 250, 4, -1},
        {"front at 0 leaves no room to wrap", {{600, 4}, {300, 4}}, {}, 200, 4, -1},
    };
    for (const Case& c : cases) {
        RingSpace ring(1000);
        std::vector<std::uint64_t> ids;
        for (auto [size, alignment] : c.live) {
            RingSpace::Range range;
            ASSERT_TRUE(ring.allocate(size, alignment, range)) << c.name;
            ids.push_back(range.id);
        }
        for (std::size_t index : c.released) {
            ring.release(ids[index]);
        }
        EXPECT_EQ(take(ring, c.size, c.alignment), c.expected) << c.name;
    }
}

TEST(RingSpace, WrappedRangesMayEndExactlyAtTheOldest) {
    RingSpace ring(1000);
    RingSpace::Range a, b, c;
    ASSERT_TRUE(ring.allocate(200, 4, a));
    ASSERT_TRUE(ring.allocate(500, 4, b)); // [200, 700)
    ASSERT_TRUE(ring.allocate(250, 4, c)); // [700, 950)
    ring.release(a.id);                    // the oldest live range now starts at 200
    EXPECT_EQ(take(ring, 150), 0);         // wrapped: [0, 150)
    EXPECT_EQ(take(ring, 48), 152);        // [152, 200) ends exactly at the oldest
    EXPECT_EQ(take(ring, 1), -1);
}

TEST(RingSpace, SpaceComesBackOnlyInAllocationOrder) {
    RingSpace ring(300);
    RingSpace::Range a, b, c;
    ASSERT_TRUE(ring.allocate(100, 4, a));
    ASSERT_TRUE(ring.allocate(100, 4, b));
    ASSERT_TRUE(ring.allocate(100, 4, c));
    ring.release(c.id);
    EXPECT_EQ(ring.liveRanges(), 3u);
    ring.release(c.id); // twice
    ring.release(99);   // never handed out
    EXPECT_EQ(ring.liveRanges(), 3u);
    ring.release(a.id);
    EXPECT_EQ(ring.liveRanges(), 2u);
    EXPECT_EQ(take(ring, 100), 0);
    ring.release(b.id);
    EXPECT_EQ(ring.liveRanges(), 1u); // the new one at 0 is still live
}

using StagingRingTest = test::GpuTest;

TEST_F(StagingRingTest, TheDeviceMakesOneMappedRingAndCountsIt) {
    const std::uint64_t before = gpuMemoryBytes(GpuMemoryKind::CpuVisible);
    {
        test::HeadlessGpu gpu;
        ASSERT_NE(gpu.device.stagingRing, nullptr);
        StagingRing& ring = *gpu.device.stagingRing;
        EXPECT_EQ(ring.capacity(), 16ull << 20); // lavapipe runs in compatibility mode
        EXPECT_GE(gpuMemoryBytes(GpuMemoryKind::CpuVisible), before + ring.capacity());

        StagingAllocation a;
        StagingAllocation b;
        ASSERT_TRUE(ring.allocate(100, 4, a));
        ASSERT_TRUE(ring.allocate(10, 256, b));
        EXPECT_EQ(a.buffer, ring.buffer());
        EXPECT_EQ(b.offset, 256u);
        EXPECT_EQ(static_cast<char*>(b.pointer) - static_cast<char*>(a.pointer), 256);
        std::memset(b.pointer, 0x5A, 10);
        ring.flush(b, 10);
        ring.release(a.id);
        ring.release(b.id);
        StagingAllocation tooBig;
        EXPECT_FALSE(ring.allocate(ring.capacity() + 1, 4, tooBig));
    }
    EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::CpuVisible), before);
}

TEST(GpuMemoryCharge, ChargesMoveAndComeBack) {
    const std::uint64_t buffers = gpuMemoryBytes(GpuMemoryKind::Buffers);
    const std::uint64_t visible = gpuMemoryBytes(GpuMemoryKind::CpuVisible);
    {
        GpuMemoryCharge a;
        a.set(GpuMemoryKind::Buffers, 100);
        a.set(GpuMemoryKind::CpuVisible, 40);
        EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::Buffers), buffers);
        EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::CpuVisible), visible + 40);
        GpuMemoryCharge b(std::move(a));
        EXPECT_EQ(a.bytes(), 0u);
        EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::CpuVisible), visible + 40);
    }
    EXPECT_EQ(gpuMemoryBytes(GpuMemoryKind::CpuVisible), visible);
}

} // namespace
} // namespace quorlan::gfx
