// What the physics world tells the rest of the engine about touching bodies: one event per pair
// and phase, told from one entity's side, delivered to listeners at the end of the fixed step in
// which it happened.
#pragma once

#include "core/Math.h"
#include "ecs/Entity.h"

#include <cstdint>

namespace quorlan::physics {

// For a pair of type t (0 solid, 1 trigger) the kind is 3 * t + phase (0 enter, 1 stay, 2 exit).
inline constexpr std::uint32_t kCollisionEnter = 0;
inline constexpr std::uint32_t kCollisionStay = 1;
inline constexpr std::uint32_t kCollisionExit = 2;
inline constexpr std::uint32_t kTriggerEnter = 3;
inline constexpr std::uint32_t kTriggerStay = 4;
inline constexpr std::uint32_t kTriggerExit = 5;
inline constexpr std::uint32_t kParticleCollision = 6;

struct PhysicsEvent {
    std::uint32_t kind = 0;
    ecs::Entity entity;
    ecs::Entity other;
    core::Vec3 point;
    // From `entity` towards `other`.
    core::Vec3 normal;
    // Velocity of `other`'s surface relative to `entity`'s at the point.
    core::Vec3 relativeVelocity;
    float depth = 0;
    std::uint32_t contactCount = 0;
    // The fixed-step counter when the event was dispatched.
    std::uint64_t step = 0;

    // The same event told from `other`'s side.
    PhysicsEvent swapped() const;
};

// "CollisionEnter" ... "ParticleCollision"; "?" past 6.
const char* eventKindName(std::uint32_t kind);
bool isTriggerKind(std::uint32_t kind);

} // namespace quorlan::physics
