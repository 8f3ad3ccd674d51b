#include "platform/CameraShake.h"

#include "platform/Accessibility.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorlan::platform {
namespace {

using core::Vec3;

// The shake and the accessibility settings are process-wide; each test starts from both
// defaults.
class CameraShakeTest : public ::testing::Test {
protected:
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }
    static void restore() {
        cameraShakeState() = {};
        AccessibilitySettings::instance() = {};
    }
    static Vec3 scaled(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

    Vec3 position, rotation;
};

TEST_F(CameraShakeTest, TraumaSaturatesAndIgnoresNegativeIntensity) {
    addCameraShake(0.7f, 0.5f, 18.0f);
    EXPECT_FLOAT_EQ(cameraShakeState().trauma, 0.7f);
    addCameraShake(0.7f, 0.5f, 18.0f);
    EXPECT_EQ(cameraShakeState().trauma, 1.0f);
    addCameraShake(-0.5f, 0.5f, 18.0f);
    EXPECT_EQ(cameraShakeState().trauma, 1.0f);
    EXPECT_EQ(cameraShakeState().decayPerSecond, 2.0f);
}

TEST_F(CameraShakeTest, DurationAndFrequencyAreBounded) {
    struct Case {
        const char* name;
        float duration, frequency;
        float decay, expectedFrequency;
    };
    const Case cases[] = {
        {"zero duration floors at 0.05 s", 0.0f, 18.0f, 20.0f, 18.0f},
        {"negative duration", -3.0f, 18.0f, 20.0f, 18.0f},
        {"two seconds", 2.0f, 18.0f, 0.5f, 18.0f},
        {"slow", 1.0f, 0.2f, 1.0f, 1.0f},
        {"fast", 1.0f, 500.0f, 1.0f, 60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addCameraShake(0.1f, c.duration, c.frequency);
        EXPECT_FLOAT_EQ(cameraShakeState().decayPerSecond, c.decay);
        EXPECT_EQ(cameraShakeState().frequency, c.expectedFrequency);
    }
}

TEST_F(CameraShakeTest, NanArgumentsChangeNothing) {
    addCameraShake(0.5f, 1.0f, 10.0f);
    const CameraShakeState before = cameraShakeState();
    addCameraShake(NAN, 1.0f, 10.0f);
    addCameraShake(0.5f, NAN, 10.0f);
    addCameraShake(0.5f, 1.0f, NAN);
    EXPECT_EQ(cameraShakeState().trauma, before.trauma);
    EXPECT_EQ(cameraShakeState().decayPerSecond, before.decayPerSecond);
    EXPECT_EQ(cameraShakeState().frequency, before.frequency);
}

TEST_F(CameraShakeTest, OffsetsFollowTheNoiseAndDecay) {
    addCameraShake(1.0f, 0.5f, 18.0f);
    ASSERT_TRUE(cameraShakeOffset(0.25f, position, rotation));
    // phase 4.5, k 1
    const float p = 4.5f;
    auto n = [p](float a, float b, float c) {
        return 0.5f * std::sin(p + a) + 0.3f * std::sin(2.31f * p + b) +
               0.2f * std::sin(4.79f * p + c);
    };
    EXPECT_FLOAT_EQ(position.x, 0.12f * n(1.3f, 2.21f, 3.77f));
    EXPECT_FLOAT_EQ(position.y, 0.12f * n(7.1f, 12.07f, 20.59f));
    EXPECT_EQ(position.z, 0.0f);
    EXPECT_FLOAT_EQ(rotation.x, 2.5f * n(3.7f, 6.29f, 10.73f));
    EXPECT_FLOAT_EQ(rotation.y, 2.5f * n(5.3f, 9.01f, 15.37f));
    EXPECT_FLOAT_EQ(rotation.z, 3.0f * n(9.2f, 15.64f, 26.68f));
    EXPECT_EQ(cameraShakeState().trauma, 0.5f);
    EXPECT_TRUE(cameraShakeOffset(0.25f, position, rotation));
    EXPECT_EQ(cameraShakeState().trauma, 0.0f);
    EXPECT_FALSE(cameraShakeOffset(0.25f, position, rotation));
    EXPECT_EQ(position, Vec3{});
    EXPECT_EQ(rotation, Vec3{});
    EXPECT_EQ(cameraShakeState().phase, 9.0f); // unchanged once there is no trauma
}

TEST_F(CameraShakeTest, AccessibilityScalesTheOffsets) {
    struct Case {
        const char* name;
        float strength;
        bool reduceMotion;
        float factor;
    };
    const Case cases[] = {
        {"reduced motion halves", 1.0f, true, 0.5f},
        {"strength 2 doubles", 2.0f, false, 2.0f},
        {"strength 5 acts as 2", 5.0f, false, 2.0f},
        {"both", 2.0f, true, 1.0f},
    };
    addCameraShake(1.0f, 100.0f, 18.0f);
    ASSERT_TRUE(cameraShakeOffset(0.1f, position, rotation));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Same trauma and phase for the plain and the scaled offset.
        cameraShakeState().trauma = 1.0f;
        AccessibilitySettings::instance() = {};
        Vec3 plainPosition, plainRotation;
        cameraShakeOffset(0.0f, plainPosition, plainRotation);
        cameraShakeState().trauma = 1.0f;
        AccessibilitySettings::instance().cameraShake = c.strength;
        AccessibilitySettings::instance().reduceMotion = c.reduceMotion;
        ASSERT_TRUE(cameraShakeOffset(0.0f, position, rotation));
        EXPECT_EQ(position, scaled(plainPosition, c.factor));
        EXPECT_EQ(rotation, scaled(plainRotation, c.factor));
    }
}

TEST_F(CameraShakeTest, ZeroStrengthStillDecaysAndAdvances) {
    AccessibilitySettings::instance().cameraShake = 0.0f;
    addCameraShake(1.0f, 0.5f, 18.0f);
    EXPECT_FALSE(cameraShakeOffset(0.25f, position, rotation));
    EXPECT_EQ(position, Vec3{});
    EXPECT_EQ(rotation, Vec3{});
    EXPECT_EQ(cameraShakeState().trauma, 0.5f);
    EXPECT_EQ(cameraShakeState().phase, 4.5f);
}

TEST_F(CameraShakeTest, NoTimeStepKeepsTheStateButGivesTheOffsets) {
    addCameraShake(0.5f, 0.5f, 18.0f);
    for (float dt : {0.0f, -1.0f, NAN}) {
        SCOPED_TRACE(dt);
        EXPECT_TRUE(cameraShakeOffset(dt, position, rotation));
        EXPECT_EQ(cameraShakeState().trauma, 0.5f);
        EXPECT_EQ(cameraShakeState().phase, 0.0f);
        EXPECT_NE(position, Vec3{});
    }
}

TEST_F(CameraShakeTest, ResetClearsOnlyTheTrauma) {
    addCameraShake(0.8f, 0.25f, 30.0f);
    cameraShakeOffset(0.1f, position, rotation);
    const CameraShakeState before = cameraShakeState();
    resetCameraShake();
    EXPECT_EQ(cameraShakeState().trauma, 0.0f);
    EXPECT_EQ(cameraShakeState().decayPerSecond, before.decayPerSecond);
    EXPECT_EQ(cameraShakeState().frequency, before.frequency);
    EXPECT_EQ(cameraShakeState().phase, before.phase);
}

} // namespace
} // namespace quorlan::platform
