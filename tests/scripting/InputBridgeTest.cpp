#include "scripting/ScriptSystem.h"

#include "core/CVarRegistry.h"
#include "ecs/World.h"
#include "platform/Event.h"
#include "platform/InputState.h"
#include "scripting/detail/ScriptSystemImpl.h"
#include "tests/support/ScopedCVar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlan::scripting {
namespace {

dm::Event keyDown(std::uint16_t key) {
    dm::Event event = dm::makeEvent(dm::EventKind::KeyDown);
    event.key = key;
    return event;
}

dm::Event padAxis(std::uint8_t axis, float value) {
    dm::Event event = dm::makeEvent(dm::EventKind::PadAxisChanged);
    event.pad = 0;
    event.padAxisIndex = axis;
    event.axisValue = value;
    return event;
}

TEST(InputBridge, KeyNamesGiveVirtualKeyCodes) {
    ScriptSystem scripts(ScriptSystem::Registrar{});
    struct Case {
        const char* name;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"Shift", 160}, {"RIGHTSHIFT", 161}, {"F10", 121},   {"", 0},     {"a", 65},
        {"Z", 90},      {"7", 55},           {"space", 32},  {"Esc", 27}, {"up", 38},
        {"pageup", 33}, {"keypad+", 107},    {"delete", 46}, {"nada", 0}, {"unknown", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scripts.impl().keyCodeOf(c.name), c.code);
    }
}

TEST(InputBridge, PadButtonNames) {
    ScriptSystem scripts(ScriptSystem::Registrar{});
    std::uint8_t index = 99;
    EXPECT_TRUE(scripts.impl().parsePadButton("LB", index));
    EXPECT_EQ(index, 4);
    EXPECT_TRUE(scripts.impl().parsePadButton("right", index));
    EXPECT_EQ(index, 13);
    EXPECT_FALSE(scripts.impl().parsePadButton("unknown", index));
    EXPECT_EQ(index, 13);
}

TEST(InputBridge, NamedAxes) {
    ScriptSystem scripts(ScriptSystem::Registrar{});
    ScriptSystem::Impl& impl = scripts.impl();
    struct Case {
        const char* name;
        const char* axis;
        std::vector<std::uint16_t> keys;
        std::vector<std::uint8_t> buttons;
        std::vector<std::pair<std::uint8_t, float>> pads; // raw axis values
        float mouseDx = 0, mouseDy = 0, wheel = 0;
        float expected;
    };
    const Case cases[] = {
        {"mouse x from the stick", "Mouse X", {}, {}, {{2, 1.0f}}, 0, 0, 0, 0.6f},
        {"mouse x from the mouse", "mouse x", {}, {}, {}, 5, 0, 0, 0.5f},
        // Only the mouse part is turned: the stick's up is already up.
        {"mouse y", "Mouse Y", {}, {}, {{3, 1.0f}}, 0, 2, 0, -0.2f + 0.6f},
        {"vertical, opposite keys", "Vertical", {'W', 'S'}, {}, {}, 0, 0, 0, 0.0f},
        {"vertical, clamped", "vertical", {'W'}, {}, {{1, 1.0f}}, 0, 0, 0, 1.0f},
        {"vertical, arrow and pad button", "vertical", {40}, {10}, {}, 0, 0, 0, 0.0f},
        {"vertical, w and up count once", "vertical", {'W', 38}, {}, {}, 0, 0, 0, 1.0f},
        {"horizontal, pad left", "Horizontal", {}, {12}, {}, 0, 0, 0, -1.0f},
        {"horizontal, keys", "horizontal", {'D'}, {}, {}, 0, 0, 0, 1.0f},
        {"wheel, unscaled", "Mouse ScrollWheel", {}, {}, {}, 0, 0, 3, 3.0f},
        {"unknown action", "Nada", {'W'}, {}, {}, 0, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::InputState input;
        input.setDeadZones(0, 0);
        input.connectPad(0, platform::PadKind::Xbox);
        for (std::uint16_t key : c.keys) {
            input.handleEvent(keyDown(key));
        }
        for (std::uint8_t button : c.buttons) {
            input.setPadButton(0, button, true);
        }
        for (auto [axis, value] : c.pads) {
            input.handleEvent(padAxis(axis, value));
        }
        input.mouseDeltaX = c.mouseDx;
        input.mouseDeltaY = c.mouseDy;
        input.wheelY = c.wheel;
        impl.input = &input;
        EXPECT_NEAR(impl.axis(c.axis), c.expected, 1e-5);
    }
    impl.input = nullptr;
    EXPECT_EQ(impl.axis("Mouse X"), 0.0f) << "without input every axis is 0";
    EXPECT_FALSE(impl.isKeyDown("w"));
}

TEST(InputBridge, CursorLockModeTexts) {
    struct Case {
        const char* text;
        bool known;
        std::uint32_t mode;
    };
    const Case cases[] = {{" Locked ", true, 1}, {"CONFINE", true, 2}, {"", true, 0},
                          {"free", true, 0},     {"2", true, 2},       {"3", false, 7},
                          {"lockd", false, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint32_t mode = 7;
        EXPECT_EQ(parseCursorLockMode(c.text, mode), c.known);
        EXPECT_EQ(mode, c.mode);
    }
}

struct CursorLog {
    std::vector<bool> locks;
    std::vector<std::pair<int, bool>> modes;
};

void wire(ScriptSystem& scripts, CursorLog& log) {
    scripts.setCursorLockCallback([&](bool locked) { log.locks.push_back(locked); });
    scripts.setCursorModeCallback([&](int mode, bool hidden) {
        log.modes.push_back({mode, hidden});
    });
}

TEST(InputBridge, ReleaseAndRecaptureKeepTheRequestedMode) {
    CursorLog log; // outlives the system, whose destructor frees the cursor
    ScriptSystem scripts(ScriptSystem::Registrar{});
    wire(scripts, log);
    ScriptSystem::Impl& impl = scripts.impl();
    impl.setCursorLocked(true);
    EXPECT_TRUE(scripts.isCursorLocked());
    EXPECT_TRUE(scripts.isCursorHidden());
    scripts.releaseCursor();
    EXPECT_EQ(log.locks, (std::vector<bool>{true, false}));
    EXPECT_EQ(scripts.cursorLockMode(), 1u);
    EXPECT_EQ(scripts.effectiveCursorMode(), 0u);
    scripts.recaptureCursor();
    EXPECT_EQ(log.locks, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(log.modes, (std::vector<std::pair<int, bool>>{{1, true}, {0, false}, {1, true}}));
}

TEST(InputBridge, UnlockingAConfinedCursorFreesIt) {
    ScriptSystem scripts(ScriptSystem::Registrar{});
    ScriptSystem::Impl& impl = scripts.impl();
    impl.cursorMode = 2;
    impl.setCursorLocked(false);
    EXPECT_EQ(scripts.cursorLockMode(), 0u);
}

TEST(InputBridge, LosingFocusReleasesOnlyWhenAsked) {
    CursorLog log; // outlives the system, whose destructor frees the cursor
    ScriptSystem scripts(ScriptSystem::Registrar{});
    wire(scripts, log);
    scripts.impl().setCursorLocked(true);
    scripts.setWindowFocused(false);
    EXPECT_FALSE(scripts.impl().cursorReleased);
    EXPECT_FALSE(scripts.isCursorLocked()) << "not applied without focus";
    scripts.setWindowFocused(true);
    EXPECT_TRUE(scripts.isCursorLocked());

    scripts.setKeepCaptureOnBlur(false);
    scripts.setWindowFocused(false);
    scripts.setWindowFocused(true);
    EXPECT_TRUE(scripts.impl().cursorReleased);
    EXPECT_FALSE(scripts.isCursorLocked());
}

TEST(InputBridge, StartAppliesTheConfiguredModeAndStopFreesTheCursor) {
    quorlan::test::ScopedCVar restore("input.CursorLockMode", "none");
    cvar::CVarBase& var = *cvar::CVarRegistry::instance().find("input.CursorLockMode");
    CursorLog log; // outlives the system, whose destructor frees the cursor
    ScriptSystem scripts(ScriptSystem::Registrar{});
    wire(scripts, log);
    ecs::World world;

    var.setFromText("locked");
    scripts.start(world);
    EXPECT_TRUE(scripts.isCursorLocked());
    scripts.stop();
    EXPECT_FALSE(scripts.isCursorLocked());
    EXPECT_EQ(log.modes.back(), (std::pair<int, bool>{0, false}));

    var.setFromText("lokced");
    testing::internal::CaptureStderr();
    scripts.start(world);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[Input] input.CursorLockMode: modo desconocido \"lokced\" (none, confined o "
                   "locked)\n");
    EXPECT_EQ(scripts.cursorLockMode(), 0u);

    // A saved state wins over the setting once.
    var.setFromText("none");
    scripts.impl().cursorMode = 2;
    scripts.saveCursorState();
    scripts.start(world);
    EXPECT_EQ(scripts.cursorLockMode(), 2u);
    scripts.start(world);
    EXPECT_EQ(scripts.cursorLockMode(), 0u);
}

} // namespace
} // namespace quorlan::scripting
