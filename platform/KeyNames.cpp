// The name tables. Key names are fixed texts of the engine: they never come from the windowing
// system, whose names change with the keyboard layout and would break saved bindings.
#include "platform/KeyNames.h"

#include "platform/detail/AsciiText.h"

#include <array>

namespace quorlan::platform {
namespace {

using detail::equalsIgnoringCase;

using Names = std::array<std::string_view, 256>;

Names buildKeyNames() {
    Names names{};
    auto set = [&](std::uint16_t key, std::string_view name) { names[key] = name; };
    set(8, "Backspace");
    set(9, "Tab");
    set(13, "Enter");
    set(19, "Pause");
    set(20, "CapsLock");
    set(27, "Escape");
    set(32, "Space");
    set(33, "PageUp");
    set(34, "PageDown");
    set(35, "End");
    set(36, "Home");
    set(37, "Left");
    set(38, "Up");
    set(39, "Right");
    set(40, "Down");
    set(44, "PrintScreen");
    set(45, "Insert");
    set(46, "Delete");
    static constexpr std::string_view kDigits[] = {"0", "1", "2", "3", "4",
                                                   "5", "6", "7", "8", "9"};
    for (int i = 0; i < 10; ++i) {
        set(static_cast<std::uint16_t>(48 + i), kDigits[i]);
    }
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int i = 0; i < 26; ++i) {
        set(static_cast<std::uint16_t>(65 + i), kLetters.substr(i, 1));
    }
    set(91, "LeftSuper");
    set(92, "RightSuper");
    set(93, "Apps");
    static constexpr std::string_view kKeypad[] = {"Keypad0", "Keypad1", "Keypad2", "Keypad3",
                                                   "Keypad4", "Keypad5", "Keypad6", "Keypad7",
                                                   "Keypad8", "Keypad9"};
    for (int i = 0; i < 10; ++i) {
        set(static_cast<std::uint16_t>(96 + i), kKeypad[i]);
    }
    set(106, "Keypad*");
    set(107, "Keypad+");
    set(109, "Keypad-");
    set(110, "Keypad.");
    set(111, "Keypad/");
    static constexpr std::string_view kFunction[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                     "F7", "F8", "F9", "F10", "F11", "F12"};
    for (int i = 0; i < 12; ++i) {
        set(static_cast<std::uint16_t>(112 + i), kFunction[i]);
    }
    set(144, "NumLock");
    set(145, "ScrollLock");
    set(160, "LeftShift");
    set(161, "RightShift");
    set(162, "LeftControl");
    set(163, "RightControl");
    set(164, "LeftAlt");
    set(165, "RightAlt");
    set(186, ";");
    set(187, "=");
    set(188, ",");
    set(189, "-");
    set(190, ".");
    set(191, "/");
    set(192, "`");
    set(219, "[");
    set(220, "\\");
    set(221, "]");
    set(222, "'");
    return names;
}

const Names& keyNames() {
    static const Names names = buildKeyNames();
    return names;
}

} // namespace

std::string_view keyName(std::uint16_t key) {
    if (key < 8 || key > 222 || keyNames()[key].empty()) {
        return "Unknown";
    }
    return keyNames()[key];
}

std::string_view padButtonName(std::uint8_t button) {
    static constexpr std::string_view kNames[] = {
        "a", "b", "x", "y", "lb", "rb", "ls", "rs", "start", "back", "up", "down", "left", "right"};
    return button < 14 ? kNames[button] : "unknown";
}

std::string_view padAxisName(std::uint8_t axis) {
    static constexpr std::string_view kNames[] = {"leftx", "lefty", "rightx", "righty", "lt", "rt"};
    return axis < 6 ? kNames[axis] : "unknown";
}

std::string_view padKindName(std::uint8_t kind) {
    static constexpr std::string_view kNames[] = {"xbox", "playstation", "nintendo", "generic"};
    return kind >= 1 && kind <= 4 ? kNames[kind - 1] : "unknown";
}

std::uint16_t parseKeyName(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    struct Alias {
        std::string_view name;
        std::uint16_t key;
    };
    static constexpr Alias kAliases[] = {{"alt", 164},   {"esc", 27},      {"ctrl", 162},
                                         {"shift", 160}, {"control", 162}, {"return", 13}};
    for (const Alias& alias : kAliases) {
        if (equalsIgnoringCase(text, alias.name)) {
            return alias.key;
        }
    }
    for (std::uint16_t key = 1; key <= 255; ++key) {
        const std::string_view name = keyName(key);
        if (name != "Unknown" && equalsIgnoringCase(text, name)) {
            return key;
        }
    }
    return 0;
}

} // namespace quorlan::platform
