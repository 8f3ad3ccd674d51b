// Plays every keyframe animation of the scene world once a frame. Each animated entity has a play
// state (its play time and whether it plays) and a cached binding of its curves: channels that
// live inside their component are written by byte offset, the others through their property
// path. Bindings are rebuilt only when the curve layout or the world's structure changes, so a
// steady frame costs one evaluation per curve and allocates nothing.
#pragma once

#include "anim/KeyframeAnimation.h"
#include "anim/PropertyPaths.h"
#include "anim/detail/PropertyVisits.h"
#include "core/Uuid.h"
#include "ecs/Entity.h"
#include "ecs/EntityId.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quorlan::ecs {
class World;
}

namespace quorlan::anim {

// A curve written by offset, with the limits its field's description gave.
struct DirectBinding {
    std::uint32_t curve = 0;
    std::int32_t offset = 0;
    PropertyKind kind = PropertyKind::Float;
    float floatMin = 0;
    float floatMax = 0;
    std::int32_t intMin = 0;
    std::int32_t intMax = 0;
};

// The curves of one (target, component) group whose target was found.
struct BoundComponent {
    // Zero: the animated entity.
    Uuid target;
    ecs::EntityId entity = ecs::kNullEntity;
    std::size_t registryIndex = 0;
    bool isTransform = false;
    std::vector<DirectBinding> direct;
    // Curve indices written through their property path.
    std::vector<std::uint32_t> byPath;
};

struct KeyframeBinding {
    bool valid = false;
    // Every group found its target and component when last built or applied; an incomplete
    // binding is retried at every world change.
    bool complete = true;
    std::uint64_t revision = 0;
    std::uint64_t curveCount = 0;
    std::uint64_t worldChange = 0;
    std::vector<BoundComponent> components;
};

struct KeyframePlayState {
    // A different Uuid on the same entity id means the id was reused.
    Uuid uuid;
    // Seconds since the start of playing; clipTime folds it into the played range.
    float time = 0;
    bool playing = false;
    // play_on_start has been taken into account.
    bool initialized = false;
    KeyframeBinding binding;
};

class KeyframeAnimationSystem {
public:
    // Advances and applies every animation of active entities, from the last stored component to
    // the first (so the earliest stored wins when two write one channel).
    void update(ecs::World& world, float dt);
    // Writes every curve's value at curve time `time` into its target, rebuilding the binding
    // first when it is stale.
    void apply(ecs::World& world, ecs::EntityId entity, const KeyframeAnimation& animation,
               KeyframeBinding& binding, float time);
    void bind(ecs::World& world, ecs::EntityId entity, const KeyframeAnimation& animation,
              KeyframeBinding& binding);
    // Created when missing, reset when the entity's Uuid differs from the state's.
    KeyframePlayState& stateFor(ecs::Entity entity);

    // Control for tools. A negative time starts from the beginning of the played range.
    void play(ecs::Entity entity, float fromCurveTime);
    void stop(ecs::Entity entity);
    // Never creates a play state.
    bool isPlaying(ecs::Entity entity) const;
    // The curve time of the entity's play state; 0 without one.
    float currentTime(ecs::Entity entity) const;

private:
    const KeyframePlayState* existingState(ecs::Entity entity) const;

    std::unordered_map<std::uint32_t, KeyframePlayState> states_;
    // All bits set, so that the first update cleans up.
    std::uint64_t lastWorldChange_ = ~std::uint64_t{0};
    // Scratch lists that keep their capacity between frames.
    std::vector<PropertyWrite> pathWrites_;
    std::vector<const void*> written_;
    std::vector<BindRequest> bindRequests_;
    detail::PathWriteScratch pathScratch_;
};

// For tools: writes every unmuted curve with keys at the curve time, by path, ignoring play
// states, the played range and the loop mode.
void previewKeyframeAnimations(ecs::World& world, float curveTime);

} // namespace quorlan::anim
