// The player's per-frame input: keys, mouse, touch points, four pads, the on-screen joystick and
// the XR controller slots. Events accumulate into it during the message pump; systems read it
// during the frame; beginFrame at the end of the iteration clears the edges and sums.
#pragma once

#include "core/Math.h"
#include "platform/Event.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quorlan::platform {

enum class TouchPhase : std::uint8_t { Began = 0, Moved = 1, Stationary = 2, Ended = 3 };

struct Touch {
    std::int32_t id = 0;
    float x = 0, y = 0;
    float dx = 0, dy = 0; // motion during the current frame
    float startX = 0, startY = 0;
    TouchPhase phase = TouchPhase::Began;
};

constexpr int kPadCount = 4;
constexpr int kPadButtonCount = 14;
constexpr int kPadAxisCount = 6;
constexpr int kKeyCount = 256;
constexpr int kMouseButtonCount = 5;
constexpr int kXrButtonCount = 12;
constexpr int kXrAxisCount = 8;

struct PadInput {
    std::array<bool, kPadButtonCount> down{}, pressed{}, released{};
    std::array<float, kPadAxisCount> axes{}; // raw values as received
    PadKind kind = PadKind::None;
};

class InputState {
public:
    void handleEvent(const dm::Event& event);
    void beginFrame();
    // Clears everything but the dead zones and touchSeen.
    void reset();

    bool keyDown(std::uint16_t key) const;
    bool keyPressed(std::uint16_t key) const;
    bool keyReleased(std::uint16_t key) const;

    bool mouseDown(std::uint8_t button) const;
    bool mousePressed(std::uint8_t button) const;
    bool mouseReleased(std::uint8_t button) const;
    // The UI takes a click away from the game.
    void consumeMouseButton(std::uint8_t button);
    // Held as the events say, whatever was consumed.
    bool mouseRawDown(std::uint8_t button) const;

    bool padButton(std::uint32_t pad, std::uint8_t button) const;
    bool padButtonPressed(std::uint32_t pad, std::uint8_t button) const;
    bool padButtonReleased(std::uint32_t pad, std::uint8_t button) const;
    bool anyPadButton(std::uint8_t button) const;
    bool anyPadButtonPressed(std::uint8_t button) const;
    bool anyPadButtonReleased(std::uint8_t button) const;
    // Axes shaped by the dead zones: of the active pad, or of one pad.
    float padAxis(std::uint8_t axis) const;
    float padAxis(std::uint32_t pad, std::uint8_t axis) const;
    bool padConnected(std::uint32_t pad) const;
    PadKind padKind(std::uint32_t pad) const;
    int connectedPadCount() const;

    // Each clamped to 0..0.95.
    void setDeadZones(float stick, float trigger);
    float stickDeadZone() const { return stickDeadZone_; }
    float triggerDeadZone() const { return triggerDeadZone_; }
    void setLastDevice(InputDevice device);

    // XR controller slots: buttons 0..11, axes 0..7.
    bool button(std::uint8_t slot) const;
    bool buttonPressed(std::uint8_t slot) const;
    bool buttonReleased(std::uint8_t slot) const;
    float axis(std::uint8_t slot) const;
    void setButton(std::uint8_t slot, bool down);
    void setAxis(std::uint8_t slot, float value);

    // The pad steps of handleEvent on their own.
    void connectPad(std::uint32_t pad, PadKind kind);
    void setPadButton(std::uint32_t pad, std::uint8_t button, bool down);
    void releasePadButtons(std::uint32_t pad);

    // Read directly by the systems that use them.
    float mouseX = 0, mouseY = 0;
    float mouseDeltaX = 0, mouseDeltaY = 0; // summed over the frame
    float wheelX = 0, wheelY = 0;           // notches summed over the frame
    std::uint8_t modifiers = 0;             // from the last key event
    std::vector<Touch> touches;
    bool touchSeen = false; // a touch point has ever gone down
    std::uint32_t activePad = 0;
    InputDevice lastDevice = InputDevice::KeyboardMouse;
    bool deviceChanged = false;
    core::Vec2 touchStick; // the on-screen joystick, x right and y up

private:
    void switchDevice(InputDevice device);
    void updateAnyPad(std::uint8_t button);
    void releaseHeldKeysAndButtons();

    std::array<bool, kKeyCount> keyDown_{}, keyPressed_{}, keyReleased_{};
    std::array<bool, kMouseButtonCount> mouseDown_{}, mousePressed_{}, mouseReleased_{};
    std::array<bool, kMouseButtonCount> mouseRawDown_{};
    std::array<PadInput, kPadCount> pads_{};
    std::array<bool, kPadButtonCount> anyPadDown_{}, anyPadPressed_{}, anyPadReleased_{};
    std::uint8_t connectedMask_ = 0;
    float stickDeadZone_ = 0.15f;
    float triggerDeadZone_ = 0.0f;
    std::array<bool, kXrButtonCount> xrDown_{}, xrPressed_{}, xrReleased_{};
    std::array<float, kXrAxisCount> xrAxes_{};
};

} // namespace quorlan::platform
