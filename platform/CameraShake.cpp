#include "platform/CameraShake.h"

#include "platform/Accessibility.h"

#include <algorithm>
#include <cmath>

namespace quorlan::platform {
namespace {

constinit CameraShakeState gShake{};

// Three incommensurate sines: smooth, but without a visible period.
float noise(float phase, float a, float b, float c) {
    return 0.5f * std::sin(phase + a) + 0.3f * std::sin(2.31f * phase + b) +
           0.2f * std::sin(4.79f * phase + c);
}

} // namespace

CameraShakeState& cameraShakeState() {
    return gShake;
}

void addCameraShake(float intensity, float duration, float frequency) {
    // A NaN would stick in the trauma and shake the camera by NaN for good.
    if (std::isnan(intensity) || std::isnan(duration) || std::isnan(frequency)) {
        return;
    }
    gShake.trauma = std::min(std::max(std::max(intensity, 0.0f) + gShake.trauma, 0.0f), 1.0f);
    gShake.decayPerSecond = 1.0f / std::max(duration, 0.05f);
    gShake.frequency = std::clamp(frequency, 1.0f, 60.0f);
}

void resetCameraShake() {
    gShake.trauma = 0;
}

bool cameraShakeOffset(float dt, core::Vec3& position, core::Vec3& rotation) {
    position = {};
    rotation = {};
    if (gShake.trauma <= 0.0f) {
        return false;
    }
    const float t = dt > 0.0f ? dt : 0.0f; // a NaN step counts as none
    gShake.phase += t * gShake.frequency;
    const AccessibilitySettings& settings = AccessibilitySettings::instance();
    const float k = gShake.trauma * gShake.trauma * std::clamp(settings.cameraShake, 0.0f, 2.0f) *
                    (settings.reduceMotion ? 0.5f : 1.0f);
    const float p = gShake.phase;
    position = {0.12f * k * noise(p, 1.3f, 2.21f, 3.77f),
                0.12f * k * noise(p, 7.1f, 12.07f, 20.59f), 0.0f};
    rotation = {k * 2.5f * noise(p, 3.7f, 6.29f, 10.73f), k * 2.5f * noise(p, 5.3f, 9.01f, 15.37f),
                k * 3.0f * noise(p, 9.2f, 15.64f, 26.68f)};
    gShake.trauma = std::max(gShake.trauma - t * gShake.decayPerSecond, 0.0f);
    return k > 0.0f;
}

} // namespace quorlan::platform
