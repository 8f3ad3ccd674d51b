#include "audio/AudioStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quorlan::audio {
namespace {

int64_t gNow = 0;
int64_t fakeClock() {
    return gNow;
}

// Frames whose single sample is their absolute position, so a read shows where it came from.
std::vector<float> ramp(uint64_t from, uint64_t count) {
    std::vector<float> v(count);
    for (uint64_t i = 0; i < count; ++i) {
        v[i] = float(from + i);
    }
    return v;
}

TEST(AudioStreamTest, CapacityFollowsRateChannelsAndSeconds) {
    struct Case {
        const char* name;
        uint32_t rate, channels;
        double seconds;
        uint32_t expectRate, expectChannels;
        uint64_t expectCapacity;
    };
    const Case cases[] = {
        {"zeros", 0, 0, 0.25, 1, 1, 64},
        {"quarter second", 48000, 2, 0.25, 48000, 2, 12000},
        {"tiny buffer", 48000, 2, 0.001, 48000, 2, 480},
        {"at least 64", 1000, 1, 0.01, 1000, 1, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioStream stream(c.rate, c.channels, c.seconds);
        EXPECT_EQ(stream.sampleRate(), c.expectRate);
        EXPECT_EQ(stream.channels(), c.expectChannels);
        EXPECT_EQ(stream.capacity(), c.expectCapacity);
    }
}

TEST(AudioStreamTest, WithoutAPrimaryReaderEachWriteTakesOneCapacity) {
    AudioStream stream(48000, 1, 0.01);
    const std::vector<float> data = ramp(0, 3 * 480);
    EXPECT_EQ(stream.write(data.data(), data.size()), 480u);
    EXPECT_EQ(stream.write(data.data(), data.size()), 480u);
    EXPECT_EQ(stream.writableFrames(), 480u);
    EXPECT_EQ(stream.write(nullptr, 5), 0u);
    EXPECT_EQ(stream.write(data.data(), 0), 0u);
}

TEST(AudioStreamTest, APrimaryReaderBoundsTheWriter) {
    AudioStream stream(48000, 1, 0.01);
    ASSERT_EQ(stream.openReader(true), 0);
    const std::vector<float> data = ramp(0, 1000);
    EXPECT_EQ(stream.write(data.data(), 1000), 480u);
    EXPECT_EQ(stream.write(data.data(), 1000), 0u);
    std::vector<float> out(100);
    EXPECT_EQ(stream.read(0, out.data(), 100), 100u);
    EXPECT_EQ(stream.writableFrames(), 100u);
}

TEST(AudioStreamTest, ALatePrimaryReaderStartsAtTheOldestHeldFrame) {
    AudioStream stream(48000, 1, 0.25);
    const std::vector<float> block = ramp(0, 12000);
    for (int i = 0; i < 40; ++i) { // 10 s of sound
        ASSERT_EQ(stream.write(block.data(), 12000), 12000u);
    }
    const int32_t slot = stream.openReader(true);
    std::vector<float> out(20000, -1.0f);
    EXPECT_EQ(stream.read(slot, out.data(), 20000), 12000u);
    EXPECT_EQ(out[0], 0.0f); // the oldest frame still held: position 468000, sample 0 of a block
    EXPECT_EQ(out[11999], 11999.0f);
    EXPECT_EQ(out[12000], 0.0f);
    EXPECT_EQ(out[19999], 0.0f);
}

TEST(AudioStreamTest, AFollowerJoinsInStepWithThePrimary) {
    AudioStream stream(48000, 1, 0.25);
    const int32_t primary = stream.openReader(true);
    const std::vector<float> data = ramp(0, 5000);
    stream.write(data.data(), 5000);
    std::vector<float> a(1000), b(1000);
    stream.read(primary, a.data(), 1000);
    const int32_t follower = stream.openReader(false);
    stream.read(primary, a.data(), 1000);
    stream.read(follower, b.data(), 1000);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[0], 1000.0f);
}

TEST(AudioStreamTest, ShortReadsAreCompletedWithSilence) {
    AudioStream stream(48000, 2, 0.25);
    const int32_t slot = stream.openReader(true);
    std::vector<float> data(600, 0.5f);
    stream.write(data.data(), 300);
    std::vector<float> out(2048, 9.0f);
    EXPECT_EQ(stream.read(slot, out.data(), 1024), 300u);
    EXPECT_EQ(out[599], 0.5f);
    EXPECT_EQ(out[600], 0.0f);
    EXPECT_EQ(out[2047], 0.0f);
}

TEST(AudioStreamTest, FreeSlotsPausedStreamsAndBadSlotsGiveSilence) {
    AudioStream stream(48000, 1, 0.25, &fakeClock);
    const int32_t slot = stream.openReader(true);
    const std::vector<float> data = ramp(1, 100);
    stream.write(data.data(), 100);
    std::vector<float> out(10, 9.0f);
    stream.paused = true;
    EXPECT_EQ(stream.read(slot, out.data(), 10), 0u);
    EXPECT_EQ(out[9], 0.0f);
    stream.paused = false;
    EXPECT_EQ(stream.read(3, out.data(), 10), 0u);
    EXPECT_EQ(stream.read(8, out.data(), 10), 0u);
    EXPECT_EQ(out[0], 0.0f);
    stream.closeReader(8);
    EXPECT_EQ(stream.read(slot, out.data(), 10), 10u);
    EXPECT_EQ(out[0], 1.0f); // nothing moved while paused
}

TEST(AudioStreamTest, AnOverrunFollowerSkipsToLiveSound) {
    AudioStream stream(1000, 1, 0.064); // 64 frames
    const int32_t follower = stream.openReader(false);
    const std::vector<float> data = ramp(0, 65);
    stream.write(data.data(), 64);
    stream.write(data.data() + 64, 1); // follower is now 65 behind
    std::vector<float> out(10, 9.0f);
    EXPECT_EQ(stream.read(follower, out.data(), 10), 0u);
    EXPECT_EQ(out[0], 0.0f);
    const std::vector<float> more = ramp(100, 5);
    stream.write(more.data(), 5);
    EXPECT_EQ(stream.read(follower, out.data(), 10), 5u);
    EXPECT_EQ(out[0], 100.0f);
}

TEST(AudioStreamTest, RestartSetsTheClockAndDropsBufferedFrames) {
    gNow = 0;
    AudioStream stream(1000, 1, 1.0, &fakeClock);
    stream.setOutputLatency(0.05);
    const int32_t slot = stream.openReader(true);
    const std::vector<float> data = ramp(0, 500);
    stream.write(data.data(), 500);
    stream.restart(12.5);
    EXPECT_DOUBLE_EQ(stream.clock(), 12.5);
    const std::vector<float> after = ramp(1000, 100);
    stream.write(after.data(), 100);
    std::vector<float> out(100);
    EXPECT_EQ(stream.read(slot, out.data(), 100), 100u);
    EXPECT_EQ(out[0], 1000.0f);
    // End of the block read, minus the latency, plus the time since the read (at most a block).
    EXPECT_DOUBLE_EQ(stream.clock(), 12.5 + 0.1 - 0.05);
    gNow += 40'000'000;
    EXPECT_DOUBLE_EQ(stream.clock(), 12.5 + 0.1 + 0.04 - 0.05);
    gNow += 400'000'000;
    EXPECT_DOUBLE_EQ(stream.clock(), 12.5 + 0.1 + 0.1 - 0.05);
    stream.setOutputLatency(-1.0);
    stream.paused = true;
    EXPECT_DOUBLE_EQ(stream.clock(), 12.6);
}

TEST(AudioStreamTest, ClosingThePrimaryPromotesTheLowestActiveSlot) {
    AudioStream stream(1000, 1, 1.0);
    int32_t slots[6];
    for (int32_t& s : slots) {
        s = stream.openReader(false);
    }
    stream.closeReader(1);
    stream.closeReader(2);
    stream.closeReader(4);
    stream.closeReader(0);
    ASSERT_EQ(stream.openReader(true), 0); // slots 0 (primary), 3 and 5 open
    const std::vector<float> data = ramp(0, 1000);
    stream.write(data.data(), 1000);
    EXPECT_EQ(stream.writableFrames(), 0u);
    std::vector<float> out(10);
    stream.closeReader(0);
    stream.read(3, out.data(), 10); // slot 3 now paces the writer
    EXPECT_EQ(stream.writableFrames(), 10u);
    stream.closeReader(3);
    EXPECT_EQ(stream.writableFrames(), 0u); // slot 5 never read
    stream.closeReader(5);
    EXPECT_EQ(stream.writableFrames(), 1000u);
    stream.restart(3.0);
    EXPECT_DOUBLE_EQ(stream.clock(), 3.0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(stream.openReader(false), i);
    }
    EXPECT_EQ(stream.openReader(false), -1);
}

TEST(AudioStreamTest, APromotedFollowerFarBehindSkipsOnItsNextRead) {
    AudioStream stream(1000, 1, 0.064);
    const int32_t follower = stream.openReader(false);
    const std::vector<float> data = ramp(0, 200);
    stream.write(data.data(), 64);
    stream.write(data.data() + 64, 64);
    stream.write(data.data() + 128, 64);
    const int32_t primary = stream.openReader(true);
    stream.closeReader(primary); // the follower is promoted, far behind
    EXPECT_EQ(stream.writableFrames(), 0u);
    std::vector<float> out(10);
    EXPECT_EQ(stream.read(follower, out.data(), 10), 0u);
    EXPECT_EQ(stream.writableFrames(), 64u);
}

// One writer and eight readers at full speed; run under ThreadSanitizer. Every delivered frame
// must be one the writer wrote, and each reader's frames come in increasing order.
TEST(AudioStreamTest, StressOneWriterEightReaders) {
    AudioStream stream(48000, 2, 0.01);
    constexpr uint64_t kTotal = 200000;
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    const int32_t primary = stream.openReader(true);
    std::vector<int32_t> slots{primary};
    for (int i = 1; i < 8; ++i) {
        slots.push_back(stream.openReader(false));
    }
    std::thread writer([&] {
        uint64_t next = 0;
        std::vector<float> block(2 * 256);
        while (next < kTotal) {
            const uint64_t n = std::min<uint64_t>(256, kTotal - next);
            for (uint64_t i = 0; i < n; ++i) {
                block[2 * i] = float(next + i + 1);
                block[2 * i + 1] = -float(next + i + 1);
            }
            next += stream.write(block.data(), n);
            if (next % 8192 < 256) {
                stream.restart(double(next));
            }
            std::this_thread::yield();
        }
        done = true;
    });
    std::vector<std::thread> readers;
    for (int32_t slot : slots) {
        readers.emplace_back([&, slot] {
            std::vector<float> out(2 * 300);
            float last = 0;
            while (!done.load() || slot == primary) {
                const uint64_t n = stream.read(slot, out.data(), 300);
                for (uint64_t i = 0; i < n; ++i) {
                    if (out[2 * i] <= last || out[2 * i + 1] != -out[2 * i]) {
                        failures.fetch_add(1);
                    }
                    last = out[2 * i];
                }
                if (slot == primary && last >= float(kTotal)) {
                    break;
                }
                (void)stream.clock();
            }
        });
    }
    writer.join();
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace quorlan::audio
