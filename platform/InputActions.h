// The run-time input actions: the installed action set, the mapping contexts switched on, the
// player's rebindings and, for every action, what readers see after each frame. The script
// system owns one and runs update once per frame while the game is playing; everything runs on
// the main thread.
#pragma once

#include "core/Math.h"
#include "platform/ActionTriggers.h"
#include "platform/ControlTable.h"
#include "platform/InputActionSet.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::platform {
class InputState;
}

namespace quorlan::input {

// Bits of ActionState::events: the phase changes of the last update.
struct ActionEvent {
    static constexpr std::uint8_t Started = 1;   // left None
    static constexpr std::uint8_t Ongoing = 2;   // is Ongoing
    static constexpr std::uint8_t Triggered = 4; // is Triggered
    static constexpr std::uint8_t Completed = 8; // Triggered, then None
    static constexpr std::uint8_t Canceled = 16; // Ongoing, then None
};

struct ActionState {
    core::Vec3 value; // masked to the value type; 0 or 1 in x for Bool actions
    ActionPhase phase = ActionPhase::None;
    std::uint8_t events = 0;
    float elapsed = 0;       // seconds since the action last left None
    float triggeredTime = 0; // seconds spent Triggered since then
};

struct ActiveContext {
    std::string name; // as written in the set
    std::int32_t priority = 0;
    std::uint64_t sequence = 0; // later activations have higher numbers
};

// One rebinding the player made, kept so it survives a reinstall of the set.
struct SavedRebind {
    std::string context;
    std::string action;
    std::int32_t index = 0; // among the mappings of that action in that context
    std::string key;
    friend bool operator==(const SavedRebind&, const SavedRebind&) = default;
};

struct Binding {
    std::string context;
    std::string key;
    friend bool operator==(const Binding&, const Binding&) = default;
};

class InputActions {
public:
    // The action file of a project: `settingsDir`/InputActions.json.
    static std::filesystem::path filePath(const std::filesystem::path& settingsDir);
    // The file's set; the built-in set when the file cannot be read or is rejected.
    static InputActionSet load(const std::filesystem::path& path);
    // Writes the file in place, creating missing folders; false when that fails.
    static bool save(const std::filesystem::path& path, const InputActionSet& set);

    // Installs a set: zeroes every action state, applies the saved rebindings again (dropping
    // those that no longer apply) and drops activations whose context is gone.
    void initialize(const InputActionSet& set);
    // Evaluates one frame. Without an input state every control reads zero.
    void update(const platform::InputState* input, float dt);
    // The state of the first action with that name (ASCII case ignored), or null.
    const ActionState* findAction(std::string_view name) const;
    // Re-sizes the run-time states to the working set; trigger timers restart, action states
    // stay when the number of actions is unchanged.
    void rebuild();
    // `triggers` over `value`, with chords reading the current states of the actions.
    ActionPhase evaluateTriggers(const std::vector<InputTrigger>& triggers, const core::Vec3& value,
                                 TriggerState& state, float dt, float defaultThreshold) const;

    // Mapping contexts. Evaluation order: higher priority first, then the newest activation.
    // Both forms fail (false) when the working set has no context of that name.
    bool addMappingContext(std::string_view name, std::int32_t priority);
    bool addMappingContext(std::string_view name); // with the context's own priority
    void removeMappingContext(std::string_view name);
    bool hasMappingContext(std::string_view name) const;
    void clearMappingContexts();
    // The active context names in evaluation order.
    std::vector<std::string> mappingContexts() const;
    // Switches on the contexts active at start and zeroes every action state.
    void resetForPlay();

    // Rebinding: every context in set order, every mapping of the action in mapping order.
    std::vector<Binding> bindingsOf(std::string_view action) const;
    // Gives the index-th mapping of `action` in `context` the control `key`; false (nothing
    // changed) when the key names no control, the mapping does not exist or is not mappable.
    bool rebindKey(std::string_view context, std::string_view action, std::int32_t index,
                   std::string_view key);
    // The kept rebindings as one compact JSON array.
    std::string saveBindings() const;
    // Applies the rebindings of such a text; a text that does not parse changes nothing, and an
    // element of the wrong shape ends the loading there.
    void loadBindings(std::string_view text);
    // Back to the project's bindings; the active contexts stay.
    void resetBindings();

    const InputActionSet& projectSet() const { return projectSet_; }
    const InputActionSet& activeSet() const { return activeSet_; }
    const std::vector<SavedRebind>& savedRebinds() const { return savedRebinds_; }
    const std::vector<ActionState>& actionStates() const { return actionStates_; }

private:
    struct MappingState {
        ControlSource control;
        TriggerState triggers;
        std::int32_t action = -1; // position of its action in the working set, -1 for none
    };

    std::vector<ActiveContext> sortedContexts() const;
    std::optional<ActionPhase> phaseOf(std::string_view action) const;

    InputActionSet projectSet_;
    InputActionSet activeSet_; // projectSet_ with the rebindings applied
    std::vector<SavedRebind> savedRebinds_;
    std::vector<ActiveContext> activeContexts_; // in activation order
    std::uint64_t nextSequence_ = 0;
    std::vector<ActionState> actionStates_;                // one per action of activeSet_
    std::vector<TriggerState> actionTriggerStates_;        // one per action of activeSet_
    std::vector<std::vector<MappingState>> mappingStates_; // per context, per mapping
};

} // namespace quorlan::input
