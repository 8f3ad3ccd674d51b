#include "platform/TouchLayout.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace quorlan::platform {
namespace {

void expectDefaults(const TouchLayout& layout, const char* name) {
    const TouchLayout defaults = defaultTouchLayout();
    EXPECT_EQ(layout.enabled, defaults.enabled) << name;
    EXPECT_EQ(layout.joystick, defaults.joystick) << name;
    EXPECT_EQ(layout.look, defaults.look) << name;
    EXPECT_EQ(layout.sensitivity, defaults.sensitivity) << name;
    EXPECT_EQ(layout.scale, defaults.scale) << name;
    EXPECT_EQ(layout.opacity, defaults.opacity) << name;
    EXPECT_EQ(layout.tapClicks, defaults.tapClicks) << name;
    ASSERT_EQ(layout.buttons.size(), defaults.buttons.size()) << name;
    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        EXPECT_EQ(layout.buttons[i].label, defaults.buttons[i].label) << name;
    }
}

TEST(TouchLayout, DefaultLayout) {
    const TouchLayout layout = defaultTouchLayout();
    EXPECT_TRUE(layout.enabled);
    EXPECT_TRUE(layout.joystick);
    EXPECT_TRUE(layout.look);
    EXPECT_EQ(layout.sensitivity, 1.0f);
    EXPECT_EQ(layout.scale, 1.0f);
    EXPECT_EQ(layout.opacity, 0.55f);
    EXPECT_TRUE(layout.tapClicks);
    ASSERT_EQ(layout.buttons.size(), 3u);
    EXPECT_EQ(layout.buttons[0].label, "Saltar");
    EXPECT_EQ(layout.buttons[0].action, "Space");
    EXPECT_EQ(layout.buttons[0].x, 0.9f);
    EXPECT_EQ(layout.buttons[0].y, 0.78f);
    EXPECT_EQ(layout.buttons[0].size, 1.15f);
    EXPECT_EQ(layout.buttons[1].label, "Usar");
    EXPECT_EQ(layout.buttons[1].action, "E");
    EXPECT_EQ(layout.buttons[2].label, "Correr");
    EXPECT_EQ(layout.buttons[2].action, "LeftShift");
    EXPECT_EQ(layout.buttons[2].size, 0.85f);
    for (const TouchButton& button : layout.buttons) {
        EXPECT_TRUE(button.visible);
    }
}

TEST(TouchLayout, FilesThatFallBackToTheDefaults) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"syntax error", "{\"enabled\": false,"},
        {"root not an object", "[1, 2]"},
        {"number for a boolean", "{\"joystick\": false, \"enabled\": 1}"},
        {"text for a number", "{\"scale\": \"2\"}"},
        {"number for a text", "{\"buttons\": [{\"label\": 5}]}"},
        {"button not an object", "{\"buttons\": [1]}"},
        {"number too large", "{\"scale\": 1e400}"},
        {"empty file", ""},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        expectDefaults(loadTouchLayout(dir.write("TouchInterface.json", c.text)), c.name);
    }
    expectDefaults(loadTouchLayout(dir / "missing.json"), "missing file");
}

TEST(TouchLayout, ReadsAndClampsMembers) {
    test::TempDir dir;
    TouchLayout layout = loadTouchLayout(dir.write("a.json", R"({"opacity": 2})"));
    EXPECT_EQ(layout.opacity, 1.0f);
    EXPECT_EQ(layout.buttons.size(), 3u);
    EXPECT_EQ(layout.scale, 1.0f);

    layout = loadTouchLayout(dir.write("b.json", R"({"sensitivity": 0, "scale": 1e300,
        "enabled": false, "tap_clicks": false, "buttons": {}})"));
    EXPECT_EQ(layout.sensitivity, 0.05f);
    EXPECT_EQ(layout.scale, 3.0f);
    EXPECT_FALSE(layout.enabled);
    EXPECT_FALSE(layout.tapClicks);
    EXPECT_EQ(layout.buttons.size(), 3u); // not an array: the defaults stay

    layout = loadTouchLayout(dir.write("c.json", R"({"buttons": []})"));
    EXPECT_TRUE(layout.buttons.empty());

    layout = loadTouchLayout(dir.write("d.json", R"({"buttons": [{"label": "Atacar"},
        {"label": "Fuego", "action": "mouse1", "x": -1, "y": 2, "size": 10, "visible": false}]})"));
    ASSERT_EQ(layout.buttons.size(), 2u);
    EXPECT_EQ(layout.buttons[0].label, "Atacar");
    EXPECT_EQ(layout.buttons[0].action, "Space");
    EXPECT_EQ(layout.buttons[0].x, 0.88f);
    EXPECT_EQ(layout.buttons[0].y, 0.72f);
    EXPECT_EQ(layout.buttons[0].size, 1.0f);
    EXPECT_TRUE(layout.buttons[0].visible);
    EXPECT_EQ(layout.buttons[1].action, "mouse1");
    EXPECT_EQ(layout.buttons[1].x, 0.0f);
    EXPECT_EQ(layout.buttons[1].y, 1.0f);
    EXPECT_EQ(layout.buttons[1].size, 3.0f);
    EXPECT_FALSE(layout.buttons[1].visible);
}

TEST(TouchLayout, SavedFileHasTheFixedShapeAndReadsBack) {
    test::TempDir dir;
    TouchLayout layout = defaultTouchLayout();
    layout.buttons.resize(1);
    layout.look = false;
    const auto file = dir / "ProjectSettings/TouchInterface.json";
    ASSERT_TRUE(saveTouchLayout(file, layout));
    EXPECT_EQ(test::TempDir::read(file), R"({
  "buttons": [
    {
      "action": "Space",
      "label": "Saltar",
      "size": 1.149999976158142,
      "visible": true,
      "x": 0.8999999761581421,
      "y": 0.7799999713897705
    }
  ],
  "enabled": true,
  "format": "QuorlanTouchInterface",
  "joystick": true,
  "look": false,
  "opacity": 0.550000011920929,
  "scale": 1.0,
  "sensitivity": 1.0,
  "tap_clicks": true,
  "version": 1
})");
    const TouchLayout read = loadTouchLayout(file);
    EXPECT_FALSE(read.look);
    ASSERT_EQ(read.buttons.size(), 1u);
    EXPECT_EQ(read.buttons[0].size, 1.15f);
    EXPECT_EQ(read.opacity, 0.55f);
}

TEST(TouchLayout, SaveFailsWhereNothingCanBeWritten) {
    test::TempDir dir;
    dir.write("file", "x");
    EXPECT_FALSE(saveTouchLayout(dir / "file/inside.json", defaultTouchLayout()));
}

TEST(TouchLayout, LineForm) {
    TouchLayout layout = defaultTouchLayout();
    layout.buttons = {{"A|B", "mouse|0", 0.5f, 0.25f, 1.0f, false}};
    EXPECT_EQ(touchLayoutToLines(layout), "touch_enabled=1\n"
                                          "touch_joystick=1\n"
                                          "touch_look=1\n"
                                          "touch_sensitivity=1\n"
                                          "touch_scale=1\n"
                                          "touch_opacity=0.55\n"
                                          "touch_tap=1\n"
                                          "touch_button=A/B|mouse|0|0.5|0.25|1|0\n");
}

TEST(TouchLayout, ApplyingLines) {
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        bool touchKey;
    };
    const Case cases[] = {
        {"enabled true is not 1", "touch_enabled", "true", true},
        {"opacity unreadable", "touch_opacity", "abc", true},
        {"scale infinite", "touch_scale", "inf", true},
        {"sensitivity too small", "touch_sensitivity", "0.001", true},
        {"other key", "window", "1", false},
        {"key case matters", "Touch_enabled", "1", false},
    };
    for (const Case& c : cases) {
        TouchLayout layout = defaultTouchLayout();
        EXPECT_EQ(applyTouchLine(c.key, c.value, layout), c.touchKey) << c.name;
    }
    TouchLayout layout = defaultTouchLayout();
    applyTouchLine("touch_enabled", "true", layout);
    EXPECT_FALSE(layout.enabled);
    applyTouchLine("touch_tap", "1", layout);
    EXPECT_TRUE(layout.tapClicks);
    applyTouchLine("touch_opacity", "abc", layout);
    EXPECT_EQ(layout.opacity, 0.55f);
    applyTouchLine("touch_scale", "inf", layout);
    EXPECT_EQ(layout.scale, 1.0f);
    applyTouchLine("touch_sensitivity", "0.001", layout);
    EXPECT_EQ(layout.sensitivity, 0.05f);
}

TEST(TouchLayout, ButtonLines) {
    TouchLayout layout;
    EXPECT_TRUE(applyTouchLine("touch_button", "Fuego|F|0.5|0.3", layout));
    ASSERT_EQ(layout.buttons.size(), 1u);
    EXPECT_EQ(layout.buttons[0].label, "Fuego");
    EXPECT_EQ(layout.buttons[0].action, "F");
    EXPECT_EQ(layout.buttons[0].x, 0.5f);
    EXPECT_EQ(layout.buttons[0].y, 0.3f);
    EXPECT_EQ(layout.buttons[0].size, 1.0f);
    EXPECT_TRUE(layout.buttons[0].visible);

    EXPECT_TRUE(applyTouchLine("touch_button", "Fuego|F|0.5", layout));
    EXPECT_EQ(layout.buttons.size(), 1u);

    EXPECT_TRUE(applyTouchLine("touch_button", "Fuego|F|abc|0.3|9|0", layout));
    ASSERT_EQ(layout.buttons.size(), 2u);
    EXPECT_EQ(layout.buttons[1].x, 0.0f);
    EXPECT_EQ(layout.buttons[1].size, 3.0f);
    EXPECT_FALSE(layout.buttons[1].visible);
}

TEST(TouchLayout, ParseFloatOr) {
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"0.5", 0.5f},  {" 2", 2.0f},   {"+3", 3.0f},     {"-1.5", -1.5f},
        {"1.5x", 1.5f}, {"abc", 9.0f},  {"", 9.0f},       {"inf", 9.0f},
        {"nan", 9.0f},  {"1e99", 9.0f}, {"1e3", 1000.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseFloatOr(c.text, 9.0f), c.value) << '"' << c.text << '"';
    }
}

} // namespace
} // namespace quorlan::platform
