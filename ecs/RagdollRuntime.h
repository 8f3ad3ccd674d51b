// The state of one simulated ragdoll, shared between the animation side (which fills the bone
// list from the skeleton and blends the rendered pose) and the physics world (which simulates
// the bones and writes their poses back). Both run on the main thread.
#pragma once

#include "core/Math.h"

#include <cstdint>
#include <vector>

namespace quorlan::ecs {

struct RagdollRuntime {
    struct Bone {
        // Index of the parent bone, -1 for none; parents come before their children.
        std::int32_t parent = -1;
        float radius = 0;
        float mass = 0;
        // Degrees.
        float swing = 40;
        float twist = 20;
        core::Mat4 world;
        core::Mat4 previousWorld;
        // World position where the bone ends.
        core::Vec3 tip;
        // Written by physics: world pose of the bone's start.
        core::Vec3 physicsPosition;
        core::Quat physicsRotation = core::kIdentityQuat;
    };
    // A push queued by a script; `atPoint` 1 applies it at `point`.
    struct Impulse {
        std::int32_t bone = 0;
        core::Vec3 impulse;
        core::Vec3 point;
        std::int32_t atPoint = 0;
    };

    std::vector<Bone> bones;
    bool ready = false;
    bool hasPrevious = false;
    float poseDt = 0;
    bool simulated = false;
    bool poseWritten = false;
    float blendOutLeft = 0;
    float blendOutTime = 0;
    std::vector<Impulse> impulses;
};

} // namespace quorlan::ecs
