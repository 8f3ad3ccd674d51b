// Character controllers on a small course: walking, steps, slopes, grounding, jumps and the
// coyote time, crouching under a ceiling, pushing, platforms and meeting another character.
#include "PhysicsScene.h"

#include "ecs/SceneComponents.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorlan::physics {
namespace {

using test::kStep;
using test::PhysicsScene;

float horizontalSpeed(const core::Vec3& v) {
    return std::hypot(v.x, v.z);
}

TEST(CharacterController, StandsOnTheFloorAndReportsItsGround) {
    PhysicsScene s;
    ecs::Entity floor = s.floor();
    ecs::Entity hero = s.character("heroe", {0, 0.5f, 0});
    s.frames(60);
    CharacterState st = s.physics.characterState(hero);
    ASSERT_TRUE(st.valid);
    EXPECT_TRUE(st.grounded);
    EXPECT_EQ(st.groundState, kOnGround);
    EXPECT_EQ(st.ground, floor);
    EXPECT_NEAR(st.groundNormal.y, 1, 1e-3f);
    EXPECT_NEAR(hero.worldPosition().y, 0, 0.03f) << "the padding is all that separates them";
    EXPECT_NE(st.flags & kCollidedBelow, 0);
    EXPECT_TRUE(s.physics.hasCharacter(hero));
    EXPECT_EQ(s.physics.characterStateInParents(hero), 1);
}

TEST(CharacterController, FallsThroughTheAirUntilItLands) {
    PhysicsScene s;
    s.floor();
    ecs::Entity hero = s.character("heroe", {0, 3, 0});
    s.frames(2);
    EXPECT_EQ(s.physics.characterState(hero).groundState, kInAir);
    EXPECT_LT(s.physics.velocity(hero).y, 0);
    s.frames(60);
    EXPECT_TRUE(s.physics.characterState(hero).grounded);
    EXPECT_NEAR(hero.worldPosition().y, 0, 0.03f);
}

TEST(CharacterController, ReachesWalkingSpeedInATenthOfASecond) {
    PhysicsScene s;
    s.floor();
    ecs::Entity hero = s.character("heroe", {0, 0, 0});
    s.frames(10);
    s.physics.setMoveInput(hero, {1, 0, 0}, false);
    s.frames(6);
    EXPECT_NEAR(s.physics.velocity(hero).x, 4, 0.05f);
    s.frames(30);
    EXPECT_NEAR(s.physics.velocity(hero).x, 4, 0.05f);
    EXPECT_NEAR(s.physics.velocity(hero).y, 0, 0.05f);
}

// Walks towards +X for two seconds against a step of `height` at x = 1.5.
float feetAfterWalkingAt(float height, float& x) {
    PhysicsScene s;
    s.floor();
    s.box("escalon", {6.5f, height / 2, 0}, {10, height, 4}, -1);
    ecs::Entity hero = s.character("heroe", {0, 0, 0});
    s.frames(10);
    s.physics.setMoveInput(hero, {1, 0, 0}, false);
    s.frames(120);
    x = hero.worldPosition().x;
    return hero.worldPosition().y;
}

TEST(CharacterController, ClimbsAStepBelowItsStepOffsetOnly) {
    float x = 0;
    EXPECT_NEAR(feetAfterWalkingAt(0.30f, x), 0.30f, 0.04f) << "0.30 m is climbed";
    EXPECT_GT(x, 3.0f);
    EXPECT_NEAR(feetAfterWalkingAt(0.50f, x), 0, 0.04f) << "0.50 m is a wall";
    EXPECT_LT(x, 1.5f);
}

TEST(CharacterController, SlidesDownASlopeSteeperThanItsLimit) {
    struct Case {
        float degrees;
        bool slides;
    };
    for (const Case& c : {Case{50, true}, Case{30, false}}) {
        PhysicsScene s;
        s.floor();
        ecs::Entity ramp = s.box("rampa", {0, 2, 0}, {8, 0.2f, 4}, -1);
        ramp.setEulerAngles({0, 0, c.degrees});
        ecs::Entity hero = s.character("heroe", {0, 3.2f, 0});
        s.frames(30);
        float y0 = hero.worldPosition().y;
        s.frames(30);
        float dropped = y0 - hero.worldPosition().y;
        CharacterState st = s.physics.characterState(hero);
        if (c.slides) {
            EXPECT_GT(dropped, 0.1f) << c.degrees;
            EXPECT_FALSE(st.grounded) << c.degrees;
        } else {
            EXPECT_NEAR(dropped, 0, 0.02f) << c.degrees;
            EXPECT_TRUE(st.grounded) << c.degrees;
            EXPECT_NEAR(st.groundNormal.y, std::cos(c.degrees * core::kDegToRad), 0.01f);
        }
    }
}

TEST(CharacterController, WalksUpAWalkableRampAndSticksOnTheWayDown) {
    PhysicsScene s;
    s.floor();
    ecs::Entity ramp = s.box("rampa", {0, 0, 0}, {8, 0.2f, 4}, -1);
    ramp.setEulerAngles({0, 0, 20});
    ecs::Entity hero = s.character("heroe", {-2, 0, 0});
    s.frames(10);
    s.physics.setMoveInput(hero, {1, 0, 0}, false);
    s.frames(45);
    EXPECT_GT(hero.worldPosition().y, 0.3f) << "went up the 20 degree ramp";
    s.physics.setMoveInput(hero, {-1, 0, 0}, false);
    bool alwaysGrounded = true;
    for (int i = 0; i < 30; ++i) {
        s.frames(1);
        alwaysGrounded = alwaysGrounded && s.physics.characterState(hero).grounded;
    }
    EXPECT_TRUE(alwaysGrounded) << "stick to floor keeps it on the ramp going down";
}

TEST(CharacterController, JumpsToItsJumpHeight) {
    PhysicsScene s;
    s.floor();
    ecs::Entity hero = s.character("heroe", {0, 0, 0});
    s.frames(10);
    EXPECT_TRUE(s.physics.jump(hero, -1));
    float top = 0;
    for (int i = 0; i < 90; ++i) {
        s.frames(1);
        top = std::max(top, hero.worldPosition().y);
    }
    EXPECT_NEAR(top, 1.2f, 0.08f);
    EXPECT_TRUE(s.physics.characterState(hero).grounded);
    EXPECT_EQ(s.physics.characterState(hero).jumps, 0) << "landing resets the count";
}

TEST(CharacterController, MaxJumpsZeroNeverJumps) {
    PhysicsScene s;
    s.floor();
    ecs::Entity hero = s.character("heroe", {0, 0, 0});
    s.controller(hero).max_jumps = 0;
    s.frames(10);
    EXPECT_FALSE(s.physics.jump(hero, -1));
    s.frames(10);
    EXPECT_NEAR(hero.worldPosition().y, 0, 0.03f);
}

// Walks off a ledge and asks for a jump `delay` seconds after leaving the ground.
bool jumpsAfterLeavingTheLedge(float delay, std::int32_t maxJumps, std::int32_t* jumps) {
    PhysicsScene s;
    s.box("cornisa", {-5, -0.5f, 0}, {10, 1, 4}, -1);
    ecs::Entity hero = s.character("heroe", {-1, 0, 0});
    s.controller(hero).max_jumps = maxJumps;
    s.controller(hero).acceleration = 0;
    s.frames(10);
    s.physics.setMoveInput(hero, {1, 0, 0}, false);
    int guard = 0;
    while (s.physics.characterState(hero).groundState == kOnGround && guard++ < 120) {
        s.frames(1);
    }
    s.frames(int(std::lround(delay / kStep)));
    s.physics.jump(hero, -1);
    s.frames(1);
    *jumps = s.physics.characterState(hero).jumps;
    return s.physics.velocity(hero).y > 0;
}

TEST(CharacterController, CoyoteTimeAllowsALateJumpOnly) {
    std::int32_t jumps = 0;
    EXPECT_TRUE(jumpsAfterLeavingTheLedge(0.1f, 1, &jumps)) << "0.1 s after the edge";
    EXPECT_EQ(jumps, 1);
    EXPECT_FALSE(jumpsAfterLeavingTheLedge(0.2f, 1, &jumps)) << "0.2 s after the edge";
    EXPECT_TRUE(jumpsAfterLeavingTheLedge(0.2f, 2, &jumps)) << "a double jump still may";
    EXPECT_EQ(jumps, 2) << "the missed ground jump counts";
}

TEST(CharacterController, StaysCrouchedUnderALowCeiling) {
    PhysicsScene s;
    s.floor();
    s.box("techo", {0, 1.6f, 0}, {2, 0.2f, 4}, -1);
    ecs::Entity hero = s.character("heroe", {-3, 0, 0});
    s.frames(10);
    s.physics.setCrouch(hero, true);
    s.frames(2);
    ASSERT_TRUE(s.physics.characterState(hero).crouching);
    s.physics.setMoveInput(hero, {1, 0, 0}, false);
    while (hero.worldPosition().x < 0) {
        s.frames(1);
    }
    s.physics.setMoveInput(hero, {0, 0, 0}, false);
    s.frames(30);
    ASSERT_NEAR(hero.worldPosition().x, 0, 0.5f) << "walked under the ceiling crouched";
    s.physics.setCrouch(hero, false);
    s.frames(30);
    EXPECT_TRUE(s.physics.characterState(hero).crouching) << "no room to stand";
    EXPECT_NEAR(hero.worldPosition().y, 0, 0.03f);
    s.physics.setMoveInput(hero, {1, 0, 0}, false);
    s.frames(60);
    EXPECT_GT(hero.worldPosition().x, 1.5f);
    EXPECT_FALSE(s.physics.characterState(hero).crouching) << "stands up once out";
}

TEST(CharacterController, PushesABoxOnlyWhenAllowed) {
    for (bool push : {true, false}) {
        PhysicsScene s;
        s.floor();
        ecs::Entity crate = s.box("caja", {1.5f, 0.5f, 0}, {1, 1, 1}, 1);
        s.body(crate).mass = 10;
        ecs::Entity hero = s.character("heroe", {0, 0, 0});
        s.controller(hero).push_rigidbodies = push;
        s.frames(20);
        float start = crate.worldPosition().x;
        s.physics.setMoveInput(hero, {1, 0, 0}, false);
        s.frames(60);
        float moved = crate.worldPosition().x - start;
        if (push) {
            EXPECT_GT(moved, 0.5f);
        } else {
            EXPECT_NEAR(moved, 0, 0.01f);
            EXPECT_LT(hero.worldPosition().x, 0.6f);
        }
    }
}

TEST(CharacterController, RidesAMovingPlatform) {
    PhysicsScene s;
    ecs::Entity platform = s.box("plataforma", {0, -0.25f, 0}, {4, 0.5f, 4}, 2);
    ecs::Entity hero = s.character("heroe", {0, 0, 0});
    s.frames(10);
    float x0 = hero.worldPosition().x;
    for (int i = 1; i <= 60; ++i) {
        platform.setPosition({i * kStep, -0.25f, 0});
        s.frames(1);
    }
    EXPECT_NEAR(hero.worldPosition().x - x0, 1, 0.1f);
    CharacterState st = s.physics.characterState(hero);
    EXPECT_TRUE(st.grounded);
    EXPECT_EQ(st.ground, platform);
    EXPECT_NEAR(st.groundVelocity.x, 1, 0.05f);
}

TEST(CharacterController, TwoCharactersMeetWithEnterStayAndExit) {
    PhysicsScene s;
    s.floor();
    ecs::Entity walker = s.character("caminante", {0, 0, 0});
    ecs::Entity still = s.character("quieto", {2, 0, 0});
    s.frames(10);
    s.physics.setMoveInput(walker, {1, 0, 0}, false);
    s.frames(40);
    EXPECT_LT(walker.worldPosition().x, 2 - 0.8f + 0.01f) << "characters block each other";
    s.physics.setMoveInput(walker, {-1, 0, 0}, false);
    s.frames(40);
    int enter = 0;
    int stay = 0;
    int exit = 0;
    for (const PhysicsEvent& e : s.heard) {
        if (e.entity == walker && e.other == still) {
            enter += e.kind == kCollisionEnter;
            stay += e.kind == kCollisionStay;
            exit += e.kind == kCollisionExit;
        }
    }
    EXPECT_EQ(enter, 1);
    EXPECT_GT(stay, 0);
    EXPECT_EQ(exit, 1);
}

TEST(CharacterController, ScriptMovementAndMovesOutsideTheSteps) {
    PhysicsScene s;
    s.floor();
    s.box("muro", {2, 1, 0}, {1, 2, 4}, -1);
    ecs::Entity hero = s.character("heroe", {0, 0.02f, 0});
    s.controller(hero).movement = 0;
    EXPECT_EQ(s.physics.moveCharacter(s.world, hero, {0.5f, 0, 0}), 0)
        << "before the first synchronisation the transform moves";
    EXPECT_NEAR(hero.worldPosition().x, 0.5f, 1e-6f);
    s.frames(1);
    std::int32_t flags = s.physics.moveCharacter(s.world, hero, {3, 0, 0});
    EXPECT_NE(flags & kCollidedSides, 0);
    EXPECT_NEAR(hero.worldPosition().x, 2 - 0.5f - 0.4f, 0.05f) << "stopped by the wall";
    s.physics.setVelocity(hero, {0, 0, 1});
    s.frames(30);
    EXPECT_NEAR(s.physics.velocity(hero).z, 1, 0.01f) << "script velocity persists";
    s.physics.clear();
    EXPECT_EQ(s.physics.moveCharacter(s.world, hero, {1, 0, 0}), 0);
    EXPECT_FALSE(s.physics.characterState(hero).valid);
}

TEST(CharacterController, KeyboardInputFollowsTheMainCamera) {
    PhysicsScene s;
    s.floor();
    ecs::Entity camera = s.world.createEntity("camara");
    s.world.registry().emplace<ecs::Camera>(camera.id);
    camera.setEulerAngles({0, -90, 0});
    ecs::Entity hero = s.character("heroe", {0, 0, 0});
    s.controller(hero).keyboard = true;
    s.frames(10);
    CharacterInput input;
    input.forward = true;
    for (int i = 0; i < 30; ++i) {
        s.physics.updateCharacterInput(s.world, input);
        s.frames(1);
    }
    core::Vec3 forward = camera.forward();
    core::Vec3 v = s.physics.velocity(hero);
    EXPECT_NEAR(v.x / 4, forward.x, 0.05f);
    EXPECT_NEAR(v.z / 4, forward.z, 0.05f);
    EXPECT_GT(horizontalSpeed(v), 3.9f);
}

TEST(CharacterController, ATeleportedCharacterKeepsItsVelocity) {
    PhysicsScene s;
    s.floor();
    ecs::Entity hero = s.character("heroe", {0, 0, 0});
    s.frames(10);
    s.physics.setMoveInput(hero, {1, 0, 0}, false);
    s.frames(20);
    hero.setPosition({10, 0, 5});
    // The pose shown trails the last step by the interpolation.
    s.frames(2);
    EXPECT_NEAR(hero.worldPosition().z, 5, 1e-3f);
    EXPECT_NEAR(hero.worldPosition().x, 10 + 4 * kStep, 0.02f);
}

} // namespace
} // namespace quorlan::physics
