// The velocity rules of built-in character movement, apart from any collision: how the
// horizontal velocity chases the input, when a jump is allowed and how fast it leaves, and how
// the heading turns towards the movement. The character step feeds them its state each step.
#pragma once

#include "core/Math.h"

#include <cstdint>

namespace quorlan::physics {

struct PlanarMotion {
    // Direction with length 0..1 (longer is normalised); y is ignored.
    core::Vec3 input;
    // Metres per second for a full-length input.
    float speed = 0;
    core::Vec3 current;
    bool onGround = false;
    float acceleration = 0;
    float airControl = 0;
};

// The horizontal velocity after one step of `step` seconds (y is 0).
core::Vec3 planarVelocityAfter(const PlanarMotion& m, float step);

struct JumpDecision {
    bool allowed = false;
    // Jumps made once this one is counted.
    std::int32_t count = 0;
    // Leaves with the ground's vertical velocity added.
    bool fromGround = false;
};

// Whether a requested jump may happen now. Walking off an edge leaves `coyoteTime` seconds for a
// ground jump; after that only an extra jump of a multi-jump character, which counts the missed
// ground jump too.
JumpDecision decideJump(bool onGroundState, float airTime, float coyoteTime, std::int32_t jumps,
                        std::int32_t maxJumps);

// Take-off speed that reaches `height` under gravity of magnitude `gravity`.
float jumpSpeed(float gravity, float height);

// The heading (radians about +Y, 0 facing -Z) of a rotation; 0 for a degenerate one.
float yawOf(const core::Quat& q);

// `yaw` turned towards the horizontal velocity by at most `degreesPerSecond` x `step`, in
// -pi..pi. Unchanged (and `turned` false) when the input or the velocity is too small.
float turnTowardsMovement(float yaw, const core::Vec3& planarVelocity, float inputLength,
                          float degreesPerSecond, float step, bool& turned);

} // namespace quorlan::physics
