// Scene document costs: writing and reading 10k and 100k mixed entities (time, bytes per entity,
// peak heap above the starting point), a bare JSON parse of the same text to compare the reader
// with, and the pacing of an asynchronous load of 50k records at a 4 ms budget (per-frame step
// times at the 50th and 99th percentile).
#include "core/Folders.h"
#include "core/Jobs.h"
#include "core/TextFile.h"
#include "ecs/AnimationComponents.h"
#include "ecs/AsyncSceneLoader.h"
#include "ecs/SceneComponents.h"
#include "ecs/SceneFile.h"
#include "ecs/World.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace {

// Heap in use and its high-water mark, counted by the replaced global allocation functions.
std::atomic<std::int64_t> gHeapNow{0};
std::atomic<std::int64_t> gHeapPeak{0};

void noteAllocation(void* p) {
    if (p == nullptr) {
        return;
    }
    std::int64_t now = gHeapNow.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                       static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t peak = gHeapPeak.load(std::memory_order_relaxed);
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
    }
}

} // namespace

// The replaced pair allocates with malloc and frees with free; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    noteAllocation(p);
    return p;
}
void operator delete(void* p) noexcept {
    if (p != nullptr) {
        gHeapNow.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
        std::free(p);
    }
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

using namespace quorlan;
using namespace quorlan::ecs;

// Peak heap (MiB) above the level at construction, while the scope lives.
class PeakScope {
public:
    PeakScope() : base_(gHeapNow.load()) { gHeapPeak.store(base_); }
    double peakMiB() const {
        return static_cast<double>(gHeapPeak.load() - base_) / (1024.0 * 1024.0);
    }

private:
    std::int64_t base_;
};

// Groups of five: a house with a mesh, a lamp, a door with a decal and a look-at, a camera and
// a bare marker; a third of them nested one level deeper.
void fillMixed(World& world, int count) {
    Entity group;
    for (int i = 0; i < count; ++i) {
        const int kind = i % 5;
        Entity parent = kind == 0 ? Entity{} : group;
        Entity e = world.createEntity("Entidad " + std::to_string(i), parent);
        e.setPosition({static_cast<float>(i % 97), 0.5f * static_cast<float>(kind), -1.25f});
        switch (kind) {
        case 0:
            group = e;
            world.registry().emplace<MeshRenderer>(e.id).model.uuid = Uuid::generate();
            break;
        case 1:
            world.registry().emplace<Light>(e.id).intensity = 3.5f;
            break;
        case 2: {
            world.registry().emplace<Decal>(e.id).texture = "Texturas/musgo.png";
            world.registry().emplace<InverseKinematics>(e.id).look_at = group.uuid();
            break;
        }
        case 3:
            world.registry().emplace<Camera>(e.id).fov = 55;
            break;
        default:
            world.registry().get<EntityInfo>(e.id).tag = "Marca";
            break;
        }
    }
}

const std::string& sceneText(int count) {
    static std::string small;
    static std::string large;
    std::string& text = count <= 10000 ? small : large;
    if (text.empty()) {
        World world;
        fillMixed(world, count);
        text = sceneToJson(world);
    }
    return text;
}

void reportDocument(benchmark::State& state, std::size_t bytes, int count, const PeakScope& peak) {
    state.counters["bytes_per_entity"] = static_cast<double>(bytes) / count;
    state.counters["peak_MiB"] = peak.peakMiB();
    state.counters["entities"] = benchmark::Counter(static_cast<double>(count),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SceneWrite(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    World world;
    fillMixed(world, count);
    std::size_t bytes = 0;
    PeakScope peak;
    for (auto _ : state) {
        std::string text = sceneToJson(world);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    reportDocument(state, bytes, count, peak);
}
BENCHMARK(BM_SceneWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SceneRead(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string& text = sceneText(count);
    PeakScope peak;
    for (auto _ : state) {
        auto world = std::make_unique<World>();
        bool ok = sceneFromJson(*world, text);
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    reportDocument(state, text.size(), count, peak);
}
BENCHMARK(BM_SceneRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor the reader is compared with: the JSON library alone, on the same text.
void BM_BareJsonParse(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string& text = sceneText(count);
    PeakScope peak;
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(document.is_discarded());
    }
    state.counters["peak_MiB"] = peak.peakMiB();
}
BENCHMARK(BM_BareJsonParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void BM_AsyncPacing(benchmark::State& state) {
    constexpr int kRecords = 50000;
    constexpr double kBudgetMs = 4.0;
    const std::filesystem::path path = core::userTempDir() / "bench_async_pacing.qlscene";
    {
        World world;
        fillMixed(world, kRecords);
        core::writeFileAtomically(path, sceneToJson(world));
    }
    // Wall time is what the budget bounds; thread CPU time shows the same steps without the
    // preemption of a busy machine.
    std::vector<double> steps;
    std::vector<double> cpuSteps;
    for (auto _ : state) {
        World world;
        std::vector<jobs::Counter> counters;
        AsyncSceneLoader loader({}, [&](std::function<void()> job) {
            counters.push_back(jobs::submitIo(std::move(job), 1, "Scene.loadAsync"));
        });
        std::uint32_t id = loader.load(path, SceneLoadMode::Single);
        for (const auto& counter : counters) {
            jobs::wait(counter);
        }
        while (!loader.progress(id).done) {
            auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMs();
            loader.update(world, {}, kBudgetMs);
            cpuSteps.push_back(threadCpuMs() - cpuStart);
            steps.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    std::filesystem::remove(path);
    std::sort(steps.begin(), steps.end());
    std::sort(cpuSteps.begin(), cpuSteps.end());
    auto at = [](const std::vector<double>& sorted, double q) {
        return sorted.empty() ? 0.0 : sorted[static_cast<std::size_t>(q * (sorted.size() - 1))];
    };
    state.counters["frames"] =
        static_cast<double>(steps.size()) / static_cast<double>(state.iterations());
    state.counters["step_p50_ms"] = at(steps, 0.5);
    state.counters["step_p99_ms"] = at(steps, 0.99);
    state.counters["cpu_p50_ms"] = at(cpuSteps, 0.5);
    state.counters["cpu_p99_ms"] = at(cpuSteps, 0.99);
}
BENCHMARK(BM_AsyncPacing)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
