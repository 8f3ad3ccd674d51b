// The record of one window, input or pad event. The main window, the gamepad reader and the touch
// controls all produce it for the player's one event handler, which feeds the input state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorlan::platform {

// Family of a connected pad; the names are those of padKindName.
enum class PadKind : std::uint8_t {
    None = 0,
    Xbox = 1,
    PlayStation = 2,
    Nintendo = 3,
    Generic = 4
};

// The kind of device the player used last.
enum class InputDevice : std::uint8_t { KeyboardMouse = 0, Gamepad = 1, Touch = 2 };

// Bits of dm::Event::modifiers.
struct Modifier {
    static constexpr std::uint8_t Shift = 1;
    static constexpr std::uint8_t Control = 2;
    static constexpr std::uint8_t Alt = 4;
    static constexpr std::uint8_t Super = 8;
    static constexpr std::uint8_t CapsLock = 16;
    static constexpr std::uint8_t NumLock = 32;
};

} // namespace quorlan::platform

namespace quorlan::dm {

enum class EventKind : std::uint8_t {
    None = 0,
    CloseRequested = 1,
    Resized = 2,
    FocusGained = 3,
    FocusLost = 4,
    Moved = 5,
    Minimized = 6,
    Maximized = 7,
    Restored = 8,
    DpiChanged = 9,
    FilesDropped = 10,
    KeyDown = 11,
    KeyUp = 12,
    Character = 13,
    MouseButtonDown = 14,
    MouseButtonUp = 15,
    MouseMoved = 16,
    Wheel = 17,
    MouseEntered = 18,
    MouseLeft = 19,
    RawMouseDelta = 20,
    TouchDown = 21,
    TouchMoved = 22,
    TouchUp = 23,
    PadButtonDown = 24,
    PadButtonUp = 25,
    PadAxisChanged = 26,
    PadConnected = 27,
    PadDisconnected = 28,
    SwapchainRebuild = 29,
    SurfaceChanged = 30,
};

// Bits of Event::category.
struct EventCategory {
    static constexpr std::uint8_t Window = 1;
    static constexpr std::uint8_t Input = 2;
    static constexpr std::uint8_t Keyboard = 4;
    static constexpr std::uint8_t Mouse = 8;
    static constexpr std::uint8_t Drop = 16;
};

struct Event {
    EventKind kind = EventKind::None;
    std::uint8_t category = 0;
    std::uint32_t width = 0, height = 0;
    std::int32_t windowX = 0, windowY = 0;
    bool focused = false;
    std::uint16_t key = 0; // virtual-key code, left and right told apart
    bool repeat = false;
    std::uint8_t modifiers = 0;  // platform::Modifier bits
    std::uint32_t character = 0; // one Unicode code point
    std::uint8_t button = 0;     // 0 left, 1 right, 2 middle, 3 and 4 the side buttons
    float x = 0, y = 0;
    float dx = 0, dy = 0;
    float wheelX = 0, wheelY = 0; // notches
    float scale = 1.0f;
    std::int32_t touchId = 0;
    std::uint8_t padButtonIndex = 0;
    std::uint8_t padAxisIndex = 0;
    float axisValue = 0;
    std::uint32_t pad = 0;
    platform::PadKind padKind = platform::PadKind::None;
    std::vector<std::filesystem::path> paths;
};

// The category each producer gives a kind: Window for 1 to 9, Drop for 10, Input + Keyboard for
// 11 to 13, Input + Mouse for 14 to 20, Input for the pad kinds, none for touches and 29, 30.
std::uint8_t defaultCategory(EventKind kind);

// A cleared event of that kind with its default category.
Event makeEvent(EventKind kind);

} // namespace quorlan::dm
