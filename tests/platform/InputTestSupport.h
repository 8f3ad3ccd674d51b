// Driving an input state by hand for the input-action tests: keys, mouse buttons and pad axes go
// through handleEvent, as the window's events do.
#pragma once

#include "platform/InputState.h"

#include <cstdint>

namespace quorlan::test {

inline void setKey(platform::InputState& input, std::uint16_t key, bool down) {
    dm::Event event = dm::makeEvent(down ? dm::EventKind::KeyDown : dm::EventKind::KeyUp);
    event.key = key;
    input.handleEvent(event);
}

inline void setMouseButton(platform::InputState& input, std::uint8_t button, bool down) {
    dm::Event event =
        dm::makeEvent(down ? dm::EventKind::MouseButtonDown : dm::EventKind::MouseButtonUp);
    event.button = button;
    input.handleEvent(event);
}

inline void setPadAxis(platform::InputState& input, std::uint32_t pad, std::uint8_t axis,
                       float value) {
    dm::Event event = dm::makeEvent(dm::EventKind::PadAxisChanged);
    event.pad = pad;
    event.padAxisIndex = axis;
    event.axisValue = value;
    input.handleEvent(event);
}

} // namespace quorlan::test
