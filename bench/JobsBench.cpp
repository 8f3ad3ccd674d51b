// Cost of the job system: one submit and wait, a batch of small jobs, and how parallelFor scales
// with the number of threads taking part (the caller included).
#include "core/Jobs.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

using namespace quorlan;

void BM_SubmitWait(benchmark::State& state) {
    jobs::setWorkerThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        jobs::wait(jobs::submit([] {}));
    }
    jobs::shutdown();
}
BENCHMARK(BM_SubmitWait)->Arg(0)->Arg(1)->Arg(7);

void BM_SubmitBatchWait(benchmark::State& state) {
    constexpr int kBatch = 1000;
    jobs::setWorkerThreads(7);
    for (auto _ : state) {
        jobs::Counter counter;
        for (int i = 0; i < kBatch; ++i) {
            counter = jobs::submit([] {}, counter);
        }
        jobs::wait(counter);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    jobs::shutdown();
}
BENCHMARK(BM_SubmitBatchWait);

// A loop body heavy enough per item that chunking costs little next to it.
double work(std::uint64_t begin, std::uint64_t end) {
    double sum = 0;
    for (std::uint64_t i = begin; i < end; ++i) {
        sum += std::sqrt(static_cast<double>(i)) * std::sin(static_cast<double>(i));
    }
    return sum;
}

void BM_ParallelFor(benchmark::State& state) {
    constexpr std::uint64_t kCount = 1 << 20;
    int threads = static_cast<int>(state.range(0));
    jobs::setWorkerThreads(threads - 1);
    for (auto _ : state) {
        std::atomic<double> total{0};
        jobs::parallelFor(kCount, 1024, [&](std::uint64_t begin, std::uint64_t end) {
            double part = work(begin, end);
            double seen = total.load(std::memory_order_relaxed);
            while (!total.compare_exchange_weak(seen, seen + part, std::memory_order_relaxed)) {
            }
        });
        benchmark::DoNotOptimize(total.load());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    jobs::shutdown();
}
BENCHMARK(BM_ParallelFor)->DenseRange(1, 8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
