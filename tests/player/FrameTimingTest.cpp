#include "player/FrameTiming.h"

#include "ecs/World.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorlan::player {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// A clock that only moves when the code under test sleeps or yields, or the test does work.
class FakeClock final : public PacingClock {
public:
    std::int64_t time = 1'000 * kMs;
    std::vector<std::int64_t> sleeps; // requested wake-up times
    int yields = 0;

    std::int64_t now() override { return time; }
    void sleepUntil(std::int64_t deadline) override {
        sleeps.push_back(deadline);
        time = std::max(time, deadline);
    }
    void yield() override {
        ++yields;
        time += 100'000; // one yield costs 0.1 ms
    }
};

TEST(FrameLimiter, HoldsTheCapWithoutDrift) {
    FakeClock clock;
    FrameLimiter limiter(clock);
    const std::int64_t period = static_cast<std::int64_t>((1.0 / 60) * 1e9);
    std::int64_t first = 0;
    for (int frame = 0; frame < 120; ++frame) {
        clock.time += 5 * kMs; // the frame's work
        limiter.wait(60);
        if (frame == 0) {
            first = limiter.deadline();
        }
        // Each slot follows the previous deadline by exactly one period, however the wait ended.
        EXPECT_EQ(limiter.deadline(), first + frame * period) << frame;
        EXPECT_GE(clock.time, limiter.deadline());
        EXPECT_LT(clock.time - limiter.deadline(), 100'000 + 1) << frame;
    }
    // The coarse sleep stops half a millisecond short of every deadline.
    ASSERT_EQ(clock.sleeps.size(), 120u);
    EXPECT_EQ(clock.sleeps.back(), limiter.deadline() - FrameLimiter::kSpinNs);
}

TEST(FrameLimiter, ALateFrameRestartsTheScheduleInsteadOfCatchingUp) {
    FakeClock clock;
    FrameLimiter limiter(clock);
    const std::int64_t period = static_cast<std::int64_t>((1.0 / 60) * 1e9);
    clock.time += 5 * kMs;
    limiter.wait(60);
    std::int64_t before = limiter.deadline();
    clock.time += 100 * kMs; // a long frame
    std::int64_t lateEnd = clock.time;
    limiter.wait(60);
    EXPECT_EQ(limiter.deadline(), lateEnd + period);
    EXPECT_GT(limiter.deadline(), before + 6 * period);
    // The next frame gets a whole slot again, not a shortened one.
    clock.time += 5 * kMs;
    limiter.wait(60);
    EXPECT_EQ(limiter.deadline(), lateEnd + 2 * period);
}

TEST(FrameLimiter, ACapChangeRestartsFromNowAndZeroNeverWaits) {
    FakeClock clock;
    FrameLimiter limiter(clock);
    clock.time += 1 * kMs;
    limiter.wait(60);
    clock.time += 1 * kMs;
    std::int64_t changeAt = clock.time;
    limiter.wait(30);
    EXPECT_EQ(limiter.deadline(), changeAt + static_cast<std::int64_t>((1.0 / 30) * 1e9));

    std::int64_t before = clock.time;
    std::size_t sleeps = clock.sleeps.size();
    int yields = clock.yields;
    limiter.wait(0);
    EXPECT_EQ(clock.time, before);
    EXPECT_EQ(clock.sleeps.size(), sleeps);
    EXPECT_EQ(clock.yields, yields);
    // After an uncapped frame the schedule starts again from now.
    clock.time += 1 * kMs;
    std::int64_t resumeAt = clock.time;
    limiter.wait(30);
    EXPECT_EQ(limiter.deadline(), resumeAt + static_cast<std::int64_t>((1.0 / 30) * 1e9));
}

TEST(FrameLimiter, AShortRemainderOnlySpins) {
    FakeClock clock;
    FrameLimiter limiter(clock);
    clock.time += 1 * kMs;
    limiter.wait(240);
    std::size_t sleeps = clock.sleeps.size();
    // 4.17 ms slot, 3.9 ms of work: less than 0.5 ms left.
    clock.time += 3'900'000;
    limiter.wait(240);
    EXPECT_EQ(clock.sleeps.size(), sleeps);
    EXPECT_GE(clock.time, limiter.deadline());
}

TEST(FrameStopwatch, ClampsTheFrameTimeButCountsTheWholeWindow) {
    FrameStopwatch watch;
    watch.reset(0);
    EXPECT_FLOAT_EQ(watch.lap(300 * kMs), 0.25f);
    EXPECT_FALSE(watch.rateUpdated());
    // The window holds the whole 0.3 s, so 0.2 s more completes it.
    EXPECT_FLOAT_EQ(watch.lap(500 * kMs), 0.2f);
    EXPECT_TRUE(watch.rateUpdated());
    EXPECT_FLOAT_EQ(watch.fps(), 4);
    EXPECT_FLOAT_EQ(watch.msPerFrame(), 250);
    EXPECT_FLOAT_EQ(watch.lap(510 * kMs), 0.01f);
    EXPECT_FALSE(watch.rateUpdated());
    EXPECT_EQ(watch.frames(), 3u);
    EXPECT_DOUBLE_EQ(watch.elapsed(), 0.51);
}

TEST(PerfReport, ReportsEveryFiveSecondsOfFrameTime) {
    PerfReport report;
    int reports = 0;
    for (int i = 0; i < 330; ++i) {
        if (report.addFrame(1.0f / 60, 0, 0)) {
            ++reports;
            EXPECT_EQ(report.performanceLine({}), "[Rendimiento] 60 FPS | CPU (hilo principal) "
                                                  "16.6667 ms");
            report.finish();
        }
    }
    EXPECT_EQ(reports, 1);
}

TEST(PerfReport, TheCpuShareLeavesOutTheWaitForTheGpu) {
    PerfReport report;
    report.skipFrame(100, 1000);
    bool ready = false;
    double wait = 100, gpu = 1000;
    for (int i = 0; i < 60 && !ready; ++i) {
        wait += 4;
        gpu += 8;
        ready = report.addFrame(0.1f, wait, gpu);
    }
    ASSERT_TRUE(ready);
    RendererFigures renderer;
    renderer.gpuMs = 8;
    renderer.governorGpuMs = 7.5f;
    renderer.governorTargetFps = 50;
    renderer.renderWidth = 1280;
    renderer.renderHeight = 720;
    renderer.outputWidth = 1920;
    renderer.outputHeight = 1080;
    renderer.actors = 12;
    renderer.passes = {{"sombras", 1.5f}, {"cielo", 0.2f}};
    renderer.tierName = "Alto";
    renderer.upscaler = 3;
    PerfFigures figures;
    figures.renderer = renderer;
    figures.vramUsedAndBudget = std::make_pair(std::uint64_t{300} << 20, std::uint64_t{2} << 30);
    figures.frames = FrameStatsFigures{16.5f, 20, 33, 2};
    figures.zones = {{"Fisica", 1.25f}};
    EXPECT_EQ(report.performanceLine(figures),
              "[Rendimiento] 10 FPS | GPU 8 ms (media 7.5, objetivo 20) | 1280x720 -> 1920x1080 "
              "| 12 actores, 0 con LOD, 0 diminutos | sombras 0 (0 llamadas) | VRAM 300 / 2048 MB | "
              "pases: sombras "
              "1.5 | frame p50 16.5 / p95 20 / p99 33 ms, tirones 2 | gama Alto | escalador FSR 3 "
              "| CPU (hilo principal) 96 ms, espera a la GPU 4 ms | GPU del frame 8 ms | zonas: "
              "Fisica 1.25");
}

TEST(PerfReport, NamesTheEntitiesThatPiledUp) {
    ecs::World world;
    PerfReport report;
    for (int i = 0; i < 10; ++i) {
        world.createEntity("Suelo");
    }
    // The first report has nothing to compare with.
    EXPECT_EQ(report.entitiesLine(world), "");
    for (int i = 0; i < 49; ++i) {
        world.createEntity("Piedra");
    }
    EXPECT_EQ(report.entitiesLine(world), "");
    for (int i = 0; i < 30; ++i) {
        world.createEntity("Pez");
    }
    for (int i = 0; i < 20; ++i) {
        world.createEntity("Ave");
    }
    EXPECT_EQ(report.entitiesLine(world),
              "[Entidades] 109 (+50 en 5 s); las que mas: Piedra x49 Pez x30 Ave x20 Suelo x10");
}

TEST(SlowFrameLine, ExplainsTheFrame) {
    SlowFrameFigures figures;
    figures.frameMs = 212.4;
    figures.physicsMs = 3.25;
    figures.streamingMs = 150;
    figures.tileReads = 2;
    figures.jobsQueued = 7;
    figures.renderMs = 40;
    EXPECT_EQ(slowFrameLine(figures),
              "[Rendimiento] Frame lento de 212 ms: fisica 3.2, streaming 150.0 ms (World "
              "Partition + teselas; 2 leyendo, 0 preparando GPU, 0 adoptadas 0.0 ms, 0.0 MB "
              "subidos; jobs en cola 7), sync 0.0, render 40.0");
}

TEST(UpscalerName, NamesTheKnownOnes) {
    const char* expected[] = {"ninguno", "TAA", "FSR 1", "FSR 3", "DLSS", "?"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(upscalerName(i), expected[i]);
    }
    EXPECT_STREQ(upscalerName(-1), "?");
}

} // namespace
} // namespace quorlan::player
