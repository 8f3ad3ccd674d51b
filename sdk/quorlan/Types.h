// Small value types that game scripts and the engine exchange: entities, vectors, rotations,
// ray hits and the contact record of collision events.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorlan {

// An entity as the engine sends it: its 32-bit id plus one, so 0 is no entity. Game code never
// looks inside the number.
struct Entity {
    std::uint64_t id = 0;

    friend bool operator==(const Entity&, const Entity&) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};

struct RaycastHit {
    Entity entity;
    Vec3 point;
    Vec3 normal;
    float distance = 0;
};

// Bytes 24 to 67 of an event's argument record, handed to the collision events.
struct Collision {
    Entity other;
    Vec3 point;
    Vec3 normal;
    Vec3 relativeVelocity;
};
static_assert(offsetof(Collision, point) == 8 && offsetof(Collision, normal) == 20);
static_assert(offsetof(Collision, relativeVelocity) == 32);

} // namespace quorlan
