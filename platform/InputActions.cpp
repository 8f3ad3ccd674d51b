// Installing an action set and evaluating one frame: every mapping of the active contexts in
// priority order, the combination of each action's mappings, then the action's own modifiers and
// triggers.
#include "platform/InputActions.h"

#include "platform/ActionModifiers.h"
#include "platform/InputState.h"
#include "platform/detail/AsciiText.h"

#include <algorithm>
#include <bitset>

namespace quorlan::input {
namespace {

using platform::detail::equalsIgnoringCase;

// Controls claimed by the contexts evaluated so far. Every control the table resolves has a
// kind up to XrStick and an index below 256, so one bit each covers them all.
class ControlSet {
public:
    void insert(const ControlSource& control) {
        if (const std::size_t bit = bitOf(control); bit < bits_.size()) {
            bits_.set(bit);
        }
    }
    bool contains(const ControlSource& control) const {
        const std::size_t bit = bitOf(control);
        return bit < bits_.size() && bits_.test(bit);
    }
    void merge(const ControlSet& other) { bits_ |= other.bits_; }

private:
    static std::size_t bitOf(const ControlSource& control) {
        if (control.index < 0 || control.index > 255) {
            return kBits;
        }
        return static_cast<std::size_t>(control.kind) * 256 +
               static_cast<std::size_t>(control.index);
    }
    static constexpr std::size_t kBits = (static_cast<std::size_t>(ControlKind::XrStick) + 1) * 256;
    std::bitset<kBits> bits_;
};

struct Accumulator {
    core::Vec3 max, min, sum;
    ActionPhase triggeredMax = ActionPhase::None; // best phase of mappings with triggers
    bool hasTriggeredMappings = false;
    ActionPhase plainMax = ActionPhase::None; // best phase of mappings without triggers

    void contribute(const core::Vec3& value) {
        max = {std::max(max.x, value.x), std::max(max.y, value.y), std::max(max.z, value.z)};
        min = {std::min(min.x, value.x), std::min(min.y, value.y), std::min(min.z, value.z)};
        sum = sum + value;
    }
};

float defaultThreshold(ActionValueType type) {
    return type == ActionValueType::Bool ? 0.5f : 1e-4f;
}

std::uint8_t eventsOf(ActionPhase previous, ActionPhase phase) {
    std::uint8_t events = 0;
    if (previous == ActionPhase::None && phase != ActionPhase::None) {
        events |= ActionEvent::Started;
    }
    if (phase == ActionPhase::Ongoing) {
        events |= ActionEvent::Ongoing;
    } else if (phase == ActionPhase::Triggered) {
        events |= ActionEvent::Triggered;
    } else if (previous == ActionPhase::Triggered) {
        events |= ActionEvent::Completed;
    } else if (previous == ActionPhase::Ongoing) {
        events |= ActionEvent::Canceled;
    }
    return events;
}

} // namespace

void InputActions::initialize(const InputActionSet& set) {
    projectSet_ = set;
    activeSet_ = set;
    std::vector<SavedRebind> previous = std::move(savedRebinds_);
    savedRebinds_.clear();
    for (const SavedRebind& rebind : previous) {
        rebindKey(rebind.context, rebind.action, rebind.index, rebind.key);
    }
    actionStates_.assign(activeSet_.actions.size(), ActionState{});
    std::erase_if(activeContexts_, [&](const ActiveContext& active) {
        return activeSet_.findContext(active.name) == nullptr;
    });
    rebuild();
}

void InputActions::rebuild() {
    const std::vector<InputAction>& actions = activeSet_.actions;
    if (actionStates_.size() != actions.size()) {
        actionStates_.assign(actions.size(), ActionState{});
    }
    actionTriggerStates_.clear();
    actionTriggerStates_.reserve(actions.size());
    for (const InputAction& action : actions) {
        actionTriggerStates_.push_back(TriggerState::sized(action.triggers.size()));
    }
    mappingStates_.clear();
    mappingStates_.reserve(activeSet_.contexts.size());
    for (const MappingContext& context : activeSet_.contexts) {
        std::vector<MappingState>& states = mappingStates_.emplace_back();
        states.reserve(context.mappings.size());
        for (const ActionMapping& mapping : context.mappings) {
            MappingState state;
            state.control = resolveControl(mapping.key);
            state.triggers = TriggerState::sized(mapping.triggers.size());
            // The working set only changes through a rebuild, so the action's place holds.
            if (const InputAction* action = activeSet_.findAction(mapping.action)) {
                state.action = static_cast<std::int32_t>(action - actions.data());
            }
            states.push_back(std::move(state));
        }
    }
}

const ActionState* InputActions::findAction(std::string_view name) const {
    const InputAction* action = activeSet_.findAction(name);
    if (action == nullptr) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(action - activeSet_.actions.data());
    return index < actionStates_.size() ? &actionStates_[index] : nullptr;
}

std::optional<ActionPhase> InputActions::phaseOf(std::string_view action) const {
    const ActionState* state = findAction(action);
    return state ? std::optional<ActionPhase>(state->phase) : std::nullopt;
}

ActionPhase InputActions::evaluateTriggers(const std::vector<InputTrigger>& triggers,
                                           const core::Vec3& value, TriggerState& state, float dt,
                                           float defaultThreshold) const {
    return input::evaluateTriggers(triggers, value, state, dt, defaultThreshold,
                                   [this](std::string_view name) { return phaseOf(name); });
}

std::vector<ActiveContext> InputActions::sortedContexts() const {
    std::vector<ActiveContext> sorted = activeContexts_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ActiveContext& a, const ActiveContext& b) {
                         if (a.priority != b.priority) {
                             return a.priority > b.priority;
                         }
                         return a.sequence > b.sequence;
                     });
    return sorted;
}

void InputActions::update(const platform::InputState* input, float dt) {
    const std::vector<InputAction>& actions = activeSet_.actions;
    if (actionStates_.size() != actions.size() || actionTriggerStates_.size() != actions.size() ||
        mappingStates_.size() != activeSet_.contexts.size()) {
        rebuild();
    }
    const ActionPhaseLookup chordPhase = [this](std::string_view name) { return phaseOf(name); };
    std::vector<Accumulator> accumulators(actions.size());

    ControlSet consumed;
    for (const ActiveContext& active : sortedContexts()) {
        std::size_t contextIndex = activeSet_.contexts.size();
        for (std::size_t i = 0; i < activeSet_.contexts.size(); ++i) {
            if (equalsIgnoringCase(activeSet_.contexts[i].name, active.name)) {
                contextIndex = i; // the last of equal names wins
            }
        }
        if (contextIndex == activeSet_.contexts.size()) {
            continue;
        }
        const MappingContext& context = activeSet_.contexts[contextIndex];
        std::vector<MappingState>& states = mappingStates_[contextIndex];
        // A context never blocks its own controls, only those of the contexts after it.
        ControlSet consumedHere;
        for (std::size_t m = 0; m < context.mappings.size(); ++m) {
            const ActionMapping& mapping = context.mappings[m];
            MappingState& state = states[m];
            if (state.action < 0 || state.control.kind == ControlKind::None) {
                continue;
            }
            const InputAction& action = actions[static_cast<std::size_t>(state.action)];
            core::Vec3 value;
            if (input != nullptr && !consumed.contains(state.control)) {
                value = maskToValueType(readControl(state.control, *input), action.valueType);
                value = applyModifiers(mapping.modifiers, value, action.valueType);
            }
            // Triggers run on the zero value too, so a consumed or lost control ends its phase.
            const ActionPhase phase =
                input::evaluateTriggers(mapping.triggers, value, state.triggers, dt,
                                        defaultThreshold(action.valueType), chordPhase);
            if (action.consumeInput) {
                consumedHere.insert(state.control);
            }
            Accumulator& acc = accumulators[static_cast<std::size_t>(state.action)];
            if (mapping.triggers.empty()) {
                acc.plainMax = std::max(acc.plainMax, phase);
                acc.contribute(value);
            } else {
                acc.hasTriggeredMappings = true;
                acc.triggeredMax = std::max(acc.triggeredMax, phase);
                if (phase != ActionPhase::None) {
                    acc.contribute(value);
                }
            }
        }
        consumed.merge(consumedHere);
    }

    for (std::size_t i = 0; i < actions.size(); ++i) {
        const InputAction& action = actions[i];
        const Accumulator& acc = accumulators[i];
        // Strongest positive plus strongest negative: both directions of an axis cancel.
        core::Vec3 value = action.accumulate ? acc.sum : acc.max + acc.min;
        value = applyModifiers(action.modifiers, maskToValueType(value, action.valueType),
                               action.valueType);

        ActionPhase phase = acc.plainMax;
        if (acc.hasTriggeredMappings) {
            phase = std::max(phase, acc.triggeredMax);
        }
        if (!action.triggers.empty()) {
            phase = input::evaluateTriggers(action.triggers, value, actionTriggerStates_[i], dt,
                                            1e-4f, chordPhase);
            if (acc.hasTriggeredMappings) {
                phase = std::min(phase, acc.triggeredMax);
            }
        }

        ActionState& state = actionStates_[i];
        const std::uint8_t events = eventsOf(state.phase, phase);
        const bool started = (events & ActionEvent::Started) != 0;
        if (started) {
            state.elapsed = 0;
            state.triggeredTime = 0;
        } else if (phase != ActionPhase::None) {
            state.elapsed += dt;
        } else {
            state.elapsed = 0;
            state.triggeredTime = 0;
        }
        if (phase == ActionPhase::Triggered && !started) {
            state.triggeredTime += dt;
        }
        if (action.valueType == ActionValueType::Bool) {
            const bool on = phase == ActionPhase::Triggered || valueMagnitude(value) >= 0.5f;
            value = {on ? 1.0f : 0.0f, 0, 0};
        }
        // Stored at once: chords of later actions read this frame's phase.
        state.value = value;
        state.phase = phase;
        state.events = events;
    }
}

} // namespace quorlan::input
