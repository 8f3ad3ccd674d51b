// The animator controller asset (.qlanimator): named parameters, states that play a clip or a
// blend of clips, and the transitions between them. One loaded copy is shared read-only by every
// entity that uses it; each entity keeps its own run-time state beside it.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"
#include "ecs/PropertyVisitor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::ecs {

inline constexpr std::int32_t kAssetAnimationClip = 5;

// Every kind of parameter keeps its value as a float: a bool is 0 or 1, a trigger 1 while set.
enum class AnimatorParameterType : std::int32_t { Float = 0, Int = 1, Bool = 2, Trigger = 3 };
enum class AnimatorMotion : std::int32_t { Clip = 0, Blend1D = 1, Blend2D = 2 };
enum class ConditionMode : std::int32_t {
    If = 0,
    IfNot = 1,
    Greater = 2,
    Less = 3,
    Equals = 4,
    NotEquals = 5
};

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultValue = 0;
    friend bool operator==(const AnimatorParameter&, const AnimatorParameter&) = default;
};

struct BlendChild {
    std::string clipName;
    // A clip file; played instead of clipName when its Uuid is set.
    AssetRef clip{Uuid{}, kAssetAnimationClip};
    float threshold = 0; // place on the axis of a 1D blend
    core::Vec2 position; // point in the plane of a 2D blend
    float speed = 1;
    friend bool operator==(const BlendChild&, const BlendChild&) = default;
};

struct AnimatorState {
    std::string name = "Estado";
    std::string clipName; // one of the model's own clips
    AssetRef clip{Uuid{}, kAssetAnimationClip};
    float speed = 1;
    bool loop = true;
    core::Vec2 position; // editor graph
    AnimatorMotion motion = AnimatorMotion::Clip;
    std::string blendParameter;  // 1D axis, or x of a 2D blend
    std::string blendParameterY; // y of a 2D blend
    std::vector<BlendChild> children;
    friend bool operator==(const AnimatorState&, const AnimatorState&) = default;
};

struct AnimatorCondition {
    std::string parameter;
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
    friend bool operator==(const AnimatorCondition&, const AnimatorCondition&) = default;
};

struct AnimatorTransition {
    std::int32_t from = 0; // -1: any state
    std::int32_t to = 0;
    bool hasExitTime = false;
    float exitTime = 1; // in clip lengths of the source state
    float duration = 0; // seconds of blending; 0 cuts
    bool inertial = true;
    bool syncPhase = false;
    std::vector<AnimatorCondition> conditions;
    friend bool operator==(const AnimatorTransition&, const AnimatorTransition&) = default;
};

struct AnimatorController {
    Uuid uuid;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions; // in the order they are tried
    std::int32_t defaultState = 0;
    core::Vec2 entryPosition{-260, 0};
    core::Vec2 anyStatePosition{-260, 120};

    // Removes the state and every transition into or out of it; later indices move down by one.
    // An index outside the states changes nothing.
    void removeState(std::int32_t index);

    friend bool operator==(const AnimatorController&, const AnimatorController&) = default;
};

} // namespace quorlan::ecs
