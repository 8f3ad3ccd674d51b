#include "platform/Accessibility.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace quorlan::platform {
namespace {

using test::TempDir;

// The settings are process-wide: every test starts from the defaults and a file of its own.
class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        AccessibilitySettings::instance() = {};
        AccessibilitySettings::setFile(dir / "Velbrook" / "accessibility.json");
    }
    void TearDown() override {
        AccessibilitySettings::instance() = {};
        AccessibilitySettings::setFile({});
    }

    bool loadText(const std::string& text) {
        dir.write("Velbrook/accessibility.json", text);
        return AccessibilitySettings::load();
    }

    TempDir dir;
};

TEST_F(AccessibilityTest, FileValuesAreKeptInRange) {
    struct Case {
        const char* name;
        const char* text;
        std::function<void(AccessibilitySettings&)> expected;
    };
    const Case cases[] = {
        {"text scale clamped, rest kept", R"({"text_scale": 10})",
         [](auto& s) { s.textScale = 3; }},
        {"negative mode", R"({"colorblind_mode": -3})", [](auto&) {}},
        {"mode above 4", R"({"colorblind_mode": 9})", [](auto& s) { s.colorblindMode = 4; }},
        {"fractional mode", R"({"colorblind_mode": 2.7})", [](auto& s) { s.colorblindMode = 2; }},
        {"shake clamped", R"({"camera_shake": 7.5})", [](auto& s) { s.cameraShake = 2; }},
        {"small subtitles", R"({"subtitle_scale": 0.1})", [](auto& s) { s.subtitleScale = 0.5f; }},
        {"number beyond a float", R"({"colorblind_strength": 1e300})",
         [](auto& s) { s.colorblindStrength = 1; }},
        {"flags",
         R"({"reduce_motion": true, "high_contrast_ui": true, "colorblind_correct": false})",
         [](auto& s) {
             s.reduceMotion = true;
             s.highContrastUi = true;
             s.colorblindCorrect = false;
         }},
        {"unknown keys ignored", R"({"volume": 3, "subtitle_background": true})",
         [](auto& s) { s.subtitleBackground = true; }},
        {"wrong type keeps the field, the rest applies",
         R"({"text_scale": "big", "reduce_motion": 1, "subtitle_scale": 2})",
         [](auto& s) { s.subtitleScale = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessibilitySettings::instance() = {};
        EXPECT_TRUE(loadText(c.text));
        AccessibilitySettings expected;
        c.expected(expected);
        EXPECT_EQ(AccessibilitySettings::instance(), expected);
    }
}

TEST_F(AccessibilityTest, BadFilesChangeNothing) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"array", "[1, 2]"},
        {"broken", R"({"text_scale": )"},
        {"comment", "// settings\n{\"text_scale\": 2}"},
        {"number", "3"},
        {"empty", ""},
    };
    AccessibilitySettings changed;
    changed.textScale = 1.5f;
    changed.colorblindMode = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessibilitySettings::instance() = changed;
        EXPECT_FALSE(loadText(c.text));
        EXPECT_EQ(AccessibilitySettings::instance(), changed);
    }
}

TEST_F(AccessibilityTest, AbsentKeysAreBroughtIntoRangeToo) {
    AccessibilitySettings settings;
    settings.cameraShake = 5.0f; // set directly by other code
    ASSERT_TRUE(AccessibilitySettings::fromJson("{}", settings));
    EXPECT_EQ(settings.cameraShake, 2.0f);
}

TEST_F(AccessibilityTest, SaveAndLoadRestoreEveryField) {
    AccessibilitySettings saved;
    saved.colorblindMode = 3;
    saved.colorblindStrength = 0.123456789f;
    saved.colorblindCorrect = false;
    saved.textScale = 1.1f;
    saved.subtitleScale = 2.7f;
    saved.subtitleBackground = true;
    saved.reduceMotion = true;
    saved.cameraShake = 0.3f;
    saved.highContrastUi = true;
    AccessibilitySettings::instance() = saved;
    ASSERT_TRUE(AccessibilitySettings::save()); // creates the game's folder
    AccessibilitySettings::instance() = {};
    ASSERT_TRUE(AccessibilitySettings::load());
    EXPECT_EQ(AccessibilitySettings::instance(), saved);
    EXPECT_FALSE(std::filesystem::exists(dir / "Velbrook" / "accessibility.json.tmp"));
}

TEST_F(AccessibilityTest, SavedTextIsSortedIndentedAndUnterminated) {
    AccessibilitySettings settings;
    settings.colorblindMode = 1;
    settings.textScale = 1.5f;
    EXPECT_EQ(AccessibilitySettings::toJson(settings), "{\n"
                                                       "  \"camera_shake\": 1.0,\n"
                                                       "  \"colorblind_correct\": true,\n"
                                                       "  \"colorblind_mode\": 1,\n"
                                                       "  \"colorblind_strength\": 1.0,\n"
                                                       "  \"high_contrast_ui\": false,\n"
                                                       "  \"reduce_motion\": false,\n"
                                                       "  \"subtitle_background\": false,\n"
                                                       "  \"subtitle_scale\": 1.0,\n"
                                                       "  \"text_scale\": 1.5\n"
                                                       "}");
}

TEST_F(AccessibilityTest, WithoutAFileNothingIsReadOrWritten) {
    AccessibilitySettings::setFile({});
    EXPECT_FALSE(AccessibilitySettings::load());
    EXPECT_FALSE(AccessibilitySettings::save());
    AccessibilitySettings::setFile(dir / "missing.json");
    EXPECT_FALSE(AccessibilitySettings::load());
}

TEST_F(AccessibilityTest, SaveFailsWhereNoFileCanBe) {
    std::filesystem::create_directories(dir / "Velbrook" / "accessibility.json");
    EXPECT_FALSE(AccessibilitySettings::save());
    dir.write("Blocked", "a file where the folder should be");
    AccessibilitySettings::setFile(dir / "Blocked" / "accessibility.json");
    EXPECT_FALSE(AccessibilitySettings::save());
}

TEST(AccessibilityNames, FileLivesInTheGamesSavesFolder) {
    TempDir dir;
    test::ScopedEnv data("XDG_DATA_HOME", dir.path().string());
    EXPECT_EQ(accessibilityFile("Velbrook"),
              dir.path() / "Quorlan" / "Saves" / "Velbrook" / "accessibility.json");
}

TEST(AccessibilityNames, ColorblindModes) {
    EXPECT_STREQ(colorblindModeName(0), "Ninguno");
    EXPECT_STREQ(colorblindModeName(1), "Protanopia (rojo)");
    EXPECT_STREQ(colorblindModeName(2), "Deuteranopia (verde)");
    EXPECT_STREQ(colorblindModeName(3), "Tritanopia (azul)");
    EXPECT_STREQ(colorblindModeName(4), "Acromatopsia (sin color)");
    EXPECT_STREQ(colorblindModeName(9), "Ninguno");
    EXPECT_STREQ(colorblindModeName(-1), "Ninguno");
}

} // namespace
} // namespace quorlan::platform
