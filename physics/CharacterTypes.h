// The records through which scripts and the player read and drive character controllers.
#pragma once

#include "core/Math.h"
#include "ecs/Entity.h"

#include <cstdint>

namespace quorlan::physics {

// Ground states of a character, as scripts know them.
inline constexpr std::int32_t kOnGround = 0;
inline constexpr std::int32_t kOnSteepGround = 1;
inline constexpr std::int32_t kNotSupported = 2;
inline constexpr std::int32_t kInAir = 3;

// Collision flags of the last move.
inline constexpr std::int32_t kCollidedSides = 1;
inline constexpr std::int32_t kCollidedAbove = 2;
inline constexpr std::int32_t kCollidedBelow = 4;

struct CharacterState {
    bool valid = false;
    bool grounded = false;
    std::int32_t groundState = kInAir;
    bool crouching = false;
    core::Vec3 velocity;
    core::Vec3 groundNormal{0, 1, 0};
    core::Vec3 groundPoint;
    core::Vec3 groundVelocity;
    ecs::Entity ground;
    std::int32_t flags = 0;
    std::int32_t jumps = 0;
};

// The player's key state, once per frame. A zero view direction means: the main camera's.
struct CharacterInput {
    bool forward = false;
    bool back = false;
    bool left = false;
    bool right = false;
    bool run = false;
    bool jump = false;
    bool crouch = false;
    core::Vec3 viewDirection;
};

} // namespace quorlan::physics
