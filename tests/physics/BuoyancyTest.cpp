// Dynamic bodies floating in water given by a fake water source.
#include "PhysicsScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorlan::physics {
namespace {

using test::PhysicsScene;

// Calm water over everything with its surface at `height`.
PhysicsSystem::WaterProvider ocean(float height, float density, float drag) {
    return [=](ecs::World&) {
        BuoyantWater water;
        water.density = density;
        water.drag = drag;
        water.sample = [height](const core::Vec3&) {
            WaterSample s;
            s.inside = true;
            s.height = height;
            return s;
        };
        return std::vector<BuoyantWater>{water};
    };
}

TEST(Buoyancy, AHalfDensityBodyFloatsHalfUnder) {
    struct Case {
        const char* name;
        int shape;
    };
    // With a buoyancy factor of 2 the fluid is twice as dense as the body.
    const float density = 2 / 1.4f;
    for (const Case& c : {Case{"box", 0}, Case{"sphere", 1}, Case{"capsule", 2}}) {
        PhysicsScene s;
        s.physics.setWaterProvider(ocean(0, density, 1.5f));
        ecs::Entity e = s.world.createEntity(c.name);
        e.setPosition({0, 1, 0});
        auto& reg = s.world.registry();
        if (c.shape == 0) {
            reg.emplace<BoxCollider>(e.id);
        } else if (c.shape == 1) {
            reg.emplace<SphereCollider>(e.id).radius = 0.5f;
        } else {
            CapsuleCollider& capsule = reg.emplace<CapsuleCollider>(e.id);
            capsule.radius = 0.3f;
            capsule.height = 1.5f;
            capsule.axis = 0;
        }
        reg.emplace<Rigidbody>(e.id).mass = 10;
        s.frames(900);
        // Half the volume under: a symmetric body has its centre at the surface.
        EXPECT_NEAR(e.worldPosition().y, 0, 0.05f) << c.name;
    }
}

TEST(Buoyancy, ABodyAboveTheSurfaceGetsNothing) {
    PhysicsScene s;
    s.physics.setWaterProvider(ocean(0, 10, 1));
    ecs::Entity e = s.box("caja", {0, 3, 0}, {1, 1, 1}, 1);
    s.body(e).linear_damping = 0;
    s.frames(10);
    // Free fall for ten steps.
    EXPECT_NEAR(s.physics.velocity(e).y, -9.81f * 10 / 60, 0.02f);
}

TEST(Buoyancy, AWaterHeightThatIsNotANumberSkipsTheBody) {
    PhysicsScene s;
    s.physics.setWaterProvider(ocean(std::numeric_limits<float>::quiet_NaN(), 10, 1));
    ecs::Entity e = s.box("caja", {0, 0, 0}, {1, 1, 1}, 1);
    s.body(e).linear_damping = 0;
    s.frames(30);
    core::Vec3 p = e.worldPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_NEAR(s.physics.velocity(e).y, -9.81f * 30 / 60, 0.05f) << "falls as without water";
}

TEST(Buoyancy, TheCurrentCarriesAFloatingBody) {
    PhysicsScene s;
    s.physics.setWaterProvider([](ecs::World&) {
        BuoyantWater water;
        water.density = 2 / 1.4f;
        water.drag = 2;
        water.sample = [](const core::Vec3&) {
            WaterSample w;
            w.inside = true;
            w.flow = {1, 0, 0};
            return w;
        };
        return std::vector<BuoyantWater>{water};
    });
    ecs::Entity e = s.box("caja", {0, 0, 0}, {1, 1, 1}, 1);
    s.frames(600);
    EXPECT_NEAR(s.physics.velocity(e).x, 1, 0.1f);
}

} // namespace
} // namespace quorlan::physics
