// Turning a value into an action phase with a list of triggers and the state each trigger keeps
// between frames (timers for holds, taps and pulses, the actuated bit for edges).
#pragma once

#include "core/Math.h"
#include "platform/InputActionSet.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace quorlan::input {

// What one list of triggers remembers, one entry per trigger in list order.
struct TriggerState {
    struct Entry {
        float timer = 0;
        std::int32_t counter = 0;
        bool actuated = false; // the value reached this trigger's threshold last time
    };
    std::vector<Entry> entries;

    // A fresh state for a list of `count` triggers.
    static TriggerState sized(std::size_t count) { return {std::vector<Entry>(count)}; }
};

// The phase of another action for chords, or nullopt when no action has that name.
using ActionPhaseLookup = std::function<std::optional<ActionPhase>(std::string_view)>;

// An empty list is Triggered once |value| reaches `defaultThreshold`. Otherwise the best phase of
// the non-chord triggers decides, held back to Ongoing (or None) while a chord is unmet; a list
// of chords alone is Triggered when all are met.
ActionPhase evaluateTriggers(const std::vector<InputTrigger>& triggers, const core::Vec3& value,
                             TriggerState& state, float dt, float defaultThreshold,
                             const ActionPhaseLookup& chordPhase);

} // namespace quorlan::input
