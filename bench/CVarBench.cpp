// Cost of reading console variables: the static object's value (what hot paths do), a text
// value, and a lookup by name among a realistic number of registered variables.
#include "core/CVar.h"
#include "core/CVarRegistry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quorlan::cvar;

CVar<float> slowFrameMs("perf.SlowFrameMs", 150.0f, "Fotograma lento en milisegundos.",
                        CVarFlag::Saved, 5.0f, 10000.0f);
CVar<std::string> compiler("script.cpp.Compiler", "clang++", "Compilador de scripts.", 0);

// The engine declares over a hundred variables; the lookup scans them.
struct Crowd {
    std::vector<std::unique_ptr<CVar<int>>> vars;
    Crowd() {
        for (int i = 0; i < 120; ++i) {
            std::string name = "bench.group" + std::to_string(i % 12) + ".Var" + std::to_string(i);
            vars.push_back(std::make_unique<CVar<int>>(name.c_str(), i, nullptr, 0, 0, 1000));
        }
    }
};
Crowd crowd;

void scalarValue(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(slowFrameMs.value());
    }
}
BENCHMARK(scalarValue);

void textValue(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(compiler.value());
    }
}
BENCHMARK(textValue);

void registryFind(benchmark::State& state) {
    // The last variable registered: the worst case of the scan short of a miss.
    CVarRegistry& registry = CVarRegistry::instance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry.find(" bench.group11.var119 "));
    }
}
BENCHMARK(registryFind);

void registryFindShort(benchmark::State& state) {
    CVarRegistry& registry = CVarRegistry::instance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry.find("perf.slowframems"));
    }
}
BENCHMARK(registryFindShort);

} // namespace
