#include "platform/Gamepads.h"

#include "tests/platform/SdlTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quorlan::platform {
namespace {

using dm::EventKind;
using test::VirtualPad;

std::string describe(const dm::Event& event) {
    std::ostringstream text;
    text << "pad " << event.pad << " ";
    switch (event.kind) {
    case EventKind::PadConnected:
        text << "connected kind " << int(event.padKind);
        break;
    case EventKind::PadDisconnected:
        text << "disconnected";
        break;
    case EventKind::PadButtonDown:
        text << "down " << int(event.padButtonIndex);
        break;
    case EventKind::PadButtonUp:
        text << "up " << int(event.padButtonIndex);
        break;
    case EventKind::PadAxisChanged:
        text << "axis " << int(event.padAxisIndex) << " = " << event.axisValue;
        break;
    default:
        text << "kind " << int(event.kind);
        break;
    }
    return text.str();
}

using Lines = std::vector<std::string>;

class GamepadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pads.start([this](dm::Event& event) { events.push_back(describe(event)); },
                               [this] { return focused; }, [this] { return now; }));
    }
    void TearDown() override { pads.shutdown(); }

    // One frame: SDL reads its devices, the reader sends what changed.
    Lines frame() {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        pads.poll();
        Lines taken;
        taken.swap(events);
        return taken;
    }
    Lines connect() {
        pads.requestRescan();
        return frame();
    }

    Gamepads pads;
    Lines events;
    bool focused = true;
    double now = 100.0;
};

TEST_F(GamepadsTest, SonyPadConnectsAsPlayStation) {
    VirtualPad pad(0x054C, 0x0CE6);
    EXPECT_EQ(connect(), (Lines{"pad 0 connected kind 2"}));
    EXPECT_EQ(frame(), Lines{}); // a resting pad sends nothing
}

TEST_F(GamepadsTest, KindFollowsTheControllerType) {
    struct Case {
        const char* name;
        Uint16 vendor, product;
        int kind;
    };
    const Case cases[] = {
        {"Xbox One", 0x045E, 0x02EA, 1},      {"Xbox 360", 0x045E, 0x028E, 1},
        {"DualShock 4", 0x054C, 0x09CC, 2},   {"Switch Pro", 0x057E, 0x2009, 3},
        {"unknown maker", 0x1234, 0x5678, 4},
    };
    for (const Case& c : cases) {
        VirtualPad pad(c.vendor, c.product);
        EXPECT_EQ(connect(), (Lines{"pad 0 connected kind " + std::to_string(c.kind)})) << c.name;
        pad.unplug();
        EXPECT_EQ(frame(), (Lines{"pad 0 disconnected"})) << c.name;
    }
}

TEST_F(GamepadsTest, ButtonsThenAxesInTheEngineNumbering) {
    VirtualPad pad(0x045E, 0x02EA);
    connect();
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768); // up
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767); // down
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.button(SDL_CONTROLLER_BUTTON_BACK, true);
    pad.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    EXPECT_EQ(frame(), (Lines{"pad 0 down 0", "pad 0 down 4", "pad 0 down 9", "pad 0 down 10",
                              "pad 0 axis 0 = 1", "pad 0 axis 1 = 1", "pad 0 axis 3 = -1",
                              "pad 0 axis 5 = 1"}));
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(frame(), (Lines{"pad 0 up 0"}));
}

TEST_F(GamepadsTest, SmallAxisDriftWaitsUntilItCounts) {
    VirtualPad pad(0x045E, 0x02EA);
    connect();
    struct Step {
        const char* name;
        Sint16 raw;
        Lines events;
    };
    // 33 / 32767 is about 0.0010, 82 / 32767 about 0.0025; the step is 1/512.
    const Step steps[] = {
        {"drift below the step", 33, {}},
        {"drift that adds up to a step", 82, {"pad 0 axis 2 = 0.00250252"}},
        {"back to rest", 0, {"pad 0 axis 2 = 0"}},
        {"full deflection", -32768, {"pad 0 axis 2 = -1"}},
        {"a hair off the end", -32740, {}},
    };
    for (const Step& step : steps) {
        pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, step.raw);
        EXPECT_EQ(frame(), step.events) << step.name;
    }
}

TEST_F(GamepadsTest, FocusLossSendsTheNeutralStateOnce) {
    VirtualPad pad(0x054C, 0x0CE6);
    connect();
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    frame();
    focused = false;
    EXPECT_EQ(frame(), (Lines{"pad 0 up 1", "pad 0 axis 0 = 0"}));
    EXPECT_EQ(frame(), Lines{});
    focused = true;
    EXPECT_EQ(frame(), (Lines{"pad 0 down 1", "pad 0 axis 0 = 0.500015"}));
}

TEST_F(GamepadsTest, UnpluggingReleasesBeforeDisconnecting) {
    VirtualPad first(0x045E, 0x02EA);
    connect();
    first.button(SDL_CONTROLLER_BUTTON_A, true);
    frame();
    first.unplug();
    EXPECT_EQ(frame(), (Lines{"pad 0 up 0", "pad 0 disconnected"}));
}

TEST_F(GamepadsTest, RemovalNoticeDisconnects) {
    VirtualPad pad(0x045E, 0x02EA);
    connect();
    pads.removeDevice(pad.instance());
    EXPECT_EQ(events, (Lines{"pad 0 disconnected"}));
}

TEST_F(GamepadsTest, FifthPadTakesTheFirstSlotThatFrees) {
    std::vector<std::unique_ptr<VirtualPad>> plugged;
    for (int i = 0; i < 5; ++i) {
        plugged.push_back(std::make_unique<VirtualPad>(0x045E, 0x02EA));
    }
    EXPECT_EQ(connect(), (Lines{"pad 0 connected kind 1", "pad 1 connected kind 1",
                                "pad 2 connected kind 1", "pad 3 connected kind 1"}));
    plugged[1]->unplug();
    EXPECT_EQ(frame(), (Lines{"pad 1 disconnected", "pad 1 connected kind 1"}));
}

TEST_F(GamepadsTest, RumbleEndsByTheEngineClockAndPausesWithoutFocus) {
    VirtualPad pad(0x054C, 0x0CE6);
    connect();
    EXPECT_TRUE(Gamepads::rumble(0, 0.5f, 0.25f, 2.0f));
    EXPECT_EQ(pad.rumbles, (std::vector<VirtualPad::Rumble>{{32768, 16384}}));

    now += 1.0;
    focused = false;
    pads.reapplyRumble();
    focused = true;
    pads.reapplyRumble();
    EXPECT_EQ(pad.rumbles,
              (std::vector<VirtualPad::Rumble>{{32768, 16384}, {0, 0}, {32768, 16384}}));
    now += 0.9;
    frame();
    EXPECT_EQ(pad.rumbles.size(), 3u);
    now += 0.2;
    frame();
    EXPECT_EQ(pad.rumbles.back(), (VirtualPad::Rumble{0, 0}));
    EXPECT_EQ(pad.rumbles.size(), 4u);
}

TEST_F(GamepadsTest, RumbleWithoutEndLastsUntilChanged) {
    VirtualPad pad(0x045E, 0x02EA);
    connect();
    EXPECT_TRUE(Gamepads::rumble(-1, 1.0f, 0.5f, 0.0f));
    now += 1000;
    frame();
    EXPECT_EQ(pad.rumbles, (std::vector<VirtualPad::Rumble>{{65535, 32768}}));
    EXPECT_TRUE(Gamepads::rumble(-1, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(pad.rumbles.back(), (VirtualPad::Rumble{0, 0}));
}

TEST_F(GamepadsTest, RumbleRequestsThatCannotBeServed) {
    struct Case {
        const char* name;
        int pad;
    };
    const Case cases[] = {
        {"every pad, none connected", -1}, {"slot without a pad", 3}, {"beyond the slots", 7}};
    for (const Case& c : cases) {
        EXPECT_FALSE(Gamepads::rumble(c.pad, 1.0f, 1.0f, 1.0f)) << c.name;
    }
}

TEST_F(GamepadsTest, RumbleValuesAreClampedAndNotNumbersAreZero) {
    VirtualPad pad(0x045E, 0x02EA);
    connect();
    EXPECT_TRUE(Gamepads::rumble(0, 7.0f, std::numeric_limits<float>::quiet_NaN(), -3.0f));
    EXPECT_EQ(pad.rumbles, (std::vector<VirtualPad::Rumble>{{65535, 0}}));
}

TEST(Gamepads, RumbleWithoutAReaderFails) {
    EXPECT_EQ(rumbleHandlerContext(), nullptr);
    EXPECT_FALSE(Gamepads::rumble(0, 1.0f, 1.0f, 1.0f));
    Gamepads idle;
    EXPECT_FALSE(idle.setRumble(-1, 1.0f, 1.0f, 1.0f));
}

TEST(Gamepads, FirstReaderOwnsTheRumbleHandler) {
    Gamepads first;
    Gamepads second;
    ASSERT_TRUE(first.start({}, {}));
    ASSERT_TRUE(second.start({}, {}));
    EXPECT_EQ(rumbleHandlerContext(), &first);
    second.shutdown();
    EXPECT_EQ(rumbleHandlerContext(), &first);
    first.shutdown();
    EXPECT_EQ(rumbleHandlerContext(), nullptr);
}

TEST(Gamepads, SonyPadsStayClosedWhenTheVariableSaysZero) {
    struct Case {
        const char* name;
        const char* value; // null: unset
        bool sonyOpens;
    };
    const Case cases[] = {
        {"unset", nullptr, true}, {"zero", "0", false}, {"zero and more", "0abc", false},
        {"one", "1", true},       {"empty", "", true},
    };
    for (const Case& c : cases) {
        if (c.value == nullptr) {
            unsetenv("QUORLAN_GAMEPAD_HID");
        } else {
            setenv("QUORLAN_GAMEPAD_HID", c.value, 1);
        }
        Lines events;
        Gamepads pads;
        ASSERT_TRUE(pads.start([&](dm::Event& event) { events.push_back(describe(event)); }, {}));
        unsetenv("QUORLAN_GAMEPAD_HID");
        VirtualPad sony(0x054C, 0x0CE6);
        VirtualPad other(0x045E, 0x02EA);
        pads.requestRescan();
        SDL_PumpEvents();
        pads.poll();
        const Lines expected = c.sonyOpens
                                   ? Lines{"pad 0 connected kind 2", "pad 1 connected kind 1"}
                                   : Lines{"pad 0 connected kind 1"};
        EXPECT_EQ(events, expected) << c.name;
    }
}

} // namespace
} // namespace quorlan::platform
