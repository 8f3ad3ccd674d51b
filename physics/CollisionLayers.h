// Which pairs of bodies may touch, by collision layer. A body's object layer holds its collision
// layer (0 to 31) in the low five bits and kStaticBit for a static body. Filtering runs in two
// stages: the broad phase and the pair filter see object layers only and admit a pair when the
// collision matrix or any body's include override allows it; the exact test with both bodies'
// own overrides (LayerOverrides::allow) then runs once per new pair.
//
// Which body of a pair is "first" matters because a loaded matrix may be asymmetric and the
// tests read the first body's row. The broad phase hands pairs over in no meaningful order, so
// the order is fixed here: the moving body first, and between two bodies that both move (or both
// stand still) the lower body id first. orderPair applies that rule; every pair test goes
// through it.
#pragma once

#include "physics/PhysicsSettings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

namespace quorlan::physics {

using ObjectLayer = std::uint16_t;
using BroadPhaseLayer = std::uint8_t;

inline constexpr ObjectLayer kLayerIndexMask = 31;
inline constexpr ObjectLayer kStaticBit = 32;
inline constexpr BroadPhaseLayer kBroadPhaseStatic = 0;
inline constexpr BroadPhaseLayer kBroadPhaseMoving = 1;
inline constexpr std::uint32_t kBroadPhaseLayerCount = 2;

// Layers outside 0..31 are clamped in.
ObjectLayer makeObjectLayer(std::int32_t layer, bool isStatic);
inline std::uint32_t layerIndexOf(ObjectLayer layer) {
    return layer & kLayerIndexMask;
}
inline bool isStaticLayer(ObjectLayer layer) {
    return (layer & kStaticBit) != 0;
}

BroadPhaseLayer broadPhaseLayerOf(ObjectLayer layer);
// "Quietos" for the static layer, "Moviles" for any other value.
const char* broadPhaseLayerName(BroadPhaseLayer layer);
// A static object is only tested against the moving broad-phase layer.
bool objectVsBroadPhase(ObjectLayer object, BroadPhaseLayer broadPhase);

using LayerRows = std::array<std::uint32_t, kLayerCount>;

// The object-layer test: two static bodies never collide; otherwise row (a & 31) of the
// collision matrix, or failing that of the include union, must have bit (b & 31).
bool layerPairCollides(const PhysicsSettings& settings, const LayerRows& includeMatrix,
                       ObjectLayer a, ObjectLayer b);

// One side of a candidate pair.
struct BodyRef {
    std::uint32_t id = 0;
    ObjectLayer layer = 0;
};

// The pair in the order every test reads it: the moving body first, then the lower id.
std::pair<BodyRef, BodyRef> orderPair(BodyRef a, BodyRef b);

struct LayerOverride {
    std::uint32_t include = 0;
    std::uint32_t exclude = 0;
};

// Per-body include and exclude masks and their union. Written on the main thread only, outside a
// simulation step; read from any thread during one.
class LayerOverrides {
public:
    // Both masks zero removes the body's record.
    void set(std::uint32_t body, LayerOverride masks);
    void erase(std::uint32_t body);
    // Forgets every record and zeroes the union.
    void clear();

    // The exact test of a pair that the object layers admitted, in orderPair's order: an exclude
    // on either side denies, then an include on either side allows, then the first body's row.
    bool allow(const PhysicsSettings& settings, BodyRef first, BodyRef second) const;

    // Recomputes the union of every include mask, symmetric. `layerOfBody` gives the collision
    // layer of the entity that owns a body; bodies it does not know are skipped.
    void rebuildIncludeMatrix(
        const std::function<std::optional<std::uint32_t>(std::uint32_t body)>& layerOfBody);

    const LayerRows& includeMatrix() const { return includeMatrix_; }
    bool dirty() const { return dirty_; }
    bool empty() const { return overrides_.empty(); }

private:
    LayerOverride find(std::uint32_t body) const;

    std::unordered_map<std::uint32_t, LayerOverride> overrides_;
    LayerRows includeMatrix_{};
    bool dirty_ = false;
};

} // namespace quorlan::physics
