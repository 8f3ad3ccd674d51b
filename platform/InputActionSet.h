// The project's input actions as one value: actions, mapping contexts, their mappings and the
// modifiers and triggers attached to them. The action file reads and writes it; the run-time
// InputActions evaluates it every frame.
#pragma once

#include "core/Math.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::input {

// The stored numbers are those of the action file and never change.
enum class ActionValueType : std::uint8_t { Bool = 0, Axis1D = 1, Axis2D = 2, Axis3D = 3 };
enum class ModifierKind : std::uint8_t { Negate = 0, Swizzle = 1, DeadZone = 2, Scale = 3 };
enum class TriggerKind : std::uint8_t {
    Down = 0,
    Pressed = 1,
    Released = 2,
    Hold = 3,
    HoldAndRelease = 4,
    Tap = 5,
    Pulse = 6,
    Chord = 7
};
// The letters name, for output X, Y and Z in turn, the input component copied there.
enum class SwizzleOrder : std::uint8_t { YXZ = 0, ZYX = 1, XZY = 2, YZX = 3, ZXY = 4 };
// Ordered: a higher phase wins when phases combine.
enum class ActionPhase : std::uint8_t { None = 0, Ongoing = 1, Triggered = 2 };

// One step that transforms a value. Every modifier carries all fields; only those of its kind
// are used and written.
struct InputModifier {
    ModifierKind kind = ModifierKind::Negate;
    bool negateX = true, negateY = true, negateZ = true;
    SwizzleOrder swizzleOrder = SwizzleOrder::YXZ;
    float deadZoneLower = 0.2f;
    float deadZoneUpper = 1.0f;
    bool deadZoneRadial = true;
    core::Vec3 scale{1.0f, 1.0f, 1.0f};
    friend bool operator==(const InputModifier&, const InputModifier&) = default;
};

// One rule that turns a value into a phase; `threshold` serves every kind.
struct InputTrigger {
    TriggerKind kind = TriggerKind::Down;
    float threshold = 0.5f;
    float time = 0.5f; // seconds
    bool oneShot = true;
    bool atStart = true;
    std::int32_t limit = 0; // 0: pulses without end
    std::string chordAction;
    friend bool operator==(const InputTrigger&, const InputTrigger&) = default;
};

struct InputAction {
    std::string name = "Accion";
    ActionValueType valueType = ActionValueType::Bool;
    std::string description;
    bool accumulate = false;  // sum the mappings instead of strongest positive plus negative
    bool consumeInput = true; // lower-priority contexts do not see the controls it reads
    std::vector<InputModifier> modifiers;
    std::vector<InputTrigger> triggers;
    friend bool operator==(const InputAction&, const InputAction&) = default;
};

struct ActionMapping {
    std::string action; // the name of the action it drives
    std::string key;    // a control name, resolved when the set is installed
    std::vector<InputModifier> modifiers;
    std::vector<InputTrigger> triggers;
    bool playerMappable = true;
    friend bool operator==(const ActionMapping&, const ActionMapping&) = default;
};

struct MappingContext {
    std::string name = "Default";
    std::string description;
    std::int32_t priority = 0; // used when the context is switched on without one
    bool activeAtStart = true;
    std::vector<ActionMapping> mappings;

    // Appends a mapping without triggers that the player may rebind.
    void addMapping(std::string action, std::string key, std::vector<InputModifier> modifiers = {});
    friend bool operator==(const MappingContext&, const MappingContext&) = default;
};

struct InputActionSet {
    std::vector<InputAction> actions;
    std::vector<MappingContext> contexts;

    // Appends an action with every other field at its default.
    void addAction(std::string name, ActionValueType valueType, std::string description);
    // The first entry whose name equals `name` ignoring ASCII case, or null.
    const InputAction* findAction(std::string_view name) const;
    const MappingContext* findContext(std::string_view name) const;
    MappingContext* findContext(std::string_view name);
    friend bool operator==(const InputActionSet&, const InputActionSet&) = default;
};

// Display texts; a value outside its enumeration gets the text given in brackets.
std::string_view valueTypeLabel(ActionValueType type); // "Bool (digital)" ... ["Bool"]
std::string_view valueTypeName(ActionValueType type);  // the file's "bool" ... ["bool"]
std::string_view modifierKindLabel(ModifierKind kind); // "Negate", "Dead Zone" ... ["?"]
std::string_view triggerKindLabel(TriggerKind kind);   // "Hold And Release" ... ["?"]
std::string_view swizzleOrderName(SwizzleOrder order); // "YXZ" ... ["YXZ"]
std::string_view actionPhaseName(ActionPhase phase);   // "ongoing" ... ["none"]

} // namespace quorlan::input
