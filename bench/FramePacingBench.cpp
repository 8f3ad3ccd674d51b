// Frame pacing of the player's limiter on the real clock: for caps 30, 60, 144 and 240, how far
// each frame's end lands past its deadline (median, 99th percentile, worst) and how much CPU the
// main thread spends waiting per frame. Each frame does 2 ms of pretend work first.
#include "player/FrameTiming.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <vector>

namespace {

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void busyFor(std::int64_t ns) {
    std::int64_t until = quorlan::player::steadyNowNs() + ns;
    while (quorlan::player::steadyNowNs() < until) {
    }
}

void BM_FramePacing(benchmark::State& state) {
    const int cap = static_cast<int>(state.range(0));
    quorlan::player::FrameLimiter limiter(quorlan::player::systemPacingClock());
    std::vector<double> lateUs;
    double waitCpuMs = 0;
    for (auto _ : state) {
        busyFor(2'000'000);
        double before = threadCpuMs();
        limiter.wait(cap);
        std::int64_t end = quorlan::player::steadyNowNs();
        waitCpuMs += threadCpuMs() - before;
        lateUs.push_back(static_cast<double>(end - limiter.deadline()) / 1e3);
    }
    std::sort(lateUs.begin(), lateUs.end());
    auto at = [&](double q) { return lateUs[static_cast<std::size_t>(q * (lateUs.size() - 1))]; };
    state.counters["late_p50_us"] = at(0.5);
    state.counters["late_p99_us"] = at(0.99);
    state.counters["late_max_us"] = lateUs.back();
    state.counters["wait_cpu_ms_per_frame"] = waitCpuMs / static_cast<double>(lateUs.size());
}

} // namespace

BENCHMARK(BM_FramePacing)
    ->Arg(30)
    ->Arg(60)
    ->Arg(144)
    ->Arg(240)
    ->Iterations(240)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
