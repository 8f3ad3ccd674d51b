#include "platform/ControlTable.h"

#include "platform/InputActionSet.h"
#include "platform/InputState.h"
#include "platform/VirtualKeys.h"
#include "tests/platform/InputTestSupport.h"

#include <gtest/gtest.h>

namespace quorlan::input {
namespace {

using platform::InputState;
namespace vk = platform::vk;

TEST(ControlTable, RowsGroupsAndAliases) {
    const ControlTable& table = controlTable();
    ASSERT_EQ(table.groups.size(), 5u);
    const char* families[] = {"Teclado", "Raton", "Mando", "Tactil", "Realidad virtual"};
    const std::size_t sizes[] = {103, 9, 22, 1, 22};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(table.groups[i].family, families[i]);
        EXPECT_EQ(table.groups[i].controls.size(), sizes[i]) << families[i];
    }
    ASSERT_EQ(table.allControls.size(), 157u); // the aliases are not listed
    EXPECT_EQ(table.allControls.front().second, "Backspace");
    EXPECT_EQ(table.allControls[102].second, "'");
    EXPECT_EQ(table.allControls[103].second, "Mouse Left");
    EXPECT_EQ(table.allControls.back().second, "XR Right Menu");
    EXPECT_EQ(table.nameIndex.count("mouse0"), 1u);
    EXPECT_EQ(&controlTable(), &table); // built once
}

TEST(ControlTable, NamesResolveIgnoringCaseBlanksAndUnderscores) {
    const ControlSource leftShift{ControlKind::Key, vk::LeftShift, 0};
    const ControlSource mouseLeft{ControlKind::MouseButton, 0, 0};
    const ControlSource wheel{ControlKind::MouseAxis, 3, 1};
    const ControlSource leftTrigger{ControlKind::GamepadAxis, 4, 1};
    const ControlSource leftStick{ControlKind::GamepadStick, 0, 2};
    struct Case {
        const char* name;
        ControlSource expected;
    };
    const Case cases[] = {
        {"LeftShift", leftShift},
        {"left_shift", leftShift},
        {"Left Shift", leftShift},
        {"LEFTSHIFT", leftShift},
        {"Shift", leftShift}, // only the key-name parser knows it
        {"mouse0", mouseLeft},
        {"Mouse0", mouseLeft},
        {"mouse_0", mouseLeft},
        {"Mouse Left", mouseLeft},
        {"mouse3", {}},
        {"Mouse Scroll Wheel", wheel},
        {"Mouse Wheel", wheel},
        {"Gamepad LT", leftTrigger},
        {"gamepadlt", leftTrigger},
        {"gamepad left stick", leftStick},
        {"GAMEPAD_LEFT_STICK", leftStick},
        {"GamepadLeftStick", leftStick},
        {"Gamepad DPad Right", {ControlKind::GamepadButton, 13, 0}},
        {"Touch Stick", {ControlKind::TouchStick, 0, 2}},
        {"XR Right Stick", {ControlKind::XrStick, 1, 2}},
        {"XR Right Grip", {ControlKind::XrAxis, 5, 1}},
        {"XR Left Menu", {ControlKind::XrButton, 5, 0}},
        {"space", {ControlKind::Key, vk::Space, 0}},
        {"F", {ControlKind::Key, vk::A + 5, 0}},
        {"esc", {ControlKind::Key, vk::Escape, 0}},
        {"Unknown", {}},
        {"", {}},
        {"NoSuchControl", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveControl(c.name), c.expected) << c.name;
    }
    EXPECT_EQ(normalizeControlName("Gamepad Left_Stick"), "gamepadleftstick");
}

TEST(ControlTable, CodesNamedUnknownHaveNoKeyboardRow) {
    for (const auto& [source, name] : controlTable().allControls) {
        EXPECT_NE(name, "Unknown");
        EXPECT_FALSE(source.kind == ControlKind::Key && source.index == 1) << name;
    }
}

TEST(ControlTable, ReadingControls) {
    InputState input;
    test::setKey(input, vk::A, true);
    test::setMouseButton(input, 1, true);
    input.mouseDeltaX = 3;
    input.mouseDeltaY = -4; // the mouse moved up
    input.wheelY = 2;
    input.setPadButton(2, 5, true); // on the third pad
    test::setPadAxis(input, 0, 0, 0.5f);
    test::setPadAxis(input, 0, 1, -0.5f);
    test::setPadAxis(input, 0, 3, 1.0f);
    test::setPadAxis(input, 0, 4, 1.0f);
    input.activePad = 0;
    input.setDeadZones(0, 0);
    input.touchStick = {0.25f, -0.75f};
    input.setButton(9, true);
    for (std::uint8_t slot = 0; slot < 8; ++slot) {
        input.setAxis(slot, 0.125f * (slot + 1));
    }

    struct Case {
        const char* name;
        core::Vec3 expected;
    };
    const Case cases[] = {
        {"A", {1, 0, 0}},
        {"B", {0, 0, 0}},
        {"Mouse Right", {1, 0, 0}},
        {"Mouse Left", {0, 0, 0}},
        {"Mouse X", {3, 0, 0}},
        {"Mouse Y", {4, 0, 0}},
        {"Mouse XY", {3, 4, 0}},
        {"Mouse Wheel", {2, 0, 0}},
        {"Gamepad RB", {1, 0, 0}},
        {"Gamepad Left X", {0.5f, 0, 0}},
        {"Gamepad Left Stick", {0.5f, -0.5f, 0}},
        {"Gamepad Right Stick", {0, 1, 0}},
        {"Gamepad LT", {1, 0, 0}},
        {"Touch Stick", {0.25f, -0.75f, 0}},
        {"XR Right Primary", {1, 0, 0}},
        {"XR Left Primary", {0, 0, 0}},
        {"XR Right Grip", {0.75f, 0, 0}},
        {"XR Left Stick", {0.375f, 0.5f, 0}},
        {"XR Right Stick", {0.875f, 1.0f, 0}},
        {"NoSuchControl", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        test::expectNear(readControl(resolveControl(c.name), input), c.expected, c.name);
    }
    EXPECT_EQ(readControl({ControlKind::Key, 65 + 256, 0}, input), core::Vec3{});
}

TEST(ControlTable, AnyKeyPressedReportsEdgesAndAnalogLevels) {
    InputState input;
    EXPECT_EQ(anyKeyPressed(input), "");
    test::setKey(input, vk::A + 22, true); // W
    EXPECT_EQ(anyKeyPressed(input), "W");
    input.beginFrame();
    EXPECT_EQ(anyKeyPressed(input), ""); // still held, no longer pressed

    input.setDeadZones(0, 0);
    test::setPadAxis(input, 0, 4, 0.9f);
    EXPECT_EQ(anyKeyPressed(input), "Gamepad LT");
    input.beginFrame();
    EXPECT_EQ(anyKeyPressed(input), "Gamepad LT"); // a level, every frame
    test::setPadAxis(input, 0, 4, 0.0f);

    test::setPadAxis(input, 0, 0, 1.0f); // sticks never count
    input.setButton(0, true);            // nor trigger clicks
    EXPECT_EQ(anyKeyPressed(input), "");
    input.setButton(9, true);
    EXPECT_EQ(anyKeyPressed(input), "XR Right Primary");
    input.beginFrame();
    input.setAxis(5, 0.95f);
    EXPECT_EQ(anyKeyPressed(input), "XR Right Grip");
}

TEST(ControlTable, EnumerationTexts) {
    EXPECT_EQ(valueTypeLabel(ActionValueType::Axis2D), "Axis2D (Vec2)");
    EXPECT_EQ(valueTypeLabel(static_cast<ActionValueType>(7)), "Bool");
    EXPECT_EQ(valueTypeName(ActionValueType::Axis3D), "axis3d");
    EXPECT_EQ(valueTypeName(static_cast<ActionValueType>(4)), "bool");
    EXPECT_EQ(modifierKindLabel(ModifierKind::DeadZone), "Dead Zone");
    EXPECT_EQ(modifierKindLabel(static_cast<ModifierKind>(4)), "?");
    EXPECT_EQ(triggerKindLabel(TriggerKind::HoldAndRelease), "Hold And Release");
    EXPECT_EQ(triggerKindLabel(static_cast<TriggerKind>(8)), "?");
    EXPECT_EQ(swizzleOrderName(SwizzleOrder::ZXY), "ZXY");
    EXPECT_EQ(swizzleOrderName(static_cast<SwizzleOrder>(9)), "YXZ");
    EXPECT_EQ(actionPhaseName(ActionPhase::Ongoing), "ongoing");
    EXPECT_EQ(actionPhaseName(static_cast<ActionPhase>(5)), "none");
}

} // namespace
} // namespace quorlan::input
