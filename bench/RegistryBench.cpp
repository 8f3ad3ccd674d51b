// Entity registry costs: creating entities with two components, walking a two-component view
// against a plain vector loop over the same data, and adding and removing components.
#include "ecs/Registry.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using quorlan::ecs::EntityId;
using quorlan::ecs::Registry;

struct Position {
    float x = 0, y = 0, z = 0;
};
struct Velocity {
    float x = 0, y = 0, z = 0;
};

constexpr int kCount = 1'000'000;
constexpr float kStep = 1.0f / 60.0f;

// The work of every walk.
inline void advance(Position& p, const Velocity& v) {
    p.x += v.x * kStep;
    p.y += v.y * kStep;
    p.z += v.z * kStep;
}

benchmark::Counter perEntity(std::int64_t entities) {
    return benchmark::Counter(static_cast<double>(entities),
                              benchmark::Counter::kIsIterationInvariantRate |
                                  benchmark::Counter::kInvert);
}

void fill(Registry& r) {
    for (int i = 0; i < kCount; ++i) {
        EntityId e = r.create();
        auto f = static_cast<float>(i);
        r.emplace<Position>(e, f, 0.0f, 0.0f);
        r.emplace<Velocity>(e, 1.0f, f * 0.001f, 0.5f);
    }
}

void CreateWithTwoComponents(benchmark::State& state) {
    for (auto _ : state) {
        Registry r;
        fill(r);
        benchmark::DoNotOptimize(r.alive());
    }
    state.counters["per_entity"] = perEntity(kCount);
}
BENCHMARK(CreateWithTwoComponents)->Unit(benchmark::kMillisecond);

// The floor of creation on this machine: the same values appended to two plain vectors, fresh
// memory included.
void VectorAppendTwoComponents(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<EntityId> ids;
        std::vector<Position> positions;
        std::vector<Velocity> velocities;
        for (int i = 0; i < kCount; ++i) {
            auto f = static_cast<float>(i);
            ids.push_back(EntityId{static_cast<std::uint32_t>(i)});
            positions.push_back({f, 0, 0});
            velocities.push_back({1, f * 0.001f, 0.5f});
        }
        benchmark::DoNotOptimize(velocities.data());
    }
    state.counters["per_entity"] = perEntity(kCount);
}
BENCHMARK(VectorAppendTwoComponents)->Unit(benchmark::kMillisecond);

void ViewTwoComponents(benchmark::State& state) {
    Registry r;
    fill(r);
    auto view = r.view<Position, Velocity>();
    for (auto _ : state) {
        view.each([](Position& p, Velocity& v) { advance(p, v); });
        benchmark::ClobberMemory();
    }
    state.counters["per_entity"] = perEntity(kCount);
}
BENCHMARK(ViewTwoComponents)->Unit(benchmark::kMillisecond);

// The floor: the same data and work in two plain vectors, walked first to last (the natural
// loop) and last to first (the order in which views walk).
template <bool kReverse> void VectorTwoComponents(benchmark::State& state) {
    std::vector<Position> positions(kCount);
    std::vector<Velocity> velocities(kCount);
    for (int i = 0; i < kCount; ++i) {
        auto f = static_cast<float>(i);
        positions[i] = {f, 0, 0};
        velocities[i] = {1, f * 0.001f, 0.5f};
    }
    auto step = [&](std::size_t i) { advance(positions[i], velocities[i]); };
    for (auto _ : state) {
        if constexpr (kReverse) {
            for (std::size_t i = positions.size(); i > 0; --i) {
                step(i - 1);
            }
        } else {
            for (std::size_t i = 0; i < positions.size(); ++i) {
                step(i);
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["per_entity"] = perEntity(kCount);
}
BENCHMARK(VectorTwoComponents<false>)->Name("VectorTwoComponents")->Unit(benchmark::kMillisecond);
BENCHMARK(VectorTwoComponents<true>)
    ->Name("VectorTwoComponentsReverse")
    ->Unit(benchmark::kMillisecond);

// A view whose second storage is in another order, so every entity takes the sparse lookup.
void ViewTwoComponentsShuffled(benchmark::State& state) {
    Registry r;
    std::vector<EntityId> ids;
    for (int i = 0; i < kCount; ++i) {
        ids.push_back(r.create());
        r.emplace<Position>(ids.back(), static_cast<float>(i), 0.0f, 0.0f);
    }
    std::uint32_t seed = 12345;
    for (int i = kCount - 1; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(ids[static_cast<std::size_t>(i)], ids[seed % static_cast<std::uint32_t>(i + 1)]);
    }
    for (EntityId e : ids) {
        r.emplace<Velocity>(e, 1.0f, 0.0f, 0.5f);
    }
    auto view = r.view<Position, Velocity>();
    for (auto _ : state) {
        view.each([](Position& p, Velocity& v) { advance(p, v); });
        benchmark::ClobberMemory();
    }
    state.counters["per_entity"] = perEntity(kCount);
}
BENCHMARK(ViewTwoComponentsShuffled)->Unit(benchmark::kMillisecond);

// Adds a component to entities that lack it and removes it from those that have it, over a
// spread of entities.
void AddRemoveChurn(benchmark::State& state) {
    constexpr int kTouched = 100'000;
    Registry r;
    std::vector<EntityId> ids;
    for (int i = 0; i < kCount; ++i) {
        ids.push_back(r.create());
        r.emplace<Position>(ids.back());
        if (i % 2 == 0) {
            r.emplace<Velocity>(ids.back());
        }
    }
    std::uint32_t seed = 7;
    for (auto _ : state) {
        for (int i = 0; i < kTouched; ++i) {
            seed = seed * 1664525u + 1013904223u;
            EntityId e = ids[seed % kCount];
            if (!r.remove<Velocity>(e)) {
                r.emplace<Velocity>(e);
            }
        }
    }
    state.counters["per_change"] = perEntity(kTouched);
}
BENCHMARK(AddRemoveChurn)->Unit(benchmark::kMillisecond);

// Destroys entities and creates new ones with two components in their place.
void CreateDestroyChurn(benchmark::State& state) {
    constexpr int kTouched = 100'000;
    Registry r;
    fill(r);
    std::vector<EntityId> ids;
    r.view<Position>().each([&](EntityId e, Position&) { ids.push_back(e); });
    std::uint32_t seed = 11;
    for (auto _ : state) {
        for (int i = 0; i < kTouched; ++i) {
            seed = seed * 1664525u + 1013904223u;
            EntityId& slot = ids[seed % kCount];
            r.destroy(slot);
            slot = r.create();
            r.emplace<Position>(slot);
            r.emplace<Velocity>(slot);
        }
    }
    state.counters["per_change"] = perEntity(kTouched);
}
BENCHMARK(CreateDestroyChurn)->Unit(benchmark::kMillisecond);

} // namespace
