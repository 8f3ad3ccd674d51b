// Velocities, forces, torques and impulses applied to single bodies, step by step.
#include "PhysicsScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorlan::physics {
namespace {

using test::kStep;
using test::PhysicsScene;

// A 2 kg dynamic box floating without gravity or damping.
ecs::Entity floatingBox(PhysicsScene& s, int type = 1) {
    ecs::Entity e = s.box("caja", {0, 5, 0}, {1, 1, 1}, type);
    Rigidbody& r = s.body(e);
    r.mass = 2;
    r.use_gravity = false;
    r.linear_damping = 0;
    r.angular_damping = 0;
    s.frames(1);
    return e;
}

TEST(BodyControl, ForceModesChangeTheVelocityByTheirRule) {
    struct Case {
        const char* name;
        std::int32_t mode;
        core::Vec3 value;
        float gainAfterOneStep;
    };
    const Case cases[] = {
        {"force of 2 g newtons", 0, {0, 19.62f, 0}, 9.81f / 60},
        {"acceleration times the mass", 1, {0, 9.81f, 0}, 9.81f / 60},
        {"impulse over the mass", 2, {0, 2, 0}, 1},
        {"velocity change", 3, {0, 1, 0}, 1},
        {"mode 4 does nothing", 4, {0, 100, 0}, 0},
        {"mode -1 does nothing", -1, {0, 100, 0}, 0},
    };
    for (const Case& c : cases) {
        PhysicsScene s;
        ecs::Entity e = floatingBox(s);
        float before = s.physics.velocity(e).y;
        s.physics.addForce(e, c.value, c.mode);
        s.physics.stepOnce(s.world);
        EXPECT_NEAR(s.physics.velocity(e).y - before, c.gainAfterOneStep, 1e-4f) << c.name;
        // A force lasts one step only.
        float after = s.physics.velocity(e).y;
        s.physics.stepOnce(s.world);
        EXPECT_NEAR(s.physics.velocity(e).y, after, 1e-5f) << c.name;
    }
}

TEST(BodyControl, VelocityChangeIsExactAtOnceAndImpulsesAtAPointIgnoreTheMass) {
    PhysicsScene s;
    ecs::Entity e = floatingBox(s);
    s.physics.addForce(e, {0, 1, 0}, 3);
    EXPECT_FLOAT_EQ(s.physics.velocity(e).y, 1.0f);
    core::Vec3 centre = s.physics.bodyPosition(e);
    s.physics.addForceAtPosition(e, {1, 0, 0}, centre, 3);
    EXPECT_FLOAT_EQ(s.physics.velocity(e).x, 0.5f) << "the plain vector over 2 kg";
}

TEST(BodyControl, TorqueModes) {
    struct Case {
        std::int32_t mode;
        float gain;
    };
    const Case cases[] = {{1, 1.0f / 60}, {3, 1}, {4, 0}, {-1, 0}};
    for (const Case& c : cases) {
        PhysicsScene s;
        ecs::Entity e = floatingBox(s);
        s.physics.addTorque(e, {0, 1, 0}, c.mode);
        EXPECT_NEAR(s.physics.angularVelocity(e).y, c.gain, 1e-6f) << "mode " << c.mode;
    }
    PhysicsScene s;
    ecs::Entity e = floatingBox(s);
    s.physics.addTorque(e, {0, 1, 0}, 0);
    s.physics.stepOnce(s.world);
    EXPECT_GT(s.physics.angularVelocity(e).y, 0) << "a torque turns the body over the step";
}

TEST(BodyControl, OnlyDynamicBodiesTakeVelocitiesAndForces) {
    for (int type : {0, 2}) {
        PhysicsScene s;
        ecs::Entity e = floatingBox(s, type);
        s.physics.setVelocity(e, {1, 2, 3});
        s.physics.addForce(e, {0, 1, 0}, 3);
        s.physics.setAngularVelocity(e, {0, 1, 0});
        EXPECT_EQ(s.physics.velocity(e), (core::Vec3{})) << type;
        EXPECT_EQ(s.physics.angularVelocity(e), (core::Vec3{})) << type;
        EXPECT_TRUE(s.physics.hasBody(e));
    }
}

TEST(BodyControl, EntitiesWithoutBodiesReadZeroAndStoppedWorldsDoNothing) {
    PhysicsScene s;
    ecs::Entity bare = s.world.createEntity("sin cuerpo");
    bare.setPosition({1, 2, 3});
    s.frames(1);
    EXPECT_FALSE(s.physics.hasBody(bare));
    EXPECT_EQ(s.physics.velocity(bare), (core::Vec3{}));
    EXPECT_EQ(s.physics.bodyPosition(bare), (core::Vec3{1, 2, 3}));
    EXPECT_FALSE(s.physics.isSleeping(bare));

    ecs::Entity e = floatingBox(s);
    s.physics.clear();
    s.physics.addForce(e, {0, 1, 0}, 3);
    EXPECT_FALSE(s.physics.hasBody(e));
    EXPECT_EQ(s.physics.velocity(e), (core::Vec3{}));
}

TEST(BodyControl, SleepAndWake) {
    PhysicsScene s;
    ecs::Entity e = floatingBox(s);
    EXPECT_FALSE(s.physics.isSleeping(e));
    s.physics.sleep(e);
    EXPECT_TRUE(s.physics.isSleeping(e));
    s.physics.wakeUp(e);
    EXPECT_FALSE(s.physics.isSleeping(e));
    s.physics.sleep(e);
    s.physics.addForce(e, {0, 1, 0}, 0);
    EXPECT_FALSE(s.physics.isSleeping(e)) << "every force mode wakes the body";
}

TEST(BodyControl, IgnoredPairsAreReported) {
    PhysicsScene s;
    ecs::Entity a = s.box("a", {0, 0, 0}, {1, 1, 1}, 1);
    ecs::Entity b = s.box("b", {3, 0, 0}, {1, 1, 1}, 1);
    EXPECT_FALSE(s.physics.isCollisionIgnored(a, b));
    s.physics.ignoreCollision(a, b, true);
    EXPECT_TRUE(s.physics.isCollisionIgnored(b, a));
}

} // namespace
} // namespace quorlan::physics
