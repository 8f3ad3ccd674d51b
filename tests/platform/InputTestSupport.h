// Helpers of the input-action tests: driving an input state by hand (keys, mouse buttons and pad
// axes go through handleEvent, as the window's events do), building triggers, comparing values.
#pragma once

#include "core/Math.h"
#include "platform/InputActionSet.h"
#include "platform/InputState.h"

#include <gtest/gtest.h>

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

inline input::InputTrigger makeTrigger(input::TriggerKind kind, float time = 0.5f) {
    input::InputTrigger trigger;
    trigger.kind = kind;
    trigger.time = time;
    return trigger;
}

inline input::InputTrigger makeChord(const char* action) {
    input::InputTrigger trigger = makeTrigger(input::TriggerKind::Chord);
    trigger.chordAction = action;
    return trigger;
}

inline void expectNear(const core::Vec3& actual, const core::Vec3& expected, const char* label) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6) << label;
    EXPECT_NEAR(actual.y, expected.y, 1e-6) << label;
    EXPECT_NEAR(actual.z, expected.z, 1e-6) << label;
}

} // namespace quorlan::test
