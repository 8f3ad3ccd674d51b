#include "player/FrameTiming.h"

#include "core/CVar.h"
#include "ecs/Components.h"
#include "ecs/World.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace quorlan::player {
namespace {

cvar::CVar<float> gSlowFrameMs(
    "perf.SlowFrameMs", 150.0f,
    "Frames mas lentos que esto (ms) se explican en el log (con QUORLAN_PERF_LOG=1)",
    cvar::CVarFlag::Saved, 5.0f, 10000.0f);

} // namespace

float perfSlowFrameMs() {
    return gSlowFrameMs.value();
}

std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FrameStopwatch::reset(std::int64_t nowNs) {
    *this = FrameStopwatch{};
    start_ = nowNs;
    last_ = nowNs;
}

float FrameStopwatch::lap(std::int64_t nowNs) {
    double d = static_cast<double>(nowNs - last_) / 1e9;
    last_ = nowNs;
    elapsed_ = static_cast<double>(nowNs - start_) / 1e9;
    ++frames_;
    frameTime_ = std::min(0.25f, static_cast<float>(d));
    windowSeconds_ += d;
    ++windowFrames_;
    rateUpdated_ = false;
    if (windowSeconds_ >= 0.5) {
        fps_ = static_cast<float>(windowFrames_ / windowSeconds_);
        msPerFrame_ = static_cast<float>(1000.0 * windowSeconds_ / windowFrames_);
        rateUpdated_ = true;
        windowSeconds_ = 0;
        windowFrames_ = 0;
    }
    return frameTime_;
}

namespace {

// std::chrono::steady_clock is CLOCK_MONOTONIC in this C++ library, so deadlines taken from one
// are valid for the other.
class SystemPacingClock final : public PacingClock {
public:
    std::int64_t now() override { return steadyNowNs(); }
    void sleepUntil(std::int64_t deadlineNs) override {
        timespec until{};
        until.tv_sec = static_cast<time_t>(deadlineNs / 1'000'000'000);
        until.tv_nsec = static_cast<long>(deadlineNs % 1'000'000'000);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }
    void yield() override { sched_yield(); }
};

} // namespace

PacingClock& systemPacingClock() {
    static SystemPacingClock clock;
    return clock;
}

void FrameLimiter::wait(int cap) {
    if (cap < 1) {
        lastCap_ = 0;
        return;
    }
    auto period = static_cast<std::int64_t>((1.0 / cap) * 1e9);
    std::int64_t now = clock_.now();
    std::int64_t slotStart = deadline_;
    if (now - deadline_ > period || cap != lastCap_) {
        slotStart = now;
    }
    deadline_ = slotStart + period;
    if (deadline_ - now > kSpinNs) {
        clock_.sleepUntil(deadline_ - kSpinNs);
    }
    while (clock_.now() < deadline_) {
        clock_.yield();
    }
    lastCap_ = cap;
}

const char* upscalerName(int upscaler) {
    switch (upscaler) {
    case 0:
        return "ninguno";
    case 1:
        return "TAA";
    case 2:
        return "FSR 1";
    case 3:
        return "FSR 3";
    case 4:
        return "DLSS";
    default:
        return "?";
    }
}

bool PerfReport::addFrame(float frameTime, double gpuWaitTotal, double gpuFrameTotal) {
    double dw = havePrevious_ ? gpuWaitTotal - previousWait_ : 0;
    double dg = havePrevious_ ? gpuFrameTotal - previousGpu_ : 0;
    skipFrame(gpuWaitTotal, gpuFrameTotal);
    seconds_ += frameTime;
    ++frames_;
    cpuMs_ += std::max(0.0, frameTime * 1000.0 - dw);
    gpuWaitMs_ += dw;
    gpuFrameMs_ += dg;
    return seconds_ >= 5.0f;
}

void PerfReport::skipFrame(double gpuWaitTotal, double gpuFrameTotal) {
    previousWait_ = gpuWaitTotal;
    previousGpu_ = gpuFrameTotal;
    havePrevious_ = true;
}

std::string PerfReport::entitiesLine(ecs::World& world) {
    std::map<std::string, std::size_t> groups;
    std::size_t count = 0;
    world.registry().view<ecs::NameComponent>().each(
        [&](ecs::EntityId, ecs::NameComponent& name) {
            ++count;
            ++groups[name.name];
        });
    std::string line;
    if (previousEntities_ != 0 && count >= previousEntities_ + 50) {
        std::vector<std::pair<std::string, std::size_t>> sorted(groups.begin(), groups.end());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        std::ostringstream out;
        out << "[Entidades] " << count << " (+" << (count - previousEntities_)
            << " en 5 s); las que mas:";
        for (std::size_t i = 0; i < sorted.size() && i < 10; ++i) {
            out << ' ' << sorted[i].first << " x" << sorted[i].second;
        }
        line = out.str();
    }
    previousEntities_ = count;
    return line;
}

std::string PerfReport::performanceLine(const PerfFigures& figures) const {
    std::ostringstream out;
    out << "[Rendimiento] " << std::lround(frames_ / seconds_) << " FPS";
    const std::optional<RendererFigures>& r = figures.renderer;
    if (r) {
        out << " | GPU " << r->gpuMs << " ms (media " << r->governorGpuMs << ", objetivo "
            << 1000.0f / r->governorTargetFps << ") | " << r->renderWidth << 'x'
            << r->renderHeight << " -> " << r->outputWidth << 'x' << r->outputHeight << " | "
            << r->actors << " actores, " << r->actorsWithLod << " con LOD, " << r->tinyActors
            << " diminutos | sombras " << r->shadowCasters << " (" << r->shadowDrawCalls
            << " llamadas)";
    }
    if (figures.vramUsedAndBudget) {
        out << " | VRAM " << (figures.vramUsedAndBudget->first >> 20) << " / "
            << (figures.vramUsedAndBudget->second >> 20) << " MB";
    }
    if (r) {
        out << " | pases:";
        for (const auto& [name, ms] : r->passes) {
            if (ms >= 0.3f) {
                out << ' ' << name << ' ' << ms;
            }
        }
        if (r->governorLevers) {
            out << " | palancas:";
            for (int lever : *r->governorLevers) {
                out << ' ' << lever;
            }
        }
    }
    if (figures.frames) {
        out << " | frame p50 " << figures.frames->p50 << " / p95 " << figures.frames->p95
            << " / p99 " << figures.frames->p99 << " ms, tirones " << figures.frames->hitches;
    }
    if (r) {
        out << " | gama " << r->tierName << " | escalador " << upscalerName(r->upscaler);
    }
    double n = std::max<std::uint32_t>(1, frames_);
    out << " | CPU (hilo principal) " << cpuMs_ / n << " ms";
    if (r) {
        out << ", espera a la GPU " << gpuWaitMs_ / n << " ms | GPU del frame " << gpuFrameMs_ / n
            << " ms";
        if (r->renderTexturesPerSecond > 0) {
            out << " | Render Textures " << r->renderTexturesPerSecond << "/s";
        }
    }
    if (!figures.zones.empty()) {
        out << " | zonas:";
        for (std::size_t i = 0; i < figures.zones.size() && i < 8; ++i) {
            out << ' ' << figures.zones[i].first << ' ' << figures.zones[i].second;
        }
    }
    return out.str();
}

void PerfReport::finish() {
    seconds_ = 0;
    frames_ = 0;
    cpuMs_ = 0;
    gpuWaitMs_ = 0;
    gpuFrameMs_ = 0;
}

std::string slowFrameLine(const SlowFrameFigures& f) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer,
                  "[Rendimiento] Frame lento de %.0f ms: fisica %.1f, streaming %.1f ms (World "
                  "Partition + teselas; %d leyendo, %d preparando GPU, %d adoptadas %.1f ms, %.1f "
                  "MB subidos; jobs en cola %d), sync %.1f, render %.1f",
                  f.frameMs, f.physicsMs, f.streamingMs, f.tileReads, f.modelsPreparing,
                  f.modelsAdopted, f.adoptionMs, f.uploadedMb, f.jobsQueued, f.syncMs,
                  f.renderMs);
    return buffer;
}

} // namespace quorlan::player
