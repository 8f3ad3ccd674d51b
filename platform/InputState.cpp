// Applying events to the input state, the per-frame reset and the dead-zone shaping of pad axes.
#include "platform/InputState.h"

#include <algorithm>
#include <cmath>

namespace quorlan::platform {
namespace {

// A value from a script or a device that is not a number counts as 0.
float finiteOrZero(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace

void InputState::switchDevice(InputDevice device) {
    if (lastDevice != device) {
        lastDevice = device;
        deviceChanged = true;
    }
}

void InputState::setLastDevice(InputDevice device) {
    switchDevice(device);
}

void InputState::updateAnyPad(std::uint8_t button) {
    bool held = false;
    for (const PadInput& pad : pads_) {
        held = held || pad.down[button];
    }
    if (held && !anyPadDown_[button]) {
        anyPadPressed_[button] = true;
    } else if (!held && anyPadDown_[button]) {
        anyPadReleased_[button] = true;
    }
    anyPadDown_[button] = held;
}

void InputState::releaseHeldKeysAndButtons() {
    for (int key = 0; key < kKeyCount; ++key) {
        if (keyDown_[key]) {
            keyDown_[key] = false;
            keyReleased_[key] = true;
        }
    }
    for (int button = 0; button < kMouseButtonCount; ++button) {
        if (mouseDown_[button]) {
            mouseDown_[button] = false;
            mouseReleased_[button] = true;
        }
        mouseRawDown_[button] = false;
    }
    modifiers = 0;
}

void InputState::handleEvent(const dm::Event& event) {
    using dm::EventKind;
    switch (event.kind) {
    case EventKind::KeyDown:
        if (event.key < kKeyCount) {
            if (!keyDown_[event.key]) {
                keyPressed_[event.key] = true;
            }
            keyDown_[event.key] = true;
        }
        modifiers = event.modifiers;
        if (!event.repeat) {
            switchDevice(InputDevice::KeyboardMouse);
        }
        break;
    case EventKind::KeyUp:
        if (event.key < kKeyCount) {
            keyDown_[event.key] = false;
            keyReleased_[event.key] = true;
        }
        modifiers = event.modifiers;
        break;
    case EventKind::MouseButtonDown:
        if (event.button < kMouseButtonCount) {
            if (!mouseDown_[event.button]) {
                mousePressed_[event.button] = true;
            }
            mouseDown_[event.button] = true;
            mouseRawDown_[event.button] = true;
            switchDevice(InputDevice::KeyboardMouse);
        }
        break;
    case EventKind::MouseButtonUp:
        if (event.button < kMouseButtonCount) {
            mouseDown_[event.button] = false;
            mouseRawDown_[event.button] = false;
            mouseReleased_[event.button] = true;
        }
        break;
    case EventKind::MouseMoved:
        mouseX = event.x;
        mouseY = event.y;
        [[fallthrough]];
    case EventKind::RawMouseDelta:
        mouseDeltaX += event.dx;
        mouseDeltaY += event.dy;
        if (std::fabs(event.dx) + std::fabs(event.dy) > 3.0f) {
            switchDevice(InputDevice::KeyboardMouse);
        }
        break;
    case EventKind::Wheel:
        wheelX += event.wheelX;
        wheelY += event.wheelY;
        switchDevice(InputDevice::KeyboardMouse);
        break;
    case EventKind::FocusLost:
        // Without the focus no release can arrive for what is held now.
        releaseHeldKeysAndButtons();
        break;
    case EventKind::TouchDown:
        touchSeen = true;
        switchDevice(InputDevice::Touch);
        for (Touch& touch : touches) {
            if (touch.id == event.touchId) {
                touch.id = ~touch.id; // stale: dropped at the next beginFrame
            }
        }
        touches.push_back(
            {event.touchId, event.x, event.y, 0, 0, event.x, event.y, TouchPhase::Began});
        break;
    case EventKind::TouchMoved:
    case EventKind::TouchUp:
        for (Touch& touch : touches) {
            if (touch.id != event.touchId || touch.phase == TouchPhase::Ended) {
                continue;
            }
            touch.dx += event.x - touch.x;
            touch.dy += event.y - touch.y;
            touch.x = event.x;
            touch.y = event.y;
            if (event.kind == EventKind::TouchUp) {
                touch.phase = TouchPhase::Ended;
            } else if (touch.phase != TouchPhase::Began) {
                touch.phase = TouchPhase::Moved;
            }
            break;
        }
        break;
    case EventKind::PadButtonDown:
    case EventKind::PadButtonUp:
        setPadButton(event.pad, event.padButtonIndex, event.kind == EventKind::PadButtonDown);
        break;
    case EventKind::PadAxisChanged:
        if (event.padAxisIndex < kPadAxisCount && event.pad < kPadCount) {
            connectedMask_ |= static_cast<std::uint8_t>(1u << event.pad);
            const float value = finiteOrZero(event.axisValue);
            pads_[event.pad].axes[event.padAxisIndex] = value;
            const bool trigger = event.padAxisIndex >= 4;
            if ((trigger ? value : std::fabs(value)) > 0.5f) {
                activePad = event.pad;
                switchDevice(InputDevice::Gamepad);
            }
        }
        break;
    case EventKind::PadConnected:
        connectPad(event.pad, event.padKind);
        break;
    case EventKind::PadDisconnected:
        if (event.pad < kPadCount) {
            releasePadButtons(event.pad);
            PadInput& pad = pads_[event.pad];
            pad.axes.fill(0.0f);
            pad.kind = PadKind::None;
            connectedMask_ &= static_cast<std::uint8_t>(~(1u << event.pad));
            if (activePad == event.pad) {
                activePad = 0;
                for (std::uint32_t i = 0; i < kPadCount; ++i) {
                    if (padConnected(i)) {
                        activePad = i;
                        break;
                    }
                }
            }
        }
        break;
    default:
        break;
    }
}

void InputState::connectPad(std::uint32_t pad, PadKind kind) {
    if (pad >= kPadCount) {
        return;
    }
    connectedMask_ |= static_cast<std::uint8_t>(1u << pad);
    if (kind != PadKind::None) {
        pads_[pad].kind = kind;
    }
}

void InputState::setPadButton(std::uint32_t pad, std::uint8_t button, bool down) {
    if (button >= kPadButtonCount || pad >= kPadCount) {
        return;
    }
    connectedMask_ |= static_cast<std::uint8_t>(1u << pad);
    PadInput& input = pads_[pad];
    if (down && !input.down[button]) {
        input.pressed[button] = true;
    } else if (!down && input.down[button]) {
        input.released[button] = true;
    }
    input.down[button] = down;
    updateAnyPad(button);
    if (down) {
        activePad = pad;
        switchDevice(InputDevice::Gamepad);
    }
}

void InputState::releasePadButtons(std::uint32_t pad) {
    if (pad >= kPadCount) {
        return;
    }
    PadInput& input = pads_[pad];
    for (std::uint8_t button = 0; button < kPadButtonCount; ++button) {
        if (input.down[button]) {
            input.down[button] = false;
            input.released[button] = true;
            updateAnyPad(button);
        }
    }
}

void InputState::beginFrame() {
    deviceChanged = false;
    keyPressed_.fill(false);
    keyReleased_.fill(false);
    mousePressed_.fill(false);
    mouseReleased_.fill(false);
    for (PadInput& pad : pads_) {
        pad.pressed.fill(false);
        pad.released.fill(false);
    }
    anyPadPressed_.fill(false);
    anyPadReleased_.fill(false);
    xrPressed_.fill(false);
    xrReleased_.fill(false);
    mouseDeltaX = mouseDeltaY = 0;
    wheelX = wheelY = 0;
    std::erase_if(touches, [](const Touch& touch) {
        return touch.phase == TouchPhase::Ended || touch.id < 0;
    });
    for (Touch& touch : touches) {
        touch.phase = TouchPhase::Stationary;
        touch.dx = touch.dy = 0;
    }
}

void InputState::reset() {
    const float stick = stickDeadZone_;
    const float trigger = triggerDeadZone_;
    const bool seen = touchSeen;
    *this = InputState{};
    stickDeadZone_ = stick;
    triggerDeadZone_ = trigger;
    touchSeen = seen;
}

bool InputState::keyDown(std::uint16_t key) const {
    return key < kKeyCount && keyDown_[key];
}
bool InputState::keyPressed(std::uint16_t key) const {
    return key < kKeyCount && keyPressed_[key];
}
bool InputState::keyReleased(std::uint16_t key) const {
    return key < kKeyCount && keyReleased_[key];
}

bool InputState::mouseDown(std::uint8_t button) const {
    return button < kMouseButtonCount && mouseDown_[button];
}
bool InputState::mousePressed(std::uint8_t button) const {
    return button < kMouseButtonCount && mousePressed_[button];
}
bool InputState::mouseReleased(std::uint8_t button) const {
    return button < kMouseButtonCount && mouseReleased_[button];
}

bool InputState::mouseRawDown(std::uint8_t button) const {
    return button < kMouseButtonCount && mouseRawDown_[button];
}

void InputState::consumeMouseButton(std::uint8_t button) {
    if (button < kMouseButtonCount) {
        mouseDown_[button] = mousePressed_[button] = mouseReleased_[button] = false;
    }
}

bool InputState::padButton(std::uint32_t pad, std::uint8_t button) const {
    return pad < kPadCount && button < kPadButtonCount && pads_[pad].down[button];
}
bool InputState::padButtonPressed(std::uint32_t pad, std::uint8_t button) const {
    return pad < kPadCount && button < kPadButtonCount && pads_[pad].pressed[button];
}
bool InputState::padButtonReleased(std::uint32_t pad, std::uint8_t button) const {
    return pad < kPadCount && button < kPadButtonCount && pads_[pad].released[button];
}
bool InputState::anyPadButton(std::uint8_t button) const {
    return button < kPadButtonCount && anyPadDown_[button];
}
bool InputState::anyPadButtonPressed(std::uint8_t button) const {
    return button < kPadButtonCount && anyPadPressed_[button];
}
bool InputState::anyPadButtonReleased(std::uint8_t button) const {
    return button < kPadButtonCount && anyPadReleased_[button];
}

float InputState::padAxis(std::uint8_t axis) const {
    return padAxis(activePad, axis);
}

float InputState::padAxis(std::uint32_t pad, std::uint8_t axis) const {
    if (pad >= kPadCount || axis >= kPadAxisCount) {
        return 0.0f;
    }
    const std::array<float, kPadAxisCount>& raw = pads_[pad].axes;
    if (axis >= 4) {
        const float v = std::clamp(raw[axis], 0.0f, 1.0f);
        if (v <= triggerDeadZone_) {
            return 0.0f;
        }
        return (v - triggerDeadZone_) / (1.0f - triggerDeadZone_);
    }
    // The dead zone is radial over the stick the axis belongs to.
    const float x = raw[axis & ~1u];
    const float y = raw[axis | 1u];
    const float m = std::sqrt(x * x + y * y);
    if (m == 0.0f || m <= stickDeadZone_) {
        return 0.0f;
    }
    const float s = std::min((m - stickDeadZone_) / (1.0f - stickDeadZone_), 1.0f);
    return std::clamp(raw[axis] / m * s, -1.0f, 1.0f);
}

bool InputState::padConnected(std::uint32_t pad) const {
    return pad < kPadCount && (connectedMask_ & (1u << pad)) != 0;
}

PadKind InputState::padKind(std::uint32_t pad) const {
    return padConnected(pad) ? pads_[pad].kind : PadKind::None;
}

int InputState::connectedPadCount() const {
    int count = 0;
    for (std::uint32_t pad = 0; pad < kPadCount; ++pad) {
        count += padConnected(pad) ? 1 : 0;
    }
    return count;
}

void InputState::setDeadZones(float stick, float trigger) {
    stickDeadZone_ = std::clamp(finiteOrZero(stick), 0.0f, 0.95f);
    triggerDeadZone_ = std::clamp(finiteOrZero(trigger), 0.0f, 0.95f);
}

bool InputState::button(std::uint8_t slot) const {
    return slot < kXrButtonCount && xrDown_[slot];
}
bool InputState::buttonPressed(std::uint8_t slot) const {
    return slot < kXrButtonCount && xrPressed_[slot];
}
bool InputState::buttonReleased(std::uint8_t slot) const {
    return slot < kXrButtonCount && xrReleased_[slot];
}
float InputState::axis(std::uint8_t slot) const {
    return slot < kXrAxisCount ? xrAxes_[slot] : 0;
}

void InputState::setButton(std::uint8_t slot, bool down) {
    if (slot >= kXrButtonCount) {
        return;
    }
    if (down && !xrDown_[slot]) {
        xrPressed_[slot] = true;
    } else if (!down && xrDown_[slot]) {
        xrReleased_[slot] = true;
    }
    xrDown_[slot] = down;
}

void InputState::setAxis(std::uint8_t slot, float value) {
    if (slot < kXrAxisCount) {
        xrAxes_[slot] = finiteOrZero(value);
    }
}

} // namespace quorlan::platform
