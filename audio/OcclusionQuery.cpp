#include "audio/OcclusionQuery.h"

#include <unordered_set>
#include <utility>

namespace quorlan::audio {

namespace {

constexpr float kNearSound = 0.05f;
constexpr std::uint32_t kIgnoreRaycastLayer = 2;
constexpr std::int32_t kSkipTriggers = 2;

// The hit entity is `owner` itself or in its line of ancestors or descendants.
bool sameHierarchy(const ecs::Entity& hit, const ecs::Entity& owner) {
    return owner.valid() &&
           (hit == owner || hit.isDescendantOf(owner) || owner.isDescendantOf(hit));
}

} // namespace

OcclusionQuery occlusionQueryOver(RaycastAll raycast) {
    return [raycast = std::move(raycast)](const core::Vec3& from, const core::Vec3& to,
                                          ecs::Entity a, ecs::Entity b) -> float {
        const core::Vec3 d = to - from;
        const float length = core::length(d);
        if (!(length >= kNearSound) || !raycast) {
            return 0.0f;
        }
        OcclusionRayOptions options;
        options.layerMask = ~(std::uint32_t{1} << kIgnoreRaycastLayer);
        options.triggerMode = kSkipTriggers;
        const std::vector<OcclusionRayHit> hits =
            raycast(from, d * (1.0f / length), length, options);
        std::unordered_set<ecs::EntityId> occluders;
        for (const OcclusionRayHit& hit : hits) {
            if (!hit.entity.valid() || hit.trigger || sameHierarchy(hit.entity, a) ||
                sameHierarchy(hit.entity, b) || length - hit.distance < kNearSound) {
                continue;
            }
            occluders.insert(hit.entity.id);
        }
        return static_cast<float>(occluders.size());
    };
}

} // namespace quorlan::audio
