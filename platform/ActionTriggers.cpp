// The trigger kinds. Each trigger sees the value's length against its own threshold and keeps
// its timer, counter and actuated bit from one evaluation to the next.
#include "platform/ActionTriggers.h"

#include "platform/ActionModifiers.h"

#include <algorithm>
#include <limits>

namespace quorlan::input {
namespace {

// A pulse without a limit counts forever; the counter stops rather than overflows.
void countUp(std::int32_t& counter) {
    if (counter < std::numeric_limits<std::int32_t>::max()) {
        ++counter;
    }
}

ActionPhase evaluateOne(const InputTrigger& trigger, bool actuated, TriggerState::Entry& entry,
                        float dt) {
    const bool was = entry.actuated;
    switch (trigger.kind) {
    case TriggerKind::Down:
        return actuated ? ActionPhase::Triggered : ActionPhase::None;
    case TriggerKind::Pressed:
        return actuated && !was ? ActionPhase::Triggered : ActionPhase::None;
    case TriggerKind::Released:
        if (actuated) {
            return ActionPhase::Ongoing;
        }
        return was ? ActionPhase::Triggered : ActionPhase::None;
    case TriggerKind::Hold:
        if (!actuated) {
            entry.timer = 0;
            entry.counter = 0;
            return ActionPhase::None;
        }
        entry.timer += dt;
        if (entry.timer < trigger.time) {
            return ActionPhase::Ongoing;
        }
        if (entry.counter == 0) {
            entry.counter = 1;
            return ActionPhase::Triggered;
        }
        return trigger.oneShot ? ActionPhase::None : ActionPhase::Triggered;
    case TriggerKind::HoldAndRelease: {
        if (actuated) {
            entry.timer += dt;
            return ActionPhase::Ongoing;
        }
        const bool held = was && entry.timer >= trigger.time;
        entry.timer = 0;
        return held ? ActionPhase::Triggered : ActionPhase::None;
    }
    case TriggerKind::Tap: {
        if (actuated) {
            entry.timer += dt;
            return entry.timer <= trigger.time ? ActionPhase::Ongoing : ActionPhase::None;
        }
        const bool tapped = was && entry.timer <= trigger.time;
        entry.timer = 0;
        return tapped ? ActionPhase::Triggered : ActionPhase::None;
    }
    case TriggerKind::Pulse: {
        if (!actuated) {
            entry.timer = 0;
            entry.counter = 0;
            return ActionPhase::None;
        }
        const bool may = trigger.limit <= 0 || entry.counter < trigger.limit;
        if (!was) {
            entry.timer = 0;
            if (may && trigger.atStart) {
                countUp(entry.counter);
                return ActionPhase::Triggered;
            }
        } else {
            entry.timer += dt;
        }
        if (!may) {
            return ActionPhase::None;
        }
        const float interval = std::max(0.001f, trigger.time);
        if (entry.timer >= interval) {
            entry.timer -= interval;
            countUp(entry.counter);
            return ActionPhase::Triggered;
        }
        return ActionPhase::Ongoing;
    }
    default:
        return ActionPhase::None;
    }
}

} // namespace

ActionPhase evaluateTriggers(const std::vector<InputTrigger>& triggers, const core::Vec3& value,
                             TriggerState& state, float dt, float defaultThreshold,
                             const ActionPhaseLookup& chordPhase) {
    const float magnitude = valueMagnitude(value);
    if (triggers.empty()) {
        return magnitude >= defaultThreshold ? ActionPhase::Triggered : ActionPhase::None;
    }
    if (state.entries.size() != triggers.size()) {
        state.entries.resize(triggers.size());
    }
    ActionPhase best = ActionPhase::None;
    bool any = false;
    bool chordsMet = true;
    for (std::size_t i = 0; i < triggers.size(); ++i) {
        const InputTrigger& trigger = triggers[i];
        TriggerState::Entry& entry = state.entries[i];
        const bool actuated = magnitude >= std::max(1e-4f, trigger.threshold);
        if (trigger.kind == TriggerKind::Chord) {
            const std::optional<ActionPhase> other =
                chordPhase ? chordPhase(trigger.chordAction) : std::nullopt;
            chordsMet = chordsMet && other == ActionPhase::Triggered;
        } else {
            any = true;
            best = std::max(best, evaluateOne(trigger, actuated, entry, dt));
        }
        entry.actuated = actuated;
    }
    if (chordsMet) {
        return any ? best : ActionPhase::Triggered;
    }
    return any && best != ActionPhase::None ? ActionPhase::Ongoing : ActionPhase::None;
}

} // namespace quorlan::input
