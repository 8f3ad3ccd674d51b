// Everything the main loop does with time: the stopwatch that gives each frame its time, the
// limiter that holds the frame rate at the cap, and the five-second performance report with the
// slow-frame line. Times are steady-clock nanoseconds; the clock and the waits are injected so
// the pacing can be driven by a fake clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorlan::ecs {
class World;
}

namespace quorlan::player {

// Steady-clock nanoseconds.
std::int64_t steadyNowNs();

// perf.SlowFrameMs: frames slower than this are explained in the log (with QUORLAN_PERF_LOG).
float perfSlowFrameMs();

class FrameStopwatch {
public:
    void reset(std::int64_t nowNs);
    // The time since the previous lap in seconds, at most 0.25; the rate window still counts the
    // full time.
    float lap(std::int64_t nowNs);

    float frameTime() const { return frameTime_; }
    double elapsed() const { return elapsed_; }
    std::uint64_t frames() const { return frames_; }
    float fps() const { return fps_; }
    float msPerFrame() const { return msPerFrame_; }
    bool rateUpdated() const { return rateUpdated_; }

private:
    std::int64_t start_ = 0;
    std::int64_t last_ = 0;
    float frameTime_ = 0;
    double elapsed_ = 0;
    std::uint64_t frames_ = 0;
    double windowSeconds_ = 0;
    std::uint32_t windowFrames_ = 0;
    float fps_ = 0;
    float msPerFrame_ = 0;
    bool rateUpdated_ = false;
};

// What the limiter needs of the machine.
class PacingClock {
public:
    virtual ~PacingClock() = default;
    virtual std::int64_t now() = 0;
    // Sleeps until the steady clock reaches `deadlineNs` (or a little past it).
    virtual void sleepUntil(std::int64_t deadlineNs) = 0;
    // Gives up the rest of the thread's time slice.
    virtual void yield() = 0;
};

// The real steady clock: clock_nanosleep on CLOCK_MONOTONIC to an absolute time, sched_yield.
PacingClock& systemPacingClock();

class FrameLimiter {
public:
    // The coarse sleep stops this far before the deadline; the rest is spent yielding.
    static constexpr std::int64_t kSpinNs = 500'000;

    explicit FrameLimiter(PacingClock& clock) : clock_(clock) {}

    // Waits for the end of the current frame slot at `cap` frames per second (below 1: no
    // wait). Slots follow each other from the previous deadline; a frame more than one period
    // late, or a changed cap, starts the schedule again from now, so missed slots are never
    // caught up.
    void wait(int cap);

    std::int64_t deadline() const { return deadline_; }

private:
    PacingClock& clock_;
    std::int64_t deadline_ = 0;
    int lastCap_ = 0;
};

// Renderer figures of the five-second report; absent while the renderer cannot give them.
struct RendererFigures {
    float gpuMs = 0;
    float governorGpuMs = 0;
    float governorTargetFps = 60;
    std::uint32_t renderWidth = 0, renderHeight = 0;
    std::uint32_t outputWidth = 0, outputHeight = 0;
    std::uint32_t actors = 0, actorsWithLod = 0, tinyActors = 0;
    std::uint32_t shadowCasters = 0, shadowDrawCalls = 0;
    std::vector<std::pair<std::string, float>> passes; // the last frame's GPU pass timings
    std::optional<std::vector<int>> governorLevers;    // while the governor acts
    std::string tierName;
    int upscaler = 0;
    float renderTexturesPerSecond = 0;
};

struct FrameStatsFigures {
    float p50 = 0, p95 = 0, p99 = 0;
    int hitches = 0;
};

// Everything the performance line shows beside the report's own sums.
struct PerfFigures {
    std::optional<RendererFigures> renderer;
    // The device's memory in use and its budget; absent without a budget to read.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> vramUsedAndBudget;
    std::optional<FrameStatsFigures> frames;
    std::vector<std::pair<std::string, float>> zones;
};

// "ninguno", "TAA", "FSR 1", "FSR 3", "DLSS" for 0..4, "?" otherwise.
const char* upscalerName(int upscaler);

// The five-second report: sums frames while the game is past its start scene's request and no
// load runs, and every five seconds of frame time gives its lines.
class PerfReport {
public:
    // Adds one frame; gpuWaitTotal and gpuFrameTotal are the renderer's running totals. True
    // when five seconds have been summed: the caller writes the lines, then calls finish.
    bool addFrame(float frameTime, double gpuWaitTotal, double gpuFrameTotal);
    // Keeps the renderer's totals current in frames that are not summed.
    void skipFrame(double gpuWaitTotal, double gpuFrameTotal);

    // "[Entidades] ..." when at least 50 named entities appeared since the previous report
    // (never in the first one); empty otherwise. Remembers the count either way.
    std::string entitiesLine(ecs::World& world);
    std::string performanceLine(const PerfFigures& figures) const;
    void finish();

private:
    double previousWait_ = 0, previousGpu_ = 0;
    bool havePrevious_ = false;
    float seconds_ = 0;
    std::uint32_t frames_ = 0;
    double cpuMs_ = 0, gpuWaitMs_ = 0, gpuFrameMs_ = 0;
    std::size_t previousEntities_ = 0;
};

// The slow-frame line's figures, in the order the line shows them.
struct SlowFrameFigures {
    double frameMs = 0;
    double physicsMs = 0;
    double streamingMs = 0;
    int tileReads = 0;
    int modelsPreparing = 0;
    int modelsAdopted = 0;
    double adoptionMs = 0;
    double uploadedMb = 0;
    int jobsQueued = 0;
    double syncMs = 0;
    double renderMs = 0;
};
std::string slowFrameLine(const SlowFrameFigures& figures);

} // namespace quorlan::player
