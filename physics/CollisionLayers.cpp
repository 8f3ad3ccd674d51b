#include "physics/CollisionLayers.h"

#include <algorithm>

namespace quorlan::physics {

ObjectLayer makeObjectLayer(std::int32_t layer, bool isStatic) {
    auto index = static_cast<ObjectLayer>(std::clamp(layer, 0, std::int32_t(kLayerCount) - 1));
    return isStatic ? static_cast<ObjectLayer>(index | kStaticBit) : index;
}

BroadPhaseLayer broadPhaseLayerOf(ObjectLayer layer) {
    return isStaticLayer(layer) ? kBroadPhaseStatic : kBroadPhaseMoving;
}

const char* broadPhaseLayerName(BroadPhaseLayer layer) {
    return layer == kBroadPhaseStatic ? "Quietos" : "Moviles";
}

bool objectVsBroadPhase(ObjectLayer object, BroadPhaseLayer broadPhase) {
    return !isStaticLayer(object) || broadPhase == kBroadPhaseMoving;
}

bool layerPairCollides(const PhysicsSettings& settings, const LayerRows& includeMatrix,
                       ObjectLayer a, ObjectLayer b) {
    if (isStaticLayer(a) && isStaticLayer(b)) {
        return false;
    }
    std::uint32_t row = layerIndexOf(a);
    std::uint32_t bit = 1u << layerIndexOf(b);
    return (settings.collisions[row] & bit) != 0 || (includeMatrix[row] & bit) != 0;
}

std::pair<BodyRef, BodyRef> orderPair(BodyRef a, BodyRef b) {
    bool aMoves = !isStaticLayer(a.layer);
    bool bMoves = !isStaticLayer(b.layer);
    if (aMoves != bMoves) {
        return aMoves ? std::pair{a, b} : std::pair{b, a};
    }
    return a.id <= b.id ? std::pair{a, b} : std::pair{b, a};
}

void LayerOverrides::set(std::uint32_t body, LayerOverride masks) {
    if (masks.include == 0 && masks.exclude == 0) {
        erase(body);
        return;
    }
    overrides_[body] = masks;
    dirty_ = true;
}

void LayerOverrides::erase(std::uint32_t body) {
    if (overrides_.erase(body) != 0) {
        dirty_ = true;
    }
}

void LayerOverrides::clear() {
    overrides_.clear();
    includeMatrix_.fill(0);
    dirty_ = false;
}

LayerOverride LayerOverrides::find(std::uint32_t body) const {
    auto it = overrides_.find(body);
    return it == overrides_.end() ? LayerOverride{} : it->second;
}

bool LayerOverrides::allow(const PhysicsSettings& settings, BodyRef first, BodyRef second) const {
    if (overrides_.empty()) {
        // The pair filter has already applied the matrix.
        return true;
    }
    std::uint32_t l1 = layerIndexOf(first.layer);
    std::uint32_t l2 = layerIndexOf(second.layer);
    LayerOverride o1 = find(first.id);
    LayerOverride o2 = find(second.id);
    if ((o1.exclude >> l2 & 1u) != 0 || (o2.exclude >> l1 & 1u) != 0) {
        return false;
    }
    if ((o1.include >> l2 & 1u) != 0 || (o2.include >> l1 & 1u) != 0) {
        return true;
    }
    return settings.layersCollide(l1, l2);
}

void LayerOverrides::rebuildIncludeMatrix(
    const std::function<std::optional<std::uint32_t>(std::uint32_t body)>& layerOfBody) {
    includeMatrix_.fill(0);
    for (const auto& [body, masks] : overrides_) {
        if (masks.include == 0) {
            continue;
        }
        std::optional<std::uint32_t> layer = layerOfBody(body);
        if (!layer || *layer >= kLayerCount) {
            continue;
        }
        includeMatrix_[*layer] |= masks.include;
        for (std::uint32_t i = 0; i < kLayerCount; ++i) {
            if ((masks.include >> i & 1u) != 0) {
                includeMatrix_[i] |= 1u << *layer;
            }
        }
    }
    dirty_ = false;
}

} // namespace quorlan::physics
