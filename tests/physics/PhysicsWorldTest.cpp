// The physics world driven frame by frame with a scripted time sequence: no clock, no sleeping.
#include "PhysicsScene.h"

#include "ecs/Components.h"
#include "ecs/World.h"
#include "physics/PhysicsComponents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace quorlan::physics {
namespace {

using test::kStep;
using Scene = test::PhysicsScene;

constexpr float kPi = 3.14159265f;

TEST(PhysicsWorld, ABoxDroppedTenMetresLandsAtTheFreeFallTime) {
    Scene s;
    s.floor();
    ecs::Entity box = s.box("caja", {0, 10.5f, 0}, {1, 1, 1}, 1);
    s.body(box).linear_damping = 0;
    int landed = -1;
    for (int frame = 1; frame <= 200 && landed < 0; ++frame) {
        s.frames(1);
        if (s.count(kCollisionEnter) > 0) {
            landed = frame;
        }
    }
    // t = sqrt(2 h / g).
    float expected = std::sqrt(2 * 10 / 9.81f);
    ASSERT_GT(landed, 0);
    EXPECT_NEAR(landed * kStep, expected, 0.05f);
    s.frames(60);
    EXPECT_NEAR(box.worldPosition().y, 0.5f, 0.05f);
}

TEST(PhysicsWorld, AnOffCentreColliderSpinsAboutItsCentreOfMass) {
    Scene s;
    ecs::Entity e = s.box("helice", {0, 0, 0}, {1, 1, 1}, 1);
    s.world.registry().get<BoxCollider>(e.id).center = {1, 0, 0};
    Rigidbody& r = s.body(e);
    r.use_gravity = false;
    r.angular_damping = 0;
    r.initial_angular_velocity = {0, 1, 0};
    int steps = 0;
    for (float target : {kPi / 2, kPi}) {
        while (steps * kStep < target) {
            s.physics.stepOnce(s.world);
            ++steps;
        }
        float theta = steps * kStep;
        core::Vec3 p = e.worldPosition();
        // The box's centre stays at (1, 0, 0); the entity's origin circles around it.
        EXPECT_NEAR(p.x, 1 - std::cos(theta), 0.02f) << target;
        EXPECT_NEAR(p.z, std::sin(theta), 0.02f) << target;
        EXPECT_NEAR(p.y, 0, 1e-4f);
    }
}

TEST(PhysicsWorld, ABoxOnAFloorEntersStaysThenFallsSilentAsleep) {
    Scene s;
    ecs::Entity floor = s.floor();
    ecs::Entity box = s.box("caja", {0, 1.0f, 0}, {1, 1, 1}, 1);
    s.frames(600);
    EXPECT_EQ(s.count(kCollisionEnter), 1);
    EXPECT_GT(s.count(kCollisionStay), 0);
    EXPECT_EQ(s.count(kCollisionExit), 0);
    const PhysicsEvent& enter = s.heard.front();
    EXPECT_TRUE((enter.entity == box && enter.other == floor) ||
                (enter.entity == floor && enter.other == box));
    // The normal points from `entity` to `other`.
    float down = enter.entity == box ? -1.0f : 1.0f;
    EXPECT_NEAR(enter.normal.y, down, 0.01f);
    EXPECT_NEAR(enter.swapped().normal.y, -down, 0.01f);
    EXPECT_EQ(enter.swapped().entity, enter.other);

    s.heard.clear();
    s.frames(60);
    EXPECT_TRUE(s.heard.empty()) << "asleep, yet " << s.heard.size() << " events";
    EXPECT_EQ(s.physics.stats().numActiveBodies, 0u);
    EXPECT_EQ(s.physics.stats().numCollisionContacts, 1u);
    EXPECT_NEAR(box.worldPosition().y, 0.5f, 0.05f);
}

TEST(PhysicsWorld, TriggerEventsAreToldFromTheSensorsSide) {
    Scene s;
    ecs::Entity zone = s.box("zona", {0, 0, 0}, {4, 4, 4}, -1, true);
    ecs::Entity ball = s.world.createEntity("bola");
    ball.setPosition({0, 4, 0});
    s.world.registry().emplace<SphereCollider>(ball.id);
    s.world.registry().emplace<Rigidbody>(ball.id);
    s.frames(120);
    ASSERT_EQ(s.count(kTriggerEnter), 1);
    EXPECT_EQ(s.count(kTriggerExit), 1);
    EXPECT_EQ(s.count(kCollisionEnter), 0);
    for (const PhysicsEvent& e : s.heard) {
        EXPECT_EQ(e.entity, zone) << eventKindName(e.kind);
        EXPECT_EQ(e.other, ball) << eventKindName(e.kind);
    }
    // The ball fell through: a trigger has no contact response.
    EXPECT_LT(ball.worldPosition().y, -2.0f);
}

TEST(PhysicsWorld, DestroyingATouchingBodyEndsItsPairAtOnce) {
    Scene s;
    s.floor();
    ecs::Entity box = s.box("caja", {0, 0.5f, 0}, {1, 1, 1}, 1);
    s.frames(10);
    ASSERT_EQ(s.count(kCollisionEnter), 1);
    std::uint64_t stepBefore = s.physics.stats().steps;
    s.heard.clear();
    s.world.destroyEntity(box);
    s.frames(1);
    ASSERT_EQ(s.count(kCollisionExit), 1);
    // Sent by the synchronisation, before this frame's step.
    EXPECT_EQ(s.heard.front().kind, kCollisionExit);
    EXPECT_EQ(s.heard.front().step, stepBefore);
    EXPECT_EQ(s.physics.stats().numCollisionContacts, 0u);
}

TEST(PhysicsWorld, TwoCollidersOfOneEntityNeverTouch) {
    Scene s;
    ecs::Entity e = s.box("doble", {0, 0, 0}, {1, 1, 1}, 1);
    SphereCollider& sensor = s.world.registry().emplace<SphereCollider>(e.id);
    sensor.is_trigger = true;
    sensor.radius = 2;
    s.frames(30);
    EXPECT_TRUE(s.heard.empty());
    EXPECT_EQ(s.physics.bodyCount(), 2u);
}

TEST(PhysicsWorld, IgnoredPairsStopCollidingFromTheNextStep) {
    Scene s;
    ecs::Entity floor = s.floor();
    ecs::Entity box = s.box("caja", {0, 0.5f, 0}, {1, 1, 1}, 1);
    s.body(box).allow_sleep = false;
    s.frames(30);
    ASSERT_EQ(s.count(kCollisionEnter), 1);

    s.physics.ignoreCollision(box, box, true);
    EXPECT_FALSE(s.physics.isIgnoredPair(box.id, box.id));
    s.physics.ignoreCollision(box, floor, true);
    s.physics.ignoreCollision(box, floor, true);
    EXPECT_TRUE(s.physics.isIgnoredPair(floor.id, box.id));
    s.heard.clear();
    s.frames(1);
    EXPECT_EQ(s.count(kCollisionExit), 1);
    s.frames(60);
    EXPECT_LT(box.worldPosition().y, -1.0f);
    EXPECT_EQ(s.count(kCollisionEnter), 0);

    // One "false" undoes both "true"s.
    s.physics.ignoreCollision(box, floor, false);
    EXPECT_FALSE(s.physics.isIgnoredPair(box.id, floor.id));
}

TEST(PhysicsWorld, AMassChangeKeepsTheVelocityAndRestartsContacts) {
    Scene s;
    ecs::Entity faller = s.box("cae", {10, 50, 0}, {1, 1, 1}, 1);
    s.body(faller).linear_damping = 0;
    // Written at the step pose, so each frame shows that frame's step.
    s.body(faller).interpolate = false;
    s.frames(30);
    float before = faller.worldPosition().y;
    s.frames(1);
    float drop = before - faller.worldPosition().y;
    s.body(faller).mass = 5;
    before = faller.worldPosition().y;
    s.frames(1);
    // A body rebuilt from rest would barely move in one step.
    EXPECT_NEAR(before - faller.worldPosition().y, drop + 9.81f * kStep * kStep, 0.01f);

    s.floor();
    ecs::Entity box = s.box("caja", {0, 0.5f, 0}, {1, 1, 1}, 1);
    s.body(box).allow_sleep = false;
    s.frames(10);
    s.heard.clear();
    s.body(box).mass = 3;
    s.frames(10);
    ASSERT_GE(s.heard.size(), 2u);
    EXPECT_EQ(s.heard[0].kind, kCollisionExit);
    EXPECT_EQ(s.heard[1].kind, kCollisionEnter);
}

TEST(PhysicsWorld, TheColliderPastMaxBodiesGetsNoBody) {
    PhysicsSettings settings;
    settings.max_bodies = 16;
    Scene s(settings);
    for (int i = 0; i < 16; ++i) {
        s.box("caja", {float(i) * 2, 0, 0}, {1, 1, 1}, 0);
    }
    s.frames(1);
    EXPECT_EQ(s.physics.bodyCount(), 16u);
    s.box("una mas", {0, 5, 0}, {1, 1, 1}, 0);
    testing::internal::CaptureStderr();
    s.frames(1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[Fisica] No quedan cuerpos libres (sube max_bodies en los ajustes de "
                   "fisica)\n");
    EXPECT_EQ(s.physics.bodyCount(), 16u);
}

TEST(PhysicsWorld, KeyedStaticMeshesOutliveClearAndMakeNoEvents) {
    PhysicsSystem physics;
    ecs::World world;
    // A 20 m quad as two triangles, and a stray seventh vertex.
    std::vector<core::Vec3> quad{{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {-10, 0, -10},
                                 {10, 0, 10},   {10, 0, -10}, {3, 3, 3}};
    physics.setStaticMesh(7, {0, 0, 0}, std::vector<core::Vec3>(quad), 0);
    EXPECT_EQ(physics.staticMeshCount(), 1u);
    EXPECT_EQ(physics.bodyCount(), 0u);
    physics.start(world);
    EXPECT_EQ(physics.bodyCount(), 1u);
    physics.clear();
    EXPECT_EQ(physics.staticMeshCount(), 1u);
    physics.start(world);
    physics.start(world);
    EXPECT_EQ(physics.bodyCount(), 1u);
    physics.setStaticMesh(7, {0, 0, 0}, std::vector<core::Vec3>(quad), 0);
    EXPECT_EQ(physics.bodyCount(), 1u);

    int events = 0;
    physics.addEventListener([&](const PhysicsEvent&) { ++events; });
    ecs::Entity box = world.createEntity("caja");
    box.setPosition({0, 2, 0});
    world.registry().emplace<BoxCollider>(box.id);
    world.registry().emplace<Rigidbody>(box.id);
    for (int i = 0; i < 120; ++i) {
        physics.update(world, kStep, true);
    }
    EXPECT_NEAR(box.worldPosition().y, 0.5f, 0.05f);
    EXPECT_EQ(events, 0);

    testing::internal::CaptureStderr();
    physics.setStaticMesh(8, {}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, 40);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Fisica] Malla estatica no valida: ningun triangulo tiene area\n");
    EXPECT_EQ(physics.staticMeshCount(), 2u);
    physics.setStaticMesh(7, {}, {{0, 0, 0}, {1, 0, 0}}, 0);
    EXPECT_EQ(physics.staticMeshCount(), 1u);
    EXPECT_EQ(physics.bodyCount(), 1u); // the box
}

TEST(PhysicsWorld, ListenersAreCalledInOrderAndMayLeaveDuringACall) {
    PhysicsSystem physics;
    ecs::World world;
    physics.start(world);
    ecs::Entity a = world.createEntity("a");
    ecs::Entity b = world.createEntity("b");
    std::vector<std::string> calls;
    int self = 0;
    self = physics.addEventListener([&](const PhysicsEvent&) {
        calls.push_back("uno");
        physics.removeEventListener(self);
        physics.addEventListener([&](const PhysicsEvent&) { calls.push_back("nuevo"); });
        physics.clear(); // refused inside a listener
    });
    int second = physics.addEventListener([&](const PhysicsEvent&) { calls.push_back("dos"); });
    physics.addEventListener(
        b, [&](const PhysicsEvent& e) { calls.push_back(e.entity == b ? "b" : "?"); });
    EXPECT_EQ(self, 1);
    EXPECT_EQ(second, 2);

    PhysicsEvent event;
    event.kind = kParticleCollision;
    event.entity = a;
    event.other = b;
    event.normal = {0, 1, 0};
    event.step = 99;
    physics.emitEvent(event);
    EXPECT_EQ(calls, (std::vector<std::string>{"uno", "dos", "b"}));
    EXPECT_TRUE(physics.isRunning());
    ASSERT_EQ(physics.events().size(), 1u);
    EXPECT_EQ(physics.events()[0].step, 0u);

    calls.clear();
    physics.emitEvent(event);
    EXPECT_EQ(calls, (std::vector<std::string>{"dos", "b", "nuevo"}));
    EXPECT_STREQ(eventKindName(7), "?");
    EXPECT_TRUE(isTriggerKind(kTriggerStay));
    EXPECT_FALSE(isTriggerKind(kParticleCollision));
}

TEST(PhysicsWorld, FramesThatDoNotSimulateFreezeTime) {
    Scene s;
    ecs::Entity box = s.box("caja", {0, 5, 0}, {1, 1, 1}, 1);
    EXPECT_EQ(s.physics.update(s.world, 0.5f, false), 0);
    EXPECT_EQ(s.physics.bodyCount(), 1u);
    EXPECT_EQ(box.worldPosition().y, 5.0f);
    // Half a step left over: the entity shows the middle of the first step.
    EXPECT_EQ(s.physics.update(s.world, 1.5f * kStep, true), 1);
    EXPECT_LT(box.worldPosition().y, 5.0f);
    EXPECT_NEAR(s.physics.simulatedTime(), kStep, 1e-9);

    s.physics.clear();
    EXPECT_EQ(s.physics.update(s.world, kStep, true), 0);
    EXPECT_EQ(s.physics.stats().steps, 0u);
    EXPECT_EQ(s.physics.bodyCount(), 0u);
}

TEST(PhysicsWorld, GravityFactorsSurviveANewGravity) {
    Scene s;
    ecs::Entity half = s.box("media", {0, 100, 0}, {1, 1, 1}, 1);
    s.body(half).gravity_scale = 0.5f;
    s.body(half).linear_damping = 0;
    ecs::Entity none = s.box("sin", {5, 100, 0}, {1, 1, 1}, 1);
    s.body(none).use_gravity = false;
    s.frames(1);
    PhysicsSettings settings = s.physics.settings();
    settings.gravity = {0, -20, 0};
    s.physics.setSettings(settings);
    float start = half.worldPosition().y;
    s.frames(60);
    // Half of 20 m/s^2 for one second, from the small speed it had.
    EXPECT_NEAR(start - half.worldPosition().y, 5.0f, 0.3f);
    EXPECT_EQ(none.worldPosition().y, 100.0f);
}

TEST(PhysicsWorld, AKinematicBodyPushesWhatLiesInItsWay) {
    Scene s;
    ecs::Entity pusher = s.box("empuja", {0, 0.49f, 0}, {1, 1, 1}, 2);
    ecs::Entity floor = s.floor();
    ecs::Entity crate = s.box("caja", {1.5f, 0.5f, 0}, {1, 1, 1}, 1);
    s.frames(10);
    for (int i = 0; i < 60; ++i) {
        pusher.setPosition({i * 0.05f, 0.5f, 0});
        s.frames(1);
    }
    // Kinematic bodies are led by their transform, never written back.
    EXPECT_NEAR(pusher.worldPosition().x, 59 * 0.05f, 1e-5f);
    EXPECT_GT(crate.worldPosition().x, 3.4f);
    // Kinematic against static forms a pair too.
    bool touchedFloor = std::any_of(s.heard.begin(), s.heard.end(), [&](const PhysicsEvent& e) {
        return e.kind == kCollisionEnter && ((e.entity == pusher && e.other == floor) ||
                                             (e.entity == floor && e.other == pusher));
    });
    EXPECT_TRUE(touchedFloor);
}

TEST(PhysicsWorld, StartingAgainRebuildsFromTheComponents) {
    Scene s;
    s.floor();
    s.box("caja", {0, 0.5f, 0}, {1, 1, 1}, 1);
    s.frames(5);
    EXPECT_EQ(s.physics.bodyCount(), 2u);
    EXPECT_EQ(s.physics.stats().steps, 5u);
    s.physics.start(s.world);
    EXPECT_EQ(s.physics.bodyCount(), 0u);
    EXPECT_EQ(s.physics.stats().steps, 0u);
    s.frames(1);
    EXPECT_EQ(s.physics.bodyCount(), 2u);
    s.physics.clear();
    s.physics.clear();
    PhysicsStats idle = s.physics.stats();
    EXPECT_EQ(idle.numBodies + idle.numActiveBodies + idle.numCollisionContacts, 0u);
    EXPECT_EQ(idle.steps, 0u);
    EXPECT_FALSE(s.physics.isRunning());
}

TEST(PhysicsWorld, AWorldHoldsAtLeastSixteenBodies) {
    PhysicsSettings settings;
    settings.max_bodies = 0;
    Scene s(settings);
    for (int i = 0; i < 17; ++i) {
        s.box("caja", {float(i) * 2, 0, 0}, {1, 1, 1}, 0);
    }
    testing::internal::CaptureStderr();
    s.frames(1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.physics.bodyCount(), 16u);
}

TEST(PhysicsWorld, CollidersFollowTheirSettings) {
    struct Case {
        const char* name;
        std::function<void(Scene&, ecs::Entity floor, ecs::Entity box)> setUp;
        // Where the box's centre ends up after two seconds; below -1 means it fell through.
        float restingHeight;
        std::string err;
    };
    const Case cases[] = {
        {"a plain box rests on the floor", [](Scene&, ecs::Entity, ecs::Entity) {}, 0.5f, ""},
        {"twice the scale stands twice as high",
         [](Scene&, ecs::Entity, ecs::Entity box) {
             box.setScale({2, 2, 2});
         },
         1.0f, ""},
        {"a zero scale keeps the unscaled shape",
         [](Scene&, ecs::Entity, ecs::Entity box) {
             box.setScale({0, 1, 1});
         },
         0.5f, "[Fisica] caja: escala no valida (una escala nula no tiene forma)\n"},
        {"layers that do not collide",
         [](Scene& s, ecs::Entity, ecs::Entity box) {
             s.world.registry().get<ecs::EntityInfo>(box.id).layer = 3;
         },
         -1, ""},
        {"an include override wins over the matrix",
         [](Scene& s, ecs::Entity, ecs::Entity box) {
             s.world.registry().get<ecs::EntityInfo>(box.id).layer = 3;
             s.body(box).include_layers = 1u << 0;
         },
         0.5f, ""},
        {"an exclude override wins over everything",
         [](Scene& s, ecs::Entity floor, ecs::Entity box) {
             s.body(box).exclude_layers = 1u << 0;
             s.world.registry().get<BoxCollider>(floor.id).include_layers = 1u << 0;
         },
         -1, ""},
        {"a plane holds static ground",
         [](Scene& s, ecs::Entity floor, ecs::Entity) {
             s.world.registry().remove<BoxCollider>(floor.id);
             s.world.registry().emplace<PlaneCollider>(floor.id);
             floor.setPosition({0, 0, 0});
         },
         0.5f, ""},
        {"a dynamic body ignores its plane, once",
         [](Scene& s, ecs::Entity, ecs::Entity box) {
             s.world.registry().emplace<PlaneCollider>(box.id);
         },
         0.5f, "[Fisica] caja: un Plane Collider no puede ser dinamico (se ignora)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsSettings settings;
        settings.setLayersCollide(0, 3, false);
        Scene s(settings);
        ecs::Entity floor = s.floor();
        ecs::Entity box = s.box("caja", {0, 2, 0}, {1, 1, 1}, 1);
        c.setUp(s, floor, box);
        testing::internal::CaptureStderr();
        s.frames(120);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        if (c.restingHeight < 0) {
            EXPECT_LT(box.worldPosition().y, -1.0f);
        } else {
            EXPECT_NEAR(box.worldPosition().y, c.restingHeight, 0.05f);
        }
    }
}

TEST(PhysicsWorld, TheBouncierColliderDecides) {
    struct Case {
        const char* name;
        float ball;
        float floor;
        bool bounces;
    };
    for (const Case& c :
         {Case{"neither bounces", 0, 0, false}, Case{"the ball bounces", 1, 0, true},
          Case{"the floor bounces", 0, 1, true}}) {
        SCOPED_TRACE(c.name);
        Scene s;
        ecs::Entity floor = s.floor();
        s.world.registry().get<BoxCollider>(floor.id).bounciness = c.floor;
        ecs::Entity ball = s.world.createEntity("bola");
        ball.setPosition({0, 3, 0});
        s.world.registry().emplace<SphereCollider>(ball.id).bounciness = c.ball;
        s.world.registry().emplace<Rigidbody>(ball.id).linear_damping = 0;
        float highest = 0;
        bool landed = false;
        for (int i = 0; i < 150; ++i) {
            s.frames(1);
            landed = landed || s.count(kCollisionEnter) > 0;
            if (landed) {
                highest = std::max(highest, ball.worldPosition().y);
            }
        }
        EXPECT_EQ(highest > 1.5f, c.bounces) << highest;
    }
}

TEST(PhysicsWorld, AnOriginShiftMovesBodiesWithTheirEntities) {
    Scene s;
    std::vector<core::Vec3> quad{{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10},
                                 {-10, 0, -10}, {10, 0, 10},  {10, 0, -10}};
    s.physics.setStaticMesh(1, {0, 0, 0}, std::move(quad), 0);
    ecs::Entity box = s.box("caja", {0, 0.5f, 0}, {1, 1, 1}, 1);
    s.frames(30);
    s.world.shiftOrigin({100, 5, 0});
    s.physics.shiftOrigin({100, 5, 0});
    s.frames(30);
    EXPECT_NEAR(box.worldPosition().x, -100, 0.01f);
    EXPECT_NEAR(box.worldPosition().y, -4.5f, 0.05f);
}

} // namespace
} // namespace quorlan::physics
