// The frame cost of C++ script instances whose update does nothing: the player's side of the
// batch and the module's dispatch, in process and through QuorlanScriptHost.
#include "ecs/World.h"
#include "scripting/CppScript.h"
#include "scripting/CppScriptCVars.h"
#include "scripting/CppScriptSystem.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quorlan;

void frames(benchmark::State& state, bool inProcess) {
    const int count = static_cast<int>(state.range(0));
    ecs::World world;
    scripting::CppScriptSystem system;
    system.setModulePath(QUORLAN_RUNTIME_MODULE);
    system.setHostExecutable(QUORLAN_SCRIPT_HOST);
    system.setAllowInProcess(inProcess);
    for (int i = 0; i < count; ++i) {
        const ecs::Entity entity = world.createEntity("e" + std::to_string(i));
        scripting::CppScript script;
        script.class_name = "Empty";
        world.registry().emplace<scripting::CppScript>(entity.id, std::move(script));
    }
    system.start(&world);
    system.update(&world, 1.0f / 60.0f); // loads the module and creates the instances
    if (system.stats().instances != static_cast<std::uint32_t>(count) ||
        system.isInProcess() != inProcess) {
        state.SkipWithError("the module did not come up as asked");
        return;
    }
    for (auto _ : state) {
        system.update(&world, 1.0f / 60.0f);
    }
    state.counters["us_per_instance"] = benchmark::Counter(
        static_cast<double>(count) * 1e-6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    system.stop();
}

void InProcess(benchmark::State& state) {
    frames(state, true);
}
void ThroughHost(benchmark::State& state) {
    frames(state, false);
}

} // namespace

BENCHMARK(ThroughHost)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Last: once in this process, the module stays.
BENCHMARK(InProcess)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
