// How many separate objects stand on the straight line from the listener to a sound. The query
// is built over a ray cast that returns every hit along a ray (one per body, nearest first); the
// player hands it the physics world's, tests a fake.
#pragma once

#include "core/Math.h"
#include "ecs/Entity.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace quorlan::audio {

struct OcclusionRayHit {
    // The null entity for a body that belongs to none.
    ecs::Entity entity;
    float distance = 0;
    bool trigger = false;
};

struct OcclusionRayOptions {
    // Bit i lets object layer i be hit.
    std::uint32_t layerMask = ~std::uint32_t{0};
    // 0 the world's default for queries, 1 hit trigger bodies, 2 skip them.
    std::int32_t triggerMode = 0;
    ecs::Entity ignored;
    bool record = false;
};

// (origin, direction (need not be unit length), max distance, options) -> hits sorted by
// distance, at most one per body.
using RaycastAll = std::function<std::vector<OcclusionRayHit>(const core::Vec3&, const core::Vec3&,
                                                              float, const OcclusionRayOptions&)>;

// (listener position, source position, source entity, listener entity) -> occluders, 0 or a
// whole number.
using OcclusionQuery =
    std::function<float(const core::Vec3&, const core::Vec3&, ecs::Entity, ecs::Entity)>;

// Skips hits on triggers, on bodies without a live entity, on the hierarchies (ancestors and
// descendants) of both entities, and within 5 cm of the sound; several bodies of one entity count
// once. Layer 2 ("Ignore Raycast") is never cast against.
OcclusionQuery occlusionQueryOver(RaycastAll raycast);

} // namespace quorlan::audio
