// A thousand characters walking over a floor of static boxes, stepped through the physics
// system; the counter gives the time per character per fixed step.
#include "ecs/World.h"
#include "physics/PhysicsComponents.h"
#include "physics/PhysicsSystem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace quorlan;

constexpr float kStep = 1.0f / 60.0f;
constexpr int kColumns = 40;
constexpr int kRows = 25; // 40 x 25 = 1,000 characters
constexpr float kSpacing = 1.5f;
constexpr int kTiles = 70; // 70 x 70 tiles of 1 m

void charactersOnBoxes(benchmark::State& state) {
    ecs::World world;
    physics::PhysicsSystem system;
    physics::PhysicsSettings settings;
    settings.max_bodies = 20000;
    system.setSettings(settings);
    system.start(world);
    for (int z = 0; z < kTiles; ++z) {
        for (int x = 0; x < kTiles; ++x) {
            ecs::Entity tile = world.createEntity();
            tile.setPosition({x - kTiles / 2.0f + 0.5f, -0.5f, z - kTiles / 2.0f + 0.5f});
            world.registry().emplace<physics::BoxCollider>(tile.id);
        }
    }
    std::vector<ecs::Entity> characters;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            ecs::Entity e = world.createEntity();
            e.setPosition({(c - kColumns / 2) * kSpacing, 0, (r - kRows / 2) * kSpacing});
            world.registry().emplace<physics::CharacterController>(e.id).keyboard = false;
            characters.push_back(e);
        }
    }
    for (int i = 0; i < 30; ++i) {
        system.update(world, kStep, true);
    }
    int step = 0;
    for (auto _ : state) {
        // Each character walks a small circle, so the crowd stays on the floor.
        float angle = float(step++) * kStep * 1.5f;
        core::Vec3 direction{std::cos(angle), 0, std::sin(angle)};
        for (ecs::Entity e : characters) {
            system.setMoveInput(e, direction, false);
        }
        system.update(world, kStep, true);
    }
    state.counters["per_character_step"] =
        benchmark::Counter(double(characters.size()) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["characters"] = double(characters.size());
}
BENCHMARK(charactersOnBoxes)->Unit(benchmark::kMillisecond);

} // namespace
