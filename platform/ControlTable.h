// Every control that a mapping's key may name (keyboard, mouse, gamepad, touch and XR), how a
// name resolves to one, and reading a control's raw value from the input state. The table is
// built once for the process and only read afterwards, so lookups take no lock.
#pragma once

#include "core/Math.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorlan::platform {
class InputState;
}

namespace quorlan::input {

enum class ControlKind : std::uint8_t {
    None = 0,
    Key = 1,           // index: virtual-key code
    MouseButton = 2,   // 0 left, 1 right, 2 middle, 3 X1, 4 X2
    MouseAxis = 3,     // 0 X, 1 Y, 2 XY, 3 wheel
    GamepadButton = 4, // the pad button numbers
    GamepadAxis = 5,   // the pad axis numbers
    GamepadStick = 6,  // 0 left, 1 right
    TouchStick = 7,
    XrButton = 8, // the XR button slots
    XrAxis = 9,   // the XR axis slots
    XrStick = 10  // 0 left, 1 right
};

struct ControlSource {
    ControlKind kind = ControlKind::None;
    std::int32_t index = 0;
    std::uint8_t dims = 0; // 0 digital, 1 one axis, 2 two axes
    friend bool operator==(const ControlSource&, const ControlSource&) = default;
};

struct ControlGroup {
    std::string family;                // "Teclado", "Raton", "Mando", "Tactil", "Realidad virtual"
    std::vector<std::string> controls; // display names, in table order
};

struct ControlTable {
    std::vector<ControlGroup> groups;
    std::unordered_map<std::string, ControlSource> nameIndex; // by normalized name, with aliases
    std::vector<std::pair<ControlSource, std::string>> allControls; // in insertion order

    void build();
    // A later name with the same normalized form replaces the earlier source in nameIndex.
    void add(ControlGroup& group, std::string_view displayName, ControlSource source);
};

// Blanks and underscores dropped, ASCII letters lower-cased.
std::string normalizeControlName(std::string_view name);

// The process-wide table, built on first use.
const ControlTable& controlTable();

// The table first, then the key-name parser; {None, 0, 0} when neither knows the name.
ControlSource resolveControl(std::string_view name);

// The control's raw value: digital controls read 1 while held; the vertical mouse axis is
// negated so that moving the mouse up is positive.
core::Vec3 readControl(const ControlSource& source, const platform::InputState& input);

// The display name of the first control of the table that went down this frame, or empty. Pad
// triggers and XR triggers and grips count while beyond 0.8. The text lives as long as the
// process.
std::string_view anyKeyPressed(const platform::InputState& input);

} // namespace quorlan::input
