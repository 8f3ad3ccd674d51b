// Ten thousand boxes falling into a pile, stepped through the physics system and, for
// comparison, through a bare rigid-body world of the same scene built here. Both run the same
// settle-in steps first and then time the same number of steps, so each iteration is one step
// of a pile in the same phase of its fall.
#include "ecs/World.h"
#include "physics/PhysicsComponents.h"
#include "physics/PhysicsSystem.h"

#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace quorlan;

constexpr float kStep = 1.0f / 60.0f;
constexpr int kSide = 25;
constexpr int kLayers = 16; // 25 x 25 x 16 = 10,000 boxes
constexpr int kSettleSteps = 90;
constexpr int kTimedSteps = 120;

core::Vec3 boxPosition(int x, int y, int z) {
    return {(x - kSide / 2) * 1.2f, 1.0f + y * 1.2f, (z - kSide / 2) * 1.2f};
}

void enginePile(benchmark::State& state) {
    ecs::World world;
    physics::PhysicsSystem system;
    physics::PhysicsSettings settings;
    settings.max_bodies = 20000;
    system.setSettings(settings);
    system.start(world);
    ecs::Entity floor = world.createEntity("suelo");
    floor.setPosition({0, -0.5f, 0});
    world.registry().emplace<physics::BoxCollider>(floor.id).size = {100, 1, 100};
    for (int y = 0; y < kLayers; ++y) {
        for (int z = 0; z < kSide; ++z) {
            for (int x = 0; x < kSide; ++x) {
                ecs::Entity e = world.createEntity();
                e.setPosition(boxPosition(x, y, z));
                world.registry().emplace<physics::BoxCollider>(e.id);
                world.registry().emplace<physics::Rigidbody>(e.id);
            }
        }
    }
    for (int i = 0; i < kSettleSteps; ++i) {
        system.update(world, kStep, true);
    }
    for (auto _ : state) {
        system.update(world, kStep, true);
    }
    state.counters["bodies"] = system.bodyCount();
}

// Drops every pair in one pass, so tearing the world down costs no search per body.
struct DropAllPairs final : btOverlapCallback {
    bool processOverlap(btBroadphasePair&) override { return true; }
};

void barePile(benchmark::State& state) {
    // Declared before the world: the world goes first.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 20000;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 20000;
    btDefaultCollisionConfiguration configuration(info);
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity({0, -9.81f, 0});
    auto addBox = [&](const btVector3& half, const btVector3& at, float mass) {
        auto shape = std::make_unique<btBoxShape>(half);
        shape->setMargin(0.05f);
        btVector3 inertia(0, 0, 0);
        if (mass > 0) {
            shape->calculateLocalInertia(mass, inertia);
        }
        btRigidBody::btRigidBodyConstructionInfo body(mass, nullptr, shape.get(), inertia);
        body.m_startWorldTransform.setOrigin(at);
        body.m_friction = 0.6f;
        body.m_linearDamping = 0.05f;
        body.m_angularDamping = 0.05f;
        // The project's default sleep threshold, as the physics system uses it.
        body.m_linearSleepingThreshold = 0.05f;
        body.m_angularSleepingThreshold = 0.05f;
        bodies.push_back(std::make_unique<btRigidBody>(body));
        world.addRigidBody(bodies.back().get());
        shapes.push_back(std::move(shape));
    };
    addBox({50, 0.5f, 50}, {0, -0.5f, 0}, 0);
    for (int y = 0; y < kLayers; ++y) {
        for (int z = 0; z < kSide; ++z) {
            for (int x = 0; x < kSide; ++x) {
                core::Vec3 p = boxPosition(x, y, z);
                addBox({0.5f, 0.5f, 0.5f}, {p.x, p.y, p.z}, 1);
            }
        }
    }
    for (int i = 0; i < kSettleSteps; ++i) {
        world.stepSimulation(kStep, 0, kStep);
    }
    for (auto _ : state) {
        world.stepSimulation(kStep, 0, kStep);
    }
    state.counters["bodies"] = double(bodies.size());
    DropAllPairs drop;
    world.getPairCache()->processAllOverlappingPairs(&drop, &dispatcher);
}

} // namespace

BENCHMARK(enginePile)
    ->Name("PhysicsPile/engine")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kTimedSteps);
BENCHMARK(barePile)
    ->Name("PhysicsPile/bare")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kTimedSteps);
