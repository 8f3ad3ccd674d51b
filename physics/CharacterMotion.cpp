// Velocity rules of built-in character movement.
#include "physics/CharacterMotion.h"

#include <algorithm>
#include <cmath>

namespace quorlan::physics {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

core::Vec3 limitTowards(const core::Vec3& current, const core::Vec3& target, float maxChange) {
    core::Vec3 d = target - current;
    float distance = length(d);
    if (distance > maxChange && distance >= 0.000001f) {
        return current + d * (maxChange / distance);
    }
    return target;
}

} // namespace

core::Vec3 planarVelocityAfter(const PlanarMotion& m, float step) {
    core::Vec3 input{m.input.x, 0, m.input.z};
    float n = length(input);
    if (n > 1) {
        input = input * (1 / n);
    }
    core::Vec3 target = input * m.speed;
    core::Vec3 current{m.current.x, 0, m.current.z};
    if (!m.onGround) {
        float k = std::clamp(m.airControl, 0.0f, 1.0f);
        if (m.acceleration <= 0) {
            return current + (target - current) * k;
        }
        return limitTowards(current, target, m.acceleration * k * step);
    }
    if (m.acceleration <= 0) {
        return target;
    }
    return limitTowards(current, target, m.acceleration * step);
}

JumpDecision decideJump(bool onGroundState, float airTime, float coyoteTime, std::int32_t jumps,
                        std::int32_t maxJumps) {
    JumpDecision d;
    if ((onGroundState || airTime <= coyoteTime) && jumps == 0) {
        d = {true, 1, onGroundState};
    } else if (jumps >= 1) {
        d = {jumps < maxJumps, jumps + 1, false};
    } else if (jumps == 0) {
        d = {maxJumps >= 2, 2, false};
    }
    if (maxJumps <= 0) {
        d.allowed = false;
    }
    return d;
}

float jumpSpeed(float gravity, float height) {
    return std::sqrt(2 * std::max(0.001f, std::fabs(gravity)) * std::max(0.0f, height));
}

float yawOf(const core::Quat& raw) {
    if (length(raw) < 1e-8f) {
        return 0;
    }
    core::Quat q = core::normalizeQuat(raw);
    return std::atan2(2 * (q.x * q.z + q.y * q.w), 1 - 2 * (q.x * q.x + q.y * q.y));
}

float turnTowardsMovement(float yaw, const core::Vec3& v, float inputLength, float degreesPerSecond,
                          float step, bool& turned) {
    turned = false;
    if (inputLength <= 0.05f || std::hypot(v.x, v.z) <= 0.2f) {
        return yaw;
    }
    float target = std::atan2(-v.x, -v.z);
    float diff = std::remainder(target - yaw, kTwoPi);
    float maxTurn = std::max(0.0f, degreesPerSecond) * core::kDegToRad * step;
    turned = true;
    return std::remainder(yaw + std::clamp(diff, -maxTurn, maxTurn), kTwoPi);
}

} // namespace quorlan::physics
