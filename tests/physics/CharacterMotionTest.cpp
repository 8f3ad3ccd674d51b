// The velocity rules of built-in character movement, apart from any collision.
#include "physics/CharacterMotion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorlan::physics {
namespace {

constexpr float kStep = 1.0f / 60.0f;

TEST(CharacterMotion, PlanarVelocityChasesTheInput) {
    struct Case {
        const char* name;
        PlanarMotion motion;
        core::Vec3 expected;
    };
    const Case cases[] = {
        {"on ground, limited by the acceleration",
         {{1, 0, 0}, 4, {0, 0, 0}, true, 40, 0.35f},
         {40 * kStep, 0, 0}},
        {"on ground, close enough arrives",
         {{1, 0, 0}, 4, {3.5f, 0, 0}, true, 40, 0.35f},
         {4, 0, 0}},
        {"zero acceleration changes speed at once",
         {{0, 0, -1}, 4, {0, 0, 0}, true, 0, 0},
         {0, 0, -4}},
        {"a long input is normalised", {{3, 0, 4}, 5, {0, 0, 0}, true, 0, 0}, {3, 0, 4}},
        {"the input's y is ignored", {{0, 9, 1}, 2, {0, 0, 0}, true, 0, 0}, {0, 0, 2}},
        {"in the air, air control scales the acceleration",
         {{1, 0, 0}, 4, {0, 0, 0}, false, 40, 0.5f},
         {20 * kStep, 0, 0}},
        {"in the air without air control nothing changes",
         {{1, 0, 0}, 4, {1, 0, 0}, false, 40, 0},
         {1, 0, 0}},
        {"in the air with zero acceleration, blend by air control",
         {{1, 0, 0}, 4, {0, 0, 0}, false, 0, 0.25f},
         {1, 0, 0}},
        {"air control above 1 counts as 1", {{1, 0, 0}, 4, {0, 0, 0}, false, 0, 3}, {4, 0, 0}},
        {"no input brakes", {{0, 0, 0}, 4, {4, 0, 0}, true, 40, 0.35f}, {4 - 40 * kStep, 0, 0}},
    };
    for (const Case& c : cases) {
        core::Vec3 v = planarVelocityAfter(c.motion, kStep);
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f) << c.name;
        EXPECT_EQ(v.y, 0) << c.name;
        EXPECT_NEAR(v.z, c.expected.z, 1e-5f) << c.name;
    }
}

TEST(CharacterMotion, ReachesWalkingSpeedInATenthOfASecond) {
    PlanarMotion m{{1, 0, 0}, 4, {}, true, 40, 0.35f};
    int steps = 0;
    while (m.current.x < 4 && steps < 100) {
        m.current = planarVelocityAfter(m, kStep);
        ++steps;
    }
    EXPECT_EQ(steps, 6);
}

TEST(CharacterMotion, JumpEligibility) {
    struct Case {
        const char* name;
        bool onGround;
        float airTime;
        std::int32_t jumps;
        std::int32_t maxJumps;
        JumpDecision expected;
    };
    const float coyote = 0.12f;
    const Case cases[] = {
        {"standing", true, 0, 0, 1, {true, 1, true}},
        {"0.1 s after the edge", false, 0.1f, 0, 1, {true, 1, false}},
        {"0.2 s after the edge", false, 0.2f, 0, 1, {false, 2, false}},
        {"late, with a double jump: counts the missed one", false, 0.2f, 0, 2, {true, 2, false}},
        {"second jump of a double jump", false, 1.12f, 1, 2, {true, 2, false}},
        {"third jump of a double jump", false, 1.12f, 2, 2, {false, 3, false}},
        {"no jumps at all", true, 0, 0, 0, {false, 1, true}},
        {"a negative count never jumps", true, 0, -1, 3, {false, 0, false}},
    };
    for (const Case& c : cases) {
        JumpDecision d = decideJump(c.onGround, c.airTime, coyote, c.jumps, c.maxJumps);
        EXPECT_EQ(d.allowed, c.expected.allowed) << c.name;
        if (c.expected.allowed) {
            EXPECT_EQ(d.count, c.expected.count) << c.name;
            EXPECT_EQ(d.fromGround, c.expected.fromGround) << c.name;
        }
    }
}

TEST(CharacterMotion, JumpSpeedReachesTheHeight) {
    EXPECT_NEAR(jumpSpeed(9.81f, 1.2f), std::sqrt(2 * 9.81f * 1.2f), 1e-5f);
    EXPECT_NEAR(jumpSpeed(-9.81f, 1.2f), std::sqrt(2 * 9.81f * 1.2f), 1e-5f);
    EXPECT_EQ(jumpSpeed(9.81f, -1), 0);
    EXPECT_NEAR(jumpSpeed(0, 1), std::sqrt(2 * 0.001f), 1e-6f);
}

TEST(CharacterMotion, YawOfARotation) {
    struct Case {
        core::Quat q;
        float yaw;
    };
    const float s = std::sqrt(0.5f);
    for (const Case& c : {Case{{0, 0, 0, 1}, 0}, Case{{0, s, 0, s}, 1.5707963f},
                          Case{{0, 1, 0, 0}, 3.14159265f}, Case{{0, 0, 0, 0}, 0}}) {
        EXPECT_NEAR(std::fabs(yawOf(c.q)), c.yaw, 1e-5f);
    }
}

TEST(CharacterMotion, TurningIsLimitedByTheRotationSpeed) {
    bool turned = false;
    // Moving +X means facing yaw -pi/2; 720 degrees a second allow 12 degrees a step.
    float yaw = turnTowardsMovement(0, {4, 0, 0}, 1, 720, kStep, turned);
    EXPECT_TRUE(turned);
    EXPECT_NEAR(yaw, -12 * core::kDegToRad, 1e-5f);
    float close = turnTowardsMovement(-1.5f, {4, 0, 0}, 1, 720, kStep, turned);
    EXPECT_NEAR(close, -1.5707963f, 1e-5f);
    // Across the half turn the shorter way is taken.
    float wrapped = turnTowardsMovement(3.1f, {0, 0, 4}, 1, 720, kStep, turned);
    EXPECT_NEAR(std::fabs(wrapped), 3.14159265f, 0.05f);
    EXPECT_EQ(turnTowardsMovement(0.3f, {4, 0, 0}, 0.01f, 720, kStep, turned), 0.3f);
    EXPECT_FALSE(turned) << "no input, no turn";
    EXPECT_EQ(turnTowardsMovement(0.3f, {0.1f, 0, 0}, 1, 720, kStep, turned), 0.3f);
    EXPECT_FALSE(turned) << "too slow to turn";
}

} // namespace
} // namespace quorlan::physics
