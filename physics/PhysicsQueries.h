// What a scene query may hit and what it returns, shared by every ray, sweep and overlap of the
// physics world, and the bounded history of recorded queries that a debug view draws.
#pragma once

#include "core/Math.h"
#include "ecs/Entity.h"

#include <cstdint>

namespace quorlan::physics {

struct QueryFilter {
    // Bit L set: bodies of collision layer L can be hit.
    std::uint32_t layerMask = 0xFFFFFFFFu;
    // 0 follows the project's `queries_hit_triggers`; 1 hits sensors; anything else skips them.
    std::int32_t triggers = 0;
    // This entity's own bodies are skipped; the null handle skips nothing.
    ecs::Entity ignore;
    // Leaves a QueryRecord when recording is on.
    bool record = false;
};

struct QueryHit {
    // Owner of the hit body; null for bodies without one.
    ecs::Entity entity;
    core::Vec3 point;
    core::Vec3 normal;
    // Along the normalised direction, from the origin.
    float distance = 0;
    bool trigger = false;
    std::int32_t layer = 0;
};

struct QueryRecord {
    // 0 ray, 1 sphere sweep, 2 sphere overlap, 3 box overlap.
    std::int32_t kind = 0;
    core::Vec3 origin;
    core::Vec3 end;
    core::Vec3 extents;
    core::Quat rotation = core::kIdentityQuat;
    bool hit = false;
    core::Vec3 hitPoint;
    core::Vec3 hitNormal;
    std::int32_t count = 0;
};

inline constexpr std::size_t kMaxQueryRecords = 256;

} // namespace quorlan::physics
