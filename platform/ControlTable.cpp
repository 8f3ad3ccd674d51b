// The control table's rows, name resolution and the reading of a control from the input state.
// Keyboard rows come from the key-name table, so a key's control name and its saved name agree.
#include "platform/ControlTable.h"

#include "platform/InputState.h"
#include "platform/KeyNames.h"
#include "platform/detail/AsciiText.h"

#include <initializer_list>

namespace quorlan::input {
namespace {

struct Row {
    std::string_view name;
    ControlKind kind;
    std::int32_t index;
    std::uint8_t dims;
};

void addRows(ControlTable& table, ControlGroup& group, std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
        table.add(group, row.name, {row.kind, row.index, row.dims});
    }
}

// Indices of valid controls fit a byte; anything else reads nothing rather than another control.
bool byteIndex(const ControlSource& source) {
    return source.index >= 0 && source.index <= 255;
}

} // namespace

std::string normalizeControlName(std::string_view name) {
    std::string normalized;
    normalized.reserve(name.size());
    for (char c : name) {
        if (c != ' ' && c != '_') {
            normalized.push_back(platform::detail::lowerAscii(c));
        }
    }
    return normalized;
}

void ControlTable::add(ControlGroup& group, std::string_view displayName, ControlSource source) {
    group.controls.emplace_back(displayName);
    nameIndex[normalizeControlName(displayName)] = source;
    allControls.emplace_back(source, std::string(displayName));
}

void ControlTable::build() {
    nameIndex.clear();
    allControls.clear();
    ControlGroup keyboard{"Teclado", {}};
    ControlGroup mouse{"Raton", {}};
    ControlGroup gamepad{"Mando", {}};
    ControlGroup touch{"Tactil", {}};
    ControlGroup xr{"Realidad virtual", {}};

    for (int code = 1; code <= 255; ++code) {
        const std::string_view name = platform::keyName(static_cast<std::uint16_t>(code));
        if (name != "Unknown") {
            add(keyboard, name, {ControlKind::Key, code, 0});
        }
    }

    using K = ControlKind;
    addRows(*this, mouse,
            {{"Mouse Left", K::MouseButton, 0, 0},
             {"Mouse Right", K::MouseButton, 1, 0},
             {"Mouse Middle", K::MouseButton, 2, 0},
             {"Mouse X1", K::MouseButton, 3, 0},
             {"Mouse X2", K::MouseButton, 4, 0},
             {"Mouse X", K::MouseAxis, 0, 1},
             {"Mouse Y", K::MouseAxis, 1, 1},
             {"Mouse XY", K::MouseAxis, 2, 2},
             {"Mouse Wheel", K::MouseAxis, 3, 1}});
    addRows(*this, gamepad, {{"Gamepad A", K::GamepadButton, 0, 0},
                             {"Gamepad B", K::GamepadButton, 1, 0},
                             {"Gamepad X", K::GamepadButton, 2, 0},
                             {"Gamepad Y", K::GamepadButton, 3, 0},
                             {"Gamepad LB", K::GamepadButton, 4, 0},
                             {"Gamepad RB", K::GamepadButton, 5, 0},
                             {"Gamepad LS", K::GamepadButton, 6, 0},
                             {"Gamepad RS", K::GamepadButton, 7, 0},
                             {"Gamepad Start", K::GamepadButton, 8, 0},
                             {"Gamepad Back", K::GamepadButton, 9, 0},
                             {"Gamepad DPad Up", K::GamepadButton, 10, 0},
                             {"Gamepad DPad Down", K::GamepadButton, 11, 0},
                             {"Gamepad DPad Left", K::GamepadButton, 12, 0},
                             {"Gamepad DPad Right", K::GamepadButton, 13, 0},
                             {"Gamepad Left Stick", K::GamepadStick, 0, 2},
                             {"Gamepad Right Stick", K::GamepadStick, 1, 2},
                             {"Gamepad Left X", K::GamepadAxis, 0, 1},
                             {"Gamepad Left Y", K::GamepadAxis, 1, 1},
                             {"Gamepad Right X", K::GamepadAxis, 2, 1},
                             {"Gamepad Right Y", K::GamepadAxis, 3, 1},
                             {"Gamepad LT", K::GamepadAxis, 4, 1},
                             {"Gamepad RT", K::GamepadAxis, 5, 1}});
    addRows(*this, touch, {{"Touch Stick", K::TouchStick, 0, 2}});
    addRows(
        *this, xr,
        {{"XR Left Stick", K::XrStick, 0, 2},           {"XR Right Stick", K::XrStick, 1, 2},
         {"XR Left Trigger", K::XrAxis, 0, 1},          {"XR Left Grip", K::XrAxis, 1, 1},
         {"XR Left Stick X", K::XrAxis, 2, 1},          {"XR Left Stick Y", K::XrAxis, 3, 1},
         {"XR Right Trigger", K::XrAxis, 4, 1},         {"XR Right Grip", K::XrAxis, 5, 1},
         {"XR Right Stick X", K::XrAxis, 6, 1},         {"XR Right Stick Y", K::XrAxis, 7, 1},
         {"XR Left Trigger Click", K::XrButton, 0, 0},  {"XR Left Grip Click", K::XrButton, 1, 0},
         {"XR Left Stick Click", K::XrButton, 2, 0},    {"XR Left Primary", K::XrButton, 3, 0},
         {"XR Left Secondary", K::XrButton, 4, 0},      {"XR Left Menu", K::XrButton, 5, 0},
         {"XR Right Trigger Click", K::XrButton, 6, 0}, {"XR Right Grip Click", K::XrButton, 7, 0},
         {"XR Right Stick Click", K::XrButton, 8, 0},   {"XR Right Primary", K::XrButton, 9, 0},
         {"XR Right Secondary", K::XrButton, 10, 0},    {"XR Right Menu", K::XrButton, 11, 0}});

    groups = {std::move(keyboard), std::move(mouse), std::move(gamepad), std::move(touch),
              std::move(xr)};

    // Older names that files still use; they stay out of the pickers.
    nameIndex["mouse0"] = {K::MouseButton, 0, 0};
    nameIndex["mouse1"] = {K::MouseButton, 1, 0};
    nameIndex["mouse2"] = {K::MouseButton, 2, 0};
    nameIndex["mousescrollwheel"] = {K::MouseAxis, 3, 1};
    nameIndex["gamepadlt"] = {K::GamepadAxis, 4, 1};
    nameIndex["gamepadrt"] = {K::GamepadAxis, 5, 1};
}

const ControlTable& controlTable() {
    static const ControlTable table = [] {
        ControlTable built;
        built.build();
        return built;
    }();
    return table;
}

ControlSource resolveControl(std::string_view name) {
    const ControlTable& table = controlTable();
    if (auto found = table.nameIndex.find(normalizeControlName(name));
        found != table.nameIndex.end()) {
        return found->second;
    }
    if (const std::uint16_t code = platform::parseKeyName(name); code != 0) {
        return {ControlKind::Key, code, 0};
    }
    return {};
}

core::Vec3 readControl(const ControlSource& source, const platform::InputState& input) {
    if (!byteIndex(source)) {
        return {};
    }
    const auto index = static_cast<std::uint8_t>(source.index);
    auto digital = [](bool held) { return core::Vec3{held ? 1.0f : 0.0f, 0, 0}; };
    switch (source.kind) {
    case ControlKind::Key:
        return digital(input.keyDown(index));
    case ControlKind::MouseButton:
        return digital(input.mouseDown(index));
    case ControlKind::MouseAxis:
        switch (index) {
        case 0:
            return {input.mouseDeltaX, 0, 0};
        case 1:
            return {-input.mouseDeltaY, 0, 0};
        case 2:
            return {input.mouseDeltaX, -input.mouseDeltaY, 0};
        default:
            return {input.wheelY, 0, 0};
        }
    case ControlKind::GamepadButton:
        return digital(input.anyPadButton(index));
    case ControlKind::GamepadAxis:
        return {input.padAxis(index), 0, 0};
    case ControlKind::GamepadStick:
        return index == 0 ? core::Vec3{input.padAxis(0), input.padAxis(1), 0}
                          : core::Vec3{input.padAxis(2), input.padAxis(3), 0};
    case ControlKind::TouchStick:
        return {input.touchStick.x, input.touchStick.y, 0};
    case ControlKind::XrButton:
        return digital(input.button(index));
    case ControlKind::XrAxis:
        return {input.axis(index), 0, 0};
    case ControlKind::XrStick:
        return index == 0 ? core::Vec3{input.axis(2), input.axis(3), 0}
                          : core::Vec3{input.axis(6), input.axis(7), 0};
    default:
        return {};
    }
}

std::string_view anyKeyPressed(const platform::InputState& input) {
    constexpr float kAnalogPress = 0.8f;
    for (const auto& [source, name] : controlTable().allControls) {
        const auto index = static_cast<std::uint8_t>(source.index);
        bool matched = false;
        switch (source.kind) {
        case ControlKind::Key:
            matched = input.keyPressed(index);
            break;
        case ControlKind::MouseButton:
            matched = input.mousePressed(index);
            break;
        case ControlKind::GamepadButton:
            matched = input.anyPadButtonPressed(index);
            break;
        case ControlKind::GamepadAxis:
            // Analog triggers count by level, so a held trigger matches every frame.
            matched = index >= 4 && input.padAxis(index) > kAnalogPress;
            break;
        case ControlKind::XrButton:
            // Trigger and grip clicks follow their axes, which are tested below.
            matched = index % 6 >= 2 && input.buttonPressed(index);
            break;
        case ControlKind::XrAxis:
            matched = index % 4 <= 1 && input.axis(index) > kAnalogPress;
            break;
        default:
            break;
        }
        if (matched) {
            return name;
        }
    }
    return {};
}

} // namespace quorlan::input
