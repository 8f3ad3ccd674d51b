// The run-time half of an animator controller: which state an entity is in, for how long, its
// parameter values and the transition that brought it there, plus the weights of a blend state's
// children. Render sync advances the clock and blends the poses; this only decides.
#pragma once

#include "ecs/AnimatorController.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorlan::anim {

// Lets parameter lookups by string_view find std::string keys without building one.
struct ParameterNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>{}(name);
    }
};

using ParameterValues = std::unordered_map<std::string, float, ParameterNameHash, std::equal_to<>>;

struct AnimatorStateMachine {
    // Index into the controller's states; anything outside them means none entered yet.
    std::int32_t state = -1;
    float stateTime = 0; // seconds in the current state, advanced by the owner
    // Values set at run time; a name missing here reads the controller's default.
    ParameterValues parameters;
    // The transition that made `state` current; -1 when it was entered as the default state.
    std::int32_t lastTransition = -1;

    // The set value, else the controller's default (0 for a trigger), else 0.
    float findParameter(const ecs::AnimatorController& controller, std::string_view name) const;

    // Enters the default state, or takes the first transition that passes; true when a state was
    // entered. `clipLength` is the current state's motion length in seconds, 0 or less for none.
    bool update(const ecs::AnimatorController& controller, float clipLength);
};

struct BlendTree {
    // One weight per child of `state`, in the children's order: by threshold along x for a 1D
    // blend, by gradient bands around (x, y) for a 2D one.
    static void computeWeights(const ecs::AnimatorState& state, float x, float y,
                               std::vector<float>& weights);
    static std::vector<float> computeWeights(const ecs::AnimatorState& state, float x, float y);
};

} // namespace quorlan::anim
