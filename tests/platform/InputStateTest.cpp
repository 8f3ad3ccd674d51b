#include "platform/InputState.h"

#include "platform/VirtualKeys.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorlan::platform {
namespace {

using dm::EventKind;

dm::Event key(EventKind kind, std::uint16_t code, bool repeat = false) {
    dm::Event event = dm::makeEvent(kind);
    event.key = code;
    event.repeat = repeat;
    return event;
}

dm::Event padButtonEvent(EventKind kind, std::uint32_t pad, std::uint8_t button) {
    dm::Event event = dm::makeEvent(kind);
    event.pad = pad;
    event.padButtonIndex = button;
    return event;
}

dm::Event padAxisEvent(std::uint32_t pad, std::uint8_t axis, float value) {
    dm::Event event = dm::makeEvent(EventKind::PadAxisChanged);
    event.pad = pad;
    event.padAxisIndex = axis;
    event.axisValue = value;
    return event;
}

dm::Event touchEvent(EventKind kind, std::int32_t id, float x, float y) {
    dm::Event event = dm::makeEvent(kind);
    event.touchId = id;
    event.x = x;
    event.y = y;
    return event;
}

// Starts from a state whose last device is not the keyboard, so a switch is visible.
InputState onGamepad() {
    InputState state;
    state.setLastDevice(InputDevice::Gamepad);
    state.beginFrame();
    return state;
}

TEST(InputState, RepeatedKeyDownNeitherPressesAgainNorSwitchesDevice) {
    InputState state = onGamepad();
    state.handleEvent(key(EventKind::KeyDown, vk::A, true));
    EXPECT_TRUE(state.keyPressed(vk::A)); // not held before: pressed even on a repeat
    EXPECT_EQ(state.lastDevice, InputDevice::Gamepad);

    state.beginFrame();
    state.handleEvent(key(EventKind::KeyDown, vk::A, true));
    EXPECT_FALSE(state.keyPressed(vk::A));
    EXPECT_TRUE(state.keyDown(vk::A));

    state.handleEvent(key(EventKind::KeyDown, vk::Space));
    EXPECT_TRUE(state.keyPressed(vk::Space));
    EXPECT_EQ(state.lastDevice, InputDevice::KeyboardMouse);
    EXPECT_TRUE(state.deviceChanged);
}

TEST(InputState, PressAndReleaseInOnePumpShowBothEdges) {
    InputState state;
    state.handleEvent(key(EventKind::KeyDown, vk::LeftShift));
    state.handleEvent(key(EventKind::KeyUp, vk::LeftShift));
    EXPECT_TRUE(state.keyPressed(vk::LeftShift));
    EXPECT_TRUE(state.keyReleased(vk::LeftShift));
    EXPECT_FALSE(state.keyDown(vk::LeftShift));
    state.beginFrame();
    EXPECT_FALSE(state.keyPressed(vk::LeftShift));
    EXPECT_FALSE(state.keyReleased(vk::LeftShift));
}

TEST(InputState, OutOfRangeIndicesAreIgnored) {
    InputState state;
    state.handleEvent(key(EventKind::KeyDown, 300));
    dm::Event click = dm::makeEvent(EventKind::MouseButtonDown);
    click.button = 5;
    state.handleEvent(click);
    state.handleEvent(padButtonEvent(EventKind::PadButtonDown, 4, 0));
    state.handleEvent(padButtonEvent(EventKind::PadButtonDown, 0, 14));
    state.handleEvent(padAxisEvent(0, 6, 1.0f));
    EXPECT_FALSE(state.keyDown(300));
    EXPECT_FALSE(state.mouseDown(5));
    EXPECT_EQ(state.connectedPadCount(), 0);
    EXPECT_FALSE(state.padButton(4, 0));
    EXPECT_FALSE(state.anyPadButton(14));
    EXPECT_EQ(state.padAxis(0, 6), 0.0f);
    EXPECT_FALSE(state.button(12));
    EXPECT_EQ(state.axis(8), 0.0f);
}

TEST(InputState, MouseMotionSwitchesDeviceOnlyBeyondThreePixels) {
    struct Case {
        const char* name;
        float dx, dy;
        bool switches;
    };
    const Case cases[] = {
        {"exactly 3", 1.5f, -1.5f, false},
        {"3.5", 2.0f, 1.5f, true},
        {"none", 0, 0, false},
    };
    for (const Case& c : cases) {
        InputState state = onGamepad();
        dm::Event moved = dm::makeEvent(EventKind::MouseMoved);
        moved.x = 10;
        moved.y = 20;
        moved.dx = c.dx;
        moved.dy = c.dy;
        state.handleEvent(moved);
        EXPECT_EQ(state.mouseX, 10.0f) << c.name;
        EXPECT_EQ(state.mouseDeltaX, c.dx) << c.name;
        EXPECT_EQ(state.lastDevice == InputDevice::KeyboardMouse, c.switches) << c.name;
    }
}

TEST(InputState, MotionAndWheelSumOverTheFrame) {
    InputState state;
    dm::Event raw = dm::makeEvent(EventKind::RawMouseDelta);
    raw.dx = 2;
    raw.dy = -1;
    state.handleEvent(raw);
    state.handleEvent(raw);
    dm::Event wheel = dm::makeEvent(EventKind::Wheel);
    wheel.wheelY = 1;
    state.handleEvent(wheel);
    state.handleEvent(wheel);
    EXPECT_EQ(state.mouseDeltaX, 4.0f);
    EXPECT_EQ(state.mouseDeltaY, -2.0f);
    EXPECT_EQ(state.wheelY, 2.0f);
    state.beginFrame();
    EXPECT_EQ(state.mouseDeltaX, 0.0f);
    EXPECT_EQ(state.wheelY, 0.0f);
}

TEST(InputState, StickAndTriggerShaping) {
    struct Case {
        const char* name;
        float x, y;
        float expectX, expectY;
    };
    const Case cases[] = {
        {"inside dead zone", 0.1f, 0.1f, 0.0f, 0.0f},
        {"full right", 1.0f, 0.0f, 1.0f, 0.0f},
        {"unit diagonal", 0.6f, 0.8f, 0.6f, 0.8f},
        {"just outside", 0.3f, 0.0f, (0.3f - 0.15f) / 0.85f, 0.0f},
        {"beyond the circle", 1.0f, 1.0f, 0.70710677f, 0.70710677f},
    };
    for (const Case& c : cases) {
        InputState state;
        state.handleEvent(padAxisEvent(0, 2, c.x));
        state.handleEvent(padAxisEvent(0, 3, c.y));
        EXPECT_NEAR(state.padAxis(0, 2), c.expectX, 1e-5f) << c.name;
        EXPECT_NEAR(state.padAxis(0, 3), c.expectY, 1e-5f) << c.name;
        EXPECT_NEAR(state.padAxis(2), c.expectX, 1e-5f) << c.name << " (active pad)";
    }

    InputState state;
    state.handleEvent(padAxisEvent(0, 4, 0.4f));
    EXPECT_NEAR(state.padAxis(0, 4), 0.4f, 1e-6f);
    state.setDeadZones(0.15f, 0.2f);
    EXPECT_NEAR(state.padAxis(0, 4), 0.25f, 1e-6f);
    state.handleEvent(padAxisEvent(0, 4, 0.1f));
    EXPECT_EQ(state.padAxis(0, 4), 0.0f);
}

TEST(InputState, DeadZonesAreClamped) {
    InputState state;
    state.setDeadZones(1.0f, -1.0f);
    EXPECT_EQ(state.stickDeadZone(), 0.95f);
    EXPECT_EQ(state.triggerDeadZone(), 0.0f);
    state.setDeadZones(std::numeric_limits<float>::quiet_NaN(), 0.5f);
    EXPECT_EQ(state.stickDeadZone(), 0.0f);
    EXPECT_EQ(state.triggerDeadZone(), 0.5f);
}

TEST(InputState, AnyPadEdgesFollowTheFirstPressAndTheLastRelease) {
    InputState state;
    state.handleEvent(padButtonEvent(EventKind::PadButtonDown, 0, 0));
    EXPECT_TRUE(state.anyPadButtonPressed(0));
    state.beginFrame();
    state.handleEvent(padButtonEvent(EventKind::PadButtonDown, 1, 0));
    EXPECT_FALSE(state.anyPadButtonPressed(0));
    EXPECT_EQ(state.activePad, 1u);
    state.handleEvent(padButtonEvent(EventKind::PadButtonUp, 0, 0));
    EXPECT_FALSE(state.anyPadButtonReleased(0));
    EXPECT_TRUE(state.anyPadButton(0));
    state.handleEvent(padButtonEvent(EventKind::PadButtonUp, 1, 0));
    EXPECT_TRUE(state.anyPadButtonReleased(0));
    EXPECT_FALSE(state.anyPadButton(0));
}

TEST(InputState, DisconnectingTheActivePadPicksTheLowestConnected) {
    InputState state;
    for (std::uint32_t pad : {1u, 2u, 3u}) {
        dm::Event connected = dm::makeEvent(EventKind::PadConnected);
        connected.pad = pad;
        connected.padKind = PadKind::Xbox;
        state.handleEvent(connected);
    }
    state.handleEvent(padButtonEvent(EventKind::PadButtonDown, 1, 2));
    state.handleEvent(padAxisEvent(1, 0, 0.3f));
    EXPECT_EQ(state.activePad, 1u);
    EXPECT_EQ(state.padKind(1), PadKind::Xbox);

    dm::Event gone = dm::makeEvent(EventKind::PadDisconnected);
    gone.pad = 1;
    state.handleEvent(gone);
    EXPECT_EQ(state.activePad, 2u);
    EXPECT_TRUE(state.padButtonReleased(1, 2));
    EXPECT_TRUE(state.anyPadButtonReleased(2));
    EXPECT_EQ(state.padAxis(1, 0), 0.0f);
    EXPECT_EQ(state.padKind(1), PadKind::None);
    EXPECT_EQ(state.connectedPadCount(), 2);

    for (std::uint32_t pad : {2u, 3u}) {
        gone.pad = pad;
        state.handleEvent(gone);
    }
    EXPECT_EQ(state.activePad, 0u);
    EXPECT_EQ(state.connectedPadCount(), 0);
}

TEST(InputState, StickPastHalfMakesThePadActive) {
    InputState state = onGamepad();
    state.setLastDevice(InputDevice::KeyboardMouse);
    state.handleEvent(padAxisEvent(2, 1, -0.4f));
    EXPECT_EQ(state.activePad, 0u);
    EXPECT_EQ(state.lastDevice, InputDevice::KeyboardMouse);
    state.handleEvent(padAxisEvent(2, 1, -0.6f));
    EXPECT_EQ(state.activePad, 2u);
    EXPECT_EQ(state.lastDevice, InputDevice::Gamepad);
    EXPECT_TRUE(state.padConnected(2));
}

TEST(InputState, ConnectingWithoutKindKeepsTheKind) {
    InputState state;
    dm::Event connected = dm::makeEvent(EventKind::PadConnected);
    connected.padKind = PadKind::PlayStation;
    state.handleEvent(connected);
    connected.padKind = PadKind::None;
    state.handleEvent(connected);
    EXPECT_EQ(state.padKind(0), PadKind::PlayStation);
}

TEST(InputState, TouchLifecycle) {
    InputState state;
    state.handleEvent(touchEvent(EventKind::TouchDown, 7, 10, 10));
    EXPECT_TRUE(state.touchSeen);
    EXPECT_EQ(state.lastDevice, InputDevice::Touch);
    state.handleEvent(touchEvent(EventKind::TouchMoved, 7, 15, 12));
    ASSERT_EQ(state.touches.size(), 1u);
    EXPECT_EQ(state.touches[0].phase, TouchPhase::Began); // began this frame
    EXPECT_EQ(state.touches[0].dx, 5.0f);

    state.beginFrame();
    EXPECT_EQ(state.touches[0].phase, TouchPhase::Stationary);
    EXPECT_EQ(state.touches[0].dx, 0.0f);
    state.handleEvent(touchEvent(EventKind::TouchMoved, 7, 16, 12));
    EXPECT_EQ(state.touches[0].phase, TouchPhase::Moved);
    state.handleEvent(touchEvent(EventKind::TouchDown, 8, 100, 100));
    state.handleEvent(touchEvent(EventKind::TouchUp, 7, 16, 12));
    EXPECT_EQ(state.touches[0].phase, TouchPhase::Ended);
    state.handleEvent(touchEvent(EventKind::TouchMoved, 7, 50, 50)); // ended: ignored
    EXPECT_EQ(state.touches[0].x, 16.0f);
    state.handleEvent(touchEvent(EventKind::TouchMoved, 99, 50, 50)); // unknown: ignored

    state.beginFrame();
    ASSERT_EQ(state.touches.size(), 1u);
    EXPECT_EQ(state.touches[0].id, 8);
    EXPECT_EQ(state.touches[0].phase, TouchPhase::Stationary);
}

TEST(InputState, SameTouchIdTwiceLeavesOneLiveTouch) {
    InputState state;
    state.handleEvent(touchEvent(EventKind::TouchDown, 3, 0, 0));
    state.handleEvent(touchEvent(EventKind::TouchDown, 3, 5, 5));
    ASSERT_EQ(state.touches.size(), 2u);
    state.handleEvent(touchEvent(EventKind::TouchMoved, 3, 9, 9));
    EXPECT_EQ(state.touches[1].x, 9.0f); // the stale one no longer matches
    state.beginFrame();
    ASSERT_EQ(state.touches.size(), 1u);
    EXPECT_EQ(state.touches[0].startX, 5.0f);
}

TEST(InputState, FocusLossReleasesHeldKeysAndButtons) {
    InputState state;
    state.handleEvent(key(EventKind::KeyDown, vk::A + 22));
    dm::Event click = dm::makeEvent(EventKind::MouseButtonDown);
    click.button = 1;
    state.handleEvent(click);
    state.beginFrame();

    state.handleEvent(dm::makeEvent(EventKind::FocusLost));
    EXPECT_FALSE(state.keyDown(vk::A + 22));
    EXPECT_TRUE(state.keyReleased(vk::A + 22));
    EXPECT_FALSE(state.mouseDown(1));
    EXPECT_TRUE(state.mouseReleased(1));
    EXPECT_FALSE(state.keyReleased(vk::A)); // only what was held
    EXPECT_EQ(state.modifiers, 0);
}

TEST(InputState, ConsumedClickIsGone) {
    InputState state;
    dm::Event click = dm::makeEvent(EventKind::MouseButtonDown);
    state.handleEvent(click);
    state.consumeMouseButton(0);
    EXPECT_FALSE(state.mouseDown(0));
    EXPECT_FALSE(state.mousePressed(0));
}

TEST(InputState, XrSlotsHaveEdges) {
    InputState state;
    state.setButton(3, true);
    EXPECT_TRUE(state.buttonPressed(3));
    state.beginFrame();
    state.setButton(3, true);
    EXPECT_FALSE(state.buttonPressed(3));
    state.setButton(3, false);
    EXPECT_TRUE(state.buttonReleased(3));
    state.setAxis(7, 0.5f);
    state.beginFrame();
    EXPECT_EQ(state.axis(7), 0.5f); // axes survive the frame
}

TEST(InputState, ResetKeepsDeadZonesAndTouchSeen) {
    InputState state;
    state.setDeadZones(0.3f, 0.1f);
    state.handleEvent(touchEvent(EventKind::TouchDown, 1, 0, 0));
    state.handleEvent(key(EventKind::KeyDown, vk::A));
    state.handleEvent(padButtonEvent(EventKind::PadButtonDown, 2, 0));
    state.touchStick = {0.5f, 0.5f};
    state.setButton(0, true);
    state.reset();
    EXPECT_EQ(state.stickDeadZone(), 0.3f);
    EXPECT_EQ(state.triggerDeadZone(), 0.1f);
    EXPECT_TRUE(state.touchSeen);
    EXPECT_TRUE(state.touches.empty());
    EXPECT_FALSE(state.keyDown(vk::A));
    EXPECT_EQ(state.connectedPadCount(), 0);
    EXPECT_EQ(state.activePad, 0u);
    EXPECT_EQ(state.touchStick.x, 0.0f);
    EXPECT_FALSE(state.button(0));
}

} // namespace
} // namespace quorlan::platform
