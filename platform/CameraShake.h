// The process-wide camera shake: a "trauma" amount that scripts raise or clear, that decays over
// time, and that becomes a small position and rotation offset of the camera once per frame,
// scaled by the accessibility settings' shake strength and reduced motion.
#pragma once

#include "core/Math.h"

namespace quorlan::platform {

struct CameraShakeState {
    float trauma = 0;            // 0..1
    float decayPerSecond = 2.0f; // trauma lost per second
    float frequency = 18.0f;     // Hz, 1..60
    float phase = 0;             // shake cycles so far; never reset
};

// The one shake state; tests may read and set it.
CameraShakeState& cameraShakeState();

// Adds trauma (a negative intensity adds nothing; trauma saturates at 1) that fades over
// `duration` seconds (at least 0.05), shaking at `frequency` Hz.
void addCameraShake(float intensity, float duration, float frequency);
// Clears the trauma; decay, frequency and phase stay.
void resetCameraShake();
// Advances the shake by dt and gives the offsets: position along the camera's right (x) and up
// (y), rotation in degrees. False, with both offsets zero, when there is nothing to apply.
bool cameraShakeOffset(float dt, core::Vec3& position, core::Vec3& rotation);

} // namespace quorlan::platform
