// The per-frame player of keyframe animations: play states, bindings of curves to offsets or
// paths, direct writes with the write conversions of each field kind, and the change reactions
// that let components notice fields written behind their back.
#include "anim/KeyframeAnimationSystem.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/World.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

namespace quorlan::anim {

namespace {

// The Euler angles that a Transform's description hands over as "rotation"; writing them needs
// the quaternion rebuilt, which only the Transform's own visit does.
constexpr std::size_t kEulerBegin = offsetof(ecs::Transform, euler);
constexpr std::size_t kEulerEnd = kEulerBegin + sizeof(core::Vec3);

ecs::Entity resolveTarget(ecs::World& world, ecs::EntityId animated, const Uuid& target) {
    return target.isNull() ? ecs::Entity{animated, &world} : world.findByUuid(target);
}

template <class T> bool storeIfDifferent(std::byte* field, T value) {
    T current;
    std::memcpy(&current, field, sizeof current);
    if (current == value) {
        return false;
    }
    std::memcpy(field, &value, sizeof value);
    return true;
}

bool storeFloat(std::byte* field, float value) {
    float current;
    std::memcpy(&current, field, sizeof current);
    if (!detail::floatsDiffer(current, value)) {
        return false;
    }
    std::memcpy(field, &value, sizeof value);
    return true;
}

// The write conversion of the binding's kind; true when the field changed.
bool writeDirect(const DirectBinding& d, std::byte* field, float value) {
    switch (d.kind) {
    case PropertyKind::Float:
        return storeFloat(field, detail::floatFieldValue(value, d.floatMin, d.floatMax));
    case PropertyKind::Int:
        return storeIfDifferent(field, detail::intFieldValue(value, d.intMin, d.intMax));
    case PropertyKind::Bool:
        return storeIfDifferent(field, value >= 0.5f);
    case PropertyKind::Enum:
        return storeIfDifferent(field, detail::enumFieldValue(value, d.intMax));
    case PropertyKind::Vec2:
    case PropertyKind::Vec3:
        return storeFloat(field, value);
    }
    return false;
}

// Curve indices by target and component, groups in order of first appearance.
struct CurveGroup {
    const KeyframeCurve* first;
    std::vector<std::uint32_t> curves;
};

std::vector<CurveGroup> groupCurves(const KeyframeAnimation& animation, bool playableOnly) {
    std::vector<CurveGroup> groups;
    for (std::size_t i = 0; i < animation.curves.size(); ++i) {
        const KeyframeCurve& curve = animation.curves[i];
        if (playableOnly && (curve.muted || curve.keys.empty())) {
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(), [&](const CurveGroup& g) {
            return g.first->target == curve.target && g.first->component == curve.component;
        });
        if (group == groups.end()) {
            groups.push_back({&curve, {}});
            group = groups.end() - 1;
        }
        group->curves.push_back(static_cast<std::uint32_t>(i));
    }
    return groups;
}

} // namespace

void KeyframeAnimationSystem::update(ecs::World& world, float dt) {
    if (world.changeCounter() != lastWorldChange_) {
        lastWorldChange_ = world.changeCounter();
        std::erase_if(states_, [&](const auto& entry) {
            ecs::Entity entity{ecs::EntityId{entry.first}, &world};
            return !entity.valid() || entity.uuid() != entry.second.uuid;
        });
    }
    ecs::Storage<KeyframeAnimation>* storage = world.registry().find<KeyframeAnimation>();
    if (storage == nullptr) {
        return;
    }
    for (std::size_t i = storage->size(); i-- > 0;) {
        // Nothing here removes animations, but a component's own change handling might.
        if (i >= storage->size()) {
            continue;
        }
        ecs::Entity entity{storage->entities()[i], &world};
        if (!entity.activeInHierarchy()) {
            continue;
        }
        KeyframeAnimation& animation = storage->at(i);
        KeyframePlayState& state = stateFor(entity);
        if (!state.initialized) {
            state.initialized = true;
            state.playing = animation.play_on_start;
            state.time = 0;
        }
        if (!state.playing) {
            continue;
        }
        state.time = std::fma(dt, animation.speed, state.time);
        float range = animation.end - animation.start;
        if (animation.loop == LoopMode::Once && dt > 0 &&
            (state.time >= range || state.time <= 0)) {
            state.time = std::min(std::max(state.time, 0.0f), std::max(range, 0.0f));
            state.playing = false;
        }
        apply(world, entity.id, animation, state.binding, animation.clipTime(state.time));
    }
}

void KeyframeAnimationSystem::apply(ecs::World& world, ecs::EntityId entity,
                                    const KeyframeAnimation& animation, KeyframeBinding& binding,
                                    float time) {
    const std::uint64_t change = world.changeCounter();
    if (!binding.valid || binding.revision != animation.revision ||
        binding.curveCount != animation.curves.size()) {
        bind(world, entity, animation, binding);
    } else if (binding.worldChange != change) {
        bool same = binding.complete;
        for (std::size_t i = 0; same && i < binding.components.size(); ++i) {
            const BoundComponent& bound = binding.components[i];
            ecs::Entity target = resolveTarget(world, entity, bound.target);
            same = target.valid() && target.id == bound.entity;
        }
        if (same) {
            binding.worldChange = change;
        } else {
            bind(world, entity, animation, binding);
        }
    }

    const ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    for (BoundComponent& bound : binding.components) {
        if (!world.registry().valid(bound.entity)) {
            continue;
        }
        const ecs::ComponentInfo& info = registry.components()[bound.registryIndex];
        auto* base = static_cast<std::byte*>(info.get ? info.get(world, bound.entity) : nullptr);
        if (base == nullptr) {
            binding.complete = false;
            continue;
        }

        written_.clear();
        bool rotationWritten = false;
        for (const DirectBinding& d : bound.direct) {
            const KeyframeCurve& curve = animation.curves[d.curve];
            if (curve.muted || curve.keys.empty()) {
                continue;
            }
            std::byte* field = base + d.offset;
            if (!writeDirect(d, field, curve.evaluate(time))) {
                continue;
            }
            written_.push_back(field);
            auto offset = static_cast<std::size_t>(d.offset);
            rotationWritten = rotationWritten ||
                              (bound.isTransform && offset >= kEulerBegin && offset < kEulerEnd);
        }
        if (!written_.empty()) {
            if (bound.isTransform && !rotationWritten) {
                world.markTransformDirty(bound.entity);
            } else {
                detail::markWrittenFields(world, bound.entity, info, written_);
            }
        }

        pathWrites_.clear();
        for (std::uint32_t index : bound.byPath) {
            const KeyframeCurve& curve = animation.curves[index];
            if (!curve.muted && !curve.keys.empty()) {
                pathWrites_.push_back({curve.property, curve.channel, curve.evaluate(time)});
            }
        }
        if (!pathWrites_.empty()) {
            detail::writeByPath(world, bound.entity, info, pathWrites_, pathScratch_);
        }
    }
}

void KeyframeAnimationSystem::bind(ecs::World& world, ecs::EntityId entity,
                                   const KeyframeAnimation& animation, KeyframeBinding& binding) {
    binding.components.clear();
    binding.valid = true;
    binding.complete = true;
    binding.revision = animation.revision;
    binding.curveCount = animation.curves.size();
    binding.worldChange = world.changeCounter();

    const ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    // Muted curves and curves without keys are bound too: muting takes effect without a rebind.
    for (const CurveGroup& group : groupCurves(animation, false)) {
        std::int32_t index = registry.indexOf(group.first->component);
        ecs::Entity target = resolveTarget(world, entity, group.first->target);
        if (index < 0 || !target.valid()) {
            binding.complete = false;
            continue;
        }
        const ecs::ComponentInfo& info = registry.components()[static_cast<std::size_t>(index)];
        const void* component = info.get ? info.get(world, target.id) : nullptr;
        if (component == nullptr) {
            binding.complete = false;
            continue;
        }

        BoundComponent bound;
        bound.target = group.first->target;
        bound.entity = target.id;
        bound.registryIndex = static_cast<std::size_t>(index);
        bound.isTransform = group.first->component == "Transform";

        bindRequests_.clear();
        for (std::uint32_t c : group.curves) {
            const KeyframeCurve& curve = animation.curves[c];
            BindRequest request;
            request.path = curve.property;
            request.channel = curve.channel;
            bindRequests_.push_back(request);
        }
        detail::bindProperties(world, target.id, info, bindRequests_, component, info.size,
                               pathScratch_.path);
        for (std::size_t k = 0; k < bindRequests_.size(); ++k) {
            const BindRequest& r = bindRequests_[k];
            switch (r.status) {
            case BindStatus::Direct:
                bound.direct.push_back({group.curves[k], r.offset, r.kind, r.floatMin, r.floatMax,
                                        r.intMin, r.intMax});
                break;
            case BindStatus::NotFound:
            case BindStatus::Indirect:
                bound.byPath.push_back(group.curves[k]);
                break;
            case BindStatus::BadChannel:
                // Left out until the layout changes.
                break;
            }
        }
        binding.components.push_back(std::move(bound));
    }
}

KeyframePlayState& KeyframeAnimationSystem::stateFor(ecs::Entity entity) {
    KeyframePlayState& state = states_[ecs::toBits(entity.id)];
    Uuid uuid = entity.uuid();
    if (state.uuid != uuid) {
        state = KeyframePlayState{};
        state.uuid = uuid;
    }
    return state;
}

const KeyframePlayState* KeyframeAnimationSystem::existingState(ecs::Entity entity) const {
    auto it = states_.find(ecs::toBits(entity.id));
    if (it == states_.end() || it->second.uuid != entity.uuid()) {
        return nullptr;
    }
    return &it->second;
}

void KeyframeAnimationSystem::play(ecs::Entity entity, float fromCurveTime) {
    if (!entity.valid()) {
        return;
    }
    const KeyframeAnimation* animation =
        entity.world->registry().tryGet<KeyframeAnimation>(entity.id);
    if (animation == nullptr) {
        return;
    }
    KeyframePlayState& state = stateFor(entity);
    state.playing = true;
    state.initialized = true;
    state.time = fromCurveTime < 0 ? 0 : fromCurveTime - animation->start;
}

void KeyframeAnimationSystem::stop(ecs::Entity entity) {
    if (!entity.valid()) {
        return;
    }
    KeyframePlayState& state = stateFor(entity);
    state.playing = false;
    state.initialized = true;
}

bool KeyframeAnimationSystem::isPlaying(ecs::Entity entity) const {
    const KeyframePlayState* state = existingState(entity);
    return state != nullptr && state->playing;
}

float KeyframeAnimationSystem::currentTime(ecs::Entity entity) const {
    const KeyframePlayState* state = existingState(entity);
    if (state == nullptr || entity.world == nullptr) {
        return 0;
    }
    const KeyframeAnimation* animation =
        entity.world->registry().tryGet<KeyframeAnimation>(entity.id);
    return animation ? animation->clipTime(state->time) : 0;
}

void previewKeyframeAnimations(ecs::World& world, float curveTime) {
    ecs::Storage<KeyframeAnimation>* storage = world.registry().find<KeyframeAnimation>();
    if (storage == nullptr) {
        return;
    }
    std::vector<PropertyWrite> writes;
    for (std::size_t i = storage->size(); i-- > 0;) {
        if (i >= storage->size()) {
            continue;
        }
        ecs::EntityId entity = storage->entities()[i];
        const KeyframeAnimation& animation = storage->at(i);
        for (const CurveGroup& group : groupCurves(animation, true)) {
            writes.clear();
            for (std::uint32_t c : group.curves) {
                const KeyframeCurve& curve = animation.curves[c];
                writes.push_back({curve.property, curve.channel, curve.evaluate(curveTime)});
            }
            ecs::Entity target = resolveTarget(world, entity, group.first->target);
            writeAnimatedProperties(world, target, group.first->component, writes);
        }
    }
}

} // namespace quorlan::anim
