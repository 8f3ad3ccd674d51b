#include "platform/GraphicsSettings.h"

#include "platform/GraphicsRenderer.h"
#include "tests/platform/FakeRenderer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <locale>

namespace quorlan::platform {
namespace {

using test::FakeRenderer;
using test::TempDir;

// A record whose every field differs from the defaults, so a change or its absence shows.
GraphicsSettings distinctRecord() {
    GraphicsSettings s;
    s.upscaler = 2;
    s.resolution = 3;
    s.customScale = 0.6f;
    s.sharpness = 0.3f;
    s.vsync = true;
    s.adaptive = true;
    s.targetFps = 75;
    s.shadowResolution = 2048;
    s.shadowDistance = 120;
    s.shadowHeight = 200;
    s.textureMaxSize = 4096;
    s.textureFiltering = 8;
    s.textureLodBias = 0.5f;
    s.vrRenderScale = 0.8f;
    return s;
}

class GraphicsSettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override { renderer.settings = distinctRecord(); }

    int apply(const std::string& text, bool userFile = true) {
        return GraphicsSettings::apply(renderer, dir.write("Graphics.ini", text), userFile);
    }

    TempDir dir;
    FakeRenderer renderer;
};

TEST_F(GraphicsSettingsFileTest, ValuesAreReadClampedAndAppliedOnce) {
    struct Case {
        const char* name;
        const char* text;
        std::function<double(const FakeRenderer&)> read;
        double expected;
    };
    auto resolution = [](const FakeRenderer& r) { return r.settings.resolution; };
    auto upscaler = [](const FakeRenderer& r) { return r.settings.upscaler; };
    auto targetFps = [](const FakeRenderer& r) { return r.settings.targetFps; };
    auto sharpness = [](const FakeRenderer& r) { return r.settings.sharpness; };
    auto distance = [](const FakeRenderer& r) { return r.settings.shadowDistance; };
    auto height = [](const FakeRenderer& r) { return r.settings.shadowHeight; };
    auto lodBias = [](const FakeRenderer& r) { return r.settings.textureLodBias; };
    auto vrScale = [](const FakeRenderer& r) { return r.settings.vrRenderScale; };
    auto lighting = [](const FakeRenderer& r) { return r.switchState.lightingQuality; };
    auto filtering = [](const FakeRenderer& r) { return r.settings.textureFiltering; };
    const Case cases[] = {
        {"quality 7 becomes custom", "quality=7\n", resolution, 5},
        {"quality 0.9 becomes native", "quality=0.9\n", resolution, 0},
        {"negative quality counts as 0", "quality=-3\n", resolution, 0},
        {"upscaler keeps its integer part", "upscaler=3.99\n", upscaler, 3},
        {"target_fps below range", "target_fps=5\n", targetFps, 15},
        {"target_fps above range", "target_fps=1000\n", targetFps, 360},
        {"text that is no number reads 0", "target_fps=abc\n", targetFps, 15},
        {"blanks, plus sign and trailing text", "target_fps=  +90fps\n", targetFps, 90},
        {"exponent form", "target_fps=1.2e2\n", targetFps, 120},
        {"a comma is no decimal point", "sharpness=0,5\n", sharpness, 0},
        {"carriage return dropped", "sharpness=0.5\r\n", sharpness, 0.5},
        {"the later line wins", "upscaler=1\nupscaler=4\n", upscaler, 4},
        {"shadow_distance 20 becomes 40", "shadow_distance=20\n", distance, 40},
        {"shadow_distance -5 becomes automatic", "shadow_distance=-5\n", distance, 0},
        {"shadow_height 1000 becomes 512", "shadow_height=1000\n", height, 512},
        {"texture_filtering clamped", "texture_filtering=64\n", filtering, 16},
        {"lighting_quality 2 is lite", "lighting_quality=2\n", lighting, 1},
        {"lighting_quality 1 is full", "lighting_quality=1\n", lighting, 0},
        {"lighting_quality 5 is auto", "lighting_quality=5\n", lighting, -1},
        {"blanks around = make another key", "target_fps = 30\n", targetFps, 75},
        {"key is case-sensitive", "TARGET_FPS=30\n", targetFps, 75},
        {"comment-like line has no key", "#target_fps=30\n", targetFps, 75},
        {"line without = is skipped", "target_fps\ntarget_fps=30\n", targetFps, 30},
        // Values that would be undefined when narrowed are malformed: the key keeps its value.
        {"nan is malformed", "texture_lod_bias=nan\n", lodBias, 0.5},
        {"inf is malformed", "vr_render_scale=inf\n", vrScale, 0.8},
        {"-infinity is malformed", "shadow_distance=-infinity\n", distance, 120},
        {"beyond a double is malformed", "target_fps=1e999\n", targetFps, 75},
        {"beyond an int is malformed", "upscaler=1e30\n", upscaler, 2},
        {"beyond a float is malformed", "sharpness=1e300\n", sharpness, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer = FakeRenderer();
        renderer.settings = distinctRecord();
        EXPECT_EQ(apply(c.text, false), 1);
        ASSERT_EQ(renderer.applied.size(), 1u);
        EXPECT_NEAR(c.read(renderer), c.expected, 1e-6);
    }
}

TEST_F(GraphicsSettingsFileTest, BeyondAFloatIsClampedFirst) {
    // 1e300 fits a double; the clamp to 0..1 comes before narrowing, so it reads as 1.
    apply("sharpness=1e300\nshadow_height=1e300\n");
    EXPECT_EQ(renderer.settings.sharpness, 1.0f);
    EXPECT_EQ(renderer.settings.shadowHeight, 512.0f);
}

TEST_F(GraphicsSettingsFileTest, VersionRuleKeepsAdaptiveOnForOldUserFiles) {
    struct Case {
        const char* name;
        const char* text;
        bool userFile;
        int version;
        bool adaptive;
    };
    const Case cases[] = {
        {"user file without version", "adaptive=0\n", true, 1, true},
        {"project file without version", "adaptive=0\n", false, 1, false},
        {"user file version 2 first", "version=2\nadaptive=0\n", true, 2, false},
        {"user file version 2 last", "adaptive=0\nversion=2\n", true, 2, false},
        {"version 0 counts as 1", "version=0\nadaptive=0\n", true, 1, true},
        {"version -3 counts as 1", "version=-3\nadaptive=0\n", true, 1, true},
        {"malformed version keeps 1", "version=nan\nadaptive=0\n", true, 1, true},
        {"old file may still turn it on", "adaptive=1\n", true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer.settings.adaptive = true;
        EXPECT_EQ(apply(c.text, c.userFile), c.version);
        EXPECT_EQ(renderer.settings.adaptive, c.adaptive);
    }
}

TEST_F(GraphicsSettingsFileTest, MissingFileAppliesNothing) {
    EXPECT_EQ(GraphicsSettings::apply(renderer, dir / "none.ini", true), 0);
    EXPECT_TRUE(renderer.applied.empty());
    EXPECT_EQ(renderer.governorResets, 0);
}

TEST_F(GraphicsSettingsFileTest, SwitchesFollowTheDevice) {
    struct Case {
        const char* name;
        const char* text;
        bool rayTracingDevice;
        bool compatibility;
        std::function<bool(const RendererSwitches&)> read;
        bool expected;
        int resets;
    };
    auto rayTracing = [](const RendererSwitches& s) { return s.rayTracing; };
    auto probe = [](const RendererSwitches& s) { return s.reflectionProbe; };
    auto sky = [](const RendererSwitches& s) { return s.skyOcclusion; };
    auto shadows = [](const RendererSwitches& s) { return s.shadows; };
    const Case cases[] = {
        {"ray tracing needs the device", "ray_tracing=1\n", false, false, rayTracing, false, 0},
        {"ray tracing on a capable device", "ray_tracing=1\n", true, false, rayTracing, true, 1},
        {"probe off in compatibility mode", "reflection_probe=1\n", true, true, probe, false, 1},
        {"probe stays on", "reflection_probe=1\n", true, false, probe, true, 0},
        {"sky occlusion off in compatibility mode", "sky_occlusion=1\n", true, true, sky, false, 0},
        {"shadows off resets the governor", "shadows=0\n", true, false, shadows, false, 1},
        {"shadows unchanged", "shadows=1\n", true, false, shadows, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer = FakeRenderer();
        renderer.switchState.rayTracing = false;
        renderer.rayTracing = c.rayTracingDevice;
        renderer.compatibility = c.compatibility;
        apply(c.text);
        EXPECT_EQ(c.read(renderer.switchState), c.expected);
        EXPECT_EQ(renderer.governorResets, c.resets);
    }
}

TEST_F(GraphicsSettingsFileTest, WriteGivesTheRendererPartInOrder) {
    renderer.settings.customScale = 0.75f;
    renderer.settings.sharpness = 0.45f;
    renderer.settings.targetFps = 60;
    renderer.switchState.lightingQuality = 1;
    renderer.switchState.skyOcclusion = false;
    const std::filesystem::path file = dir / "User.graphics.ini";
    ASSERT_TRUE(GraphicsSettings::write(file, renderer));
    EXPECT_EQ(TempDir::read(file), "version=2\n"
                                   "upscaler=2\n"
                                   "quality=3\n"
                                   "custom_scale=0.75\n"
                                   "sharpness=0.45\n"
                                   "vsync=1\n"
                                   "adaptive=1\n"
                                   "target_fps=60\n"
                                   "shadow_resolution=2048\n"
                                   "shadow_distance=120\n"
                                   "shadow_height=200\n"
                                   "texture_max_size=4096\n"
                                   "texture_filtering=8\n"
                                   "texture_lod_bias=0.5\n"
                                   "vr_render_scale=0.8\n"
                                   "shadows=1\n"
                                   "ray_tracing=1\n"
                                   "reflection_probe=1\n"
                                   "sky_occlusion=0\n"
                                   "occlusion_culling=1\n"
                                   "lighting_quality=2\n");
}

TEST_F(GraphicsSettingsFileTest, WrittenFileReadsBackTheSameValues) {
    renderer.settings.sharpness = 0.123457f;
    renderer.settings.targetFps = 143.5f;
    renderer.switchState = {false, false, false, false, false, false, 0};
    const std::filesystem::path file = dir / "User.graphics.ini";
    ASSERT_TRUE(GraphicsSettings::write(file, renderer));

    FakeRenderer fresh;
    EXPECT_EQ(GraphicsSettings::apply(fresh, file, true), 2);
    EXPECT_EQ(fresh.settings, renderer.settings);
    EXPECT_EQ(fresh.switchState.shadows, false);
    EXPECT_EQ(fresh.switchState.rayTracing, false);
    EXPECT_EQ(fresh.switchState.reflectionProbe, false);
    EXPECT_EQ(fresh.switchState.skyOcclusion, false);
    EXPECT_EQ(fresh.switchState.occlusionCulling, false);
    EXPECT_EQ(fresh.switchState.lightingQuality, 0);
}

// Another program may have set a locale whose decimal point is a comma; the file keeps '.'.
TEST_F(GraphicsSettingsFileTest, WritingIgnoresTheGlobalLocale) {
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const std::filesystem::path file = dir / "User.graphics.ini";
    const bool written = GraphicsSettings::write(file, renderer);
    std::locale::global(previous);
    ASSERT_TRUE(written);
    EXPECT_NE(TempDir::read(file).find("custom_scale=0.6\n"), std::string::npos);
}

TEST_F(GraphicsSettingsFileTest, WriteReplacesTheWholeFileWithoutLeftovers) {
    const std::filesystem::path file = dir.write("User.graphics.ini", std::string(5000, 'Z'));
    ASSERT_TRUE(GraphicsSettings::write(file, renderer));
    EXPECT_EQ(TempDir::read(file).rfind("version=2\n", 0), 0u);
    EXPECT_EQ(TempDir::read(file).find('Z'), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "User.graphics.ini.tmp"));
}

TEST_F(GraphicsSettingsFileTest, FailedWriteLeavesNoTemporaryFile) {
    // A folder in the file's place cannot be replaced by the rename.
    std::filesystem::create_directories(dir / "Taken.ini");
    EXPECT_FALSE(GraphicsSettings::write(dir / "Taken.ini", renderer));
    EXPECT_FALSE(std::filesystem::exists(dir / "Taken.ini.tmp"));
    EXPECT_FALSE(GraphicsSettings::write(dir / "missing" / "User.ini", renderer));
}

TEST(GraphicsSettingsWindowKeys, OnlyValidLinesChangeTheValues) {
    struct Case {
        const char* name;
        const char* text;
        bool found;
        int mode, width, height;
    };
    const Case cases[] = {
        {"nothing", "", false, 2, 1280, 720},
        {"mode clamped", "window_mode=7\n", true, 3, 1280, 720},
        {"negative mode", "window_mode=-1\n", true, 0, 1280, 720},
        {"width too small", "window_width=200\n", false, 2, 1280, 720},
        {"height too small", "window_height=239\n", false, 2, 1280, 720},
        {"sizes capped", "window_width=20000\nwindow_height=17000\n", false, 2, 16384, 16384},
        {"valid sizes", "window_width=1920\nwindow_height=1080\n", false, 2, 1920, 1080},
        {"decimal part dropped", "window_width=1024.9\n", false, 2, 1024, 720},
        {"beyond an int", "window_width=99999999999\n", false, 2, 1280, 720},
        {"other keys ignored", "upscaler=3\nfps_limit=60\n", false, 2, 1280, 720},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int mode = 2, width = 1280, height = 720;
        EXPECT_EQ(
            GraphicsSettings::readWindowKeys(dir.write("User.ini", c.text), mode, width, height),
            c.found);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
    int mode = 1, width = 2, height = 3;
    EXPECT_FALSE(GraphicsSettings::readWindowKeys(dir / "none.ini", mode, width, height));
    EXPECT_EQ(mode, 1);
}

TEST(GraphicsSettingsFpsLimit, ReadsTheLastCapLine) {
    struct Case {
        const char* name;
        const char* text;
        int limit;
    };
    const Case cases[] = {
        {"none", "vsync=1\n", 0},
        {"7 becomes 15", "fps_limit=7\n", 15},
        {"1000 becomes 360", "fps_limit=1000\n", 360},
        {"0.5 is none", "fps_limit=0.5\n", 0},
        {"rounded", "fps_limit=59.5\n", 60},
        {"no number", "fps_limit=\n", 0},
        {"the last line wins", "fps_limit=60\nfps_limit=abc\n", 0},
        {"an earlier bad line is forgotten", "fps_limit=abc\nfps_limit=90\n", 90},
        {"nan", "fps_limit=nan\n", 0},
        {"infinity", "fps_limit=inf\n", 0},
        {"blank before =", "fps_limit =60\n", 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GraphicsSettings::readFpsLimit(dir.write("User.ini", c.text)), c.limit);
    }
    EXPECT_EQ(GraphicsSettings::readFpsLimit(dir / "none.ini"), 0);
}

TEST(GraphicsSettingsFpsLimit, ClampRoundsIntoRange) {
    struct Case {
        const char* name;
        double value;
        int limit;
    };
    const Case cases[] = {
        {"nan", std::nan(""), 0}, {"infinity", INFINITY, 0}, {"below 1", 0.99, 0},
        {"1 becomes 15", 1, 15},  {"rounded", 59.5, 60},     {"capped", 1e12, 360},
        {"negative", -30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GraphicsSettings::clampFpsLimit(c.value), c.limit);
    }
}

TEST(GraphicsSettingsAdapt, FitsTheTargetAndCapsToTheTier) {
    struct Case {
        const char* name;
        int tier;
        float refresh;
        bool locked;
        std::function<void(GraphicsSettings&)> before;
        std::function<void(GraphicsSettings&)> expected;
    };
    const Case cases[] = {
        {"fast monitor capped at 144", 2, 240, false, [](auto& s) { s.targetFps = 200; },
         [](auto& s) { s.targetFps = 144; }},
        {"unknown refresh counts as 60", 2, 0, false, [](auto& s) { s.targetFps = 100; },
         [](auto& s) { s.targetFps = 60; }},
        {"low target raised to 30", 2, 60, false, [](auto& s) { s.targetFps = 20; },
         [](auto& s) { s.targetFps = 30; }},
        {"slow monitor still 30", 2, 24, false, [](auto& s) { s.targetFps = 60; },
         [](auto& s) { s.targetFps = 30; }},
        {"nan target counts as 60", 2, 75, false, [](auto& s) { s.targetFps = NAN; },
         [](auto& s) { s.targetFps = 60; }},
        {"adaptive forced on", 2, 60, false, [](auto& s) { s.adaptive = false; }, [](auto&) {}},
        {"sizes capped by tier 0", 0, 60, false,
         [](auto& s) {
             s.shadowResolution = 8192;
             s.textureMaxSize = 16384;
             s.textureFiltering = 16;
         },
         [](auto& s) {
             s.shadowResolution = 1536;
             s.textureMaxSize = 2048;
             s.textureFiltering = 4;
         }},
        {"automatic sizes stay", 1, 60, false, [](auto&) {}, [](auto&) {}},
        {"sharper mipmaps dropped on tier 1", 1, 60, false,
         [](auto& s) { s.textureLodBias = -0.5f; }, [](auto& s) { s.textureLodBias = 0; }},
        {"sharper mipmaps kept on tier 2", 2, 60, false, [](auto& s) { s.textureLodBias = -0.5f; },
         [](auto& s) { s.textureLodBias = -0.5f; }},
        {"locked keeps everything", 0, 240, true,
         [](auto& s) {
             s.adaptive = false;
             s.targetFps = 200;
             s.shadowResolution = 8192;
         },
         [](auto& s) {
             s.adaptive = false;
             s.targetFps = 200;
             s.shadowResolution = 8192;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsSettings settings;
        c.before(settings);
        GraphicsSettings expected;
        expected.adaptive = true;
        c.expected(expected);
        EXPECT_EQ(GraphicsSettings::adaptToPc(settings, c.tier, c.refresh, c.locked), expected);
    }
}

TEST(GraphicsSettingsPresets, EachPresetSetsItsValues) {
    struct Case {
        const char* name;
        int index;
        std::int32_t resolution;
        float sharpness;
        bool probe;
        bool rayTracing;
        int effects;
    };
    const Case cases[] = {
        {"Baja", 0, 3, 0.45f, false, false, 0},
        {"Media", 1, 2, 0.45f, true, false, 1},
        {"Alta", 2, 1, 0.25f, true, false, 2},
        {"Ultra", 3, 0, 0.25f, true, true, 3},
        {"above clamped", 9, 0, 0.25f, true, true, 3},
        {"below clamped", -2, 3, 0.45f, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRenderer renderer;
        renderer.settings = distinctRecord();
        renderer.settings.upscaler = 0;
        renderer.switchState.shadows = false;
        renderer.switchState.occlusionCulling = false;
        GraphicsSettings::applyPreset(renderer, c.index);
        ASSERT_EQ(renderer.applied.size(), 1u);
        GraphicsSettings expected = distinctRecord();
        expected.upscaler = 1;
        expected.resolution = c.resolution;
        expected.sharpness = c.sharpness;
        EXPECT_EQ(renderer.settings, expected);
        EXPECT_TRUE(renderer.switchState.shadows);
        EXPECT_TRUE(renderer.switchState.occlusionCulling);
        EXPECT_EQ(renderer.switchState.reflectionProbe, c.probe);
        EXPECT_EQ(renderer.switchState.rayTracing, c.rayTracing);
        EXPECT_EQ(renderer.effectsQuality, std::vector<int>{c.effects});
    }
}

TEST(GraphicsSettingsPresets, KeepAChosenUpscalerAndTheDeviceLimits) {
    FakeRenderer renderer;
    renderer.settings.upscaler = 3;
    renderer.rayTracing = false;
    renderer.compatibility = true;
    renderer.switchState.rayTracing = false;
    GraphicsSettings::applyPreset(renderer, 3);
    EXPECT_EQ(renderer.settings.upscaler, 3);
    EXPECT_FALSE(renderer.switchState.rayTracing);
    EXPECT_FALSE(renderer.switchState.reflectionProbe);
    EXPECT_EQ(renderer.governorResets, 1); // the probe went off
}

TEST(GraphicsSettingsRayTracing, FlagsTheTargetsWhenTheyNoLongerFit) {
    struct Case {
        const char* name;
        bool on;
        bool pathTracing;
        std::uint8_t madeFor;
        bool recreate;
    };
    const Case cases[] = {
        {"switched on", true, false, 0, true},
        {"already made for it", true, false, 1, false},
        {"switched off", false, false, 1, true},
        {"path tracing keeps full size", false, true, 3, false},
        {"path tracing made for less", false, true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRenderer renderer;
        renderer.switchState.pathTracing = c.pathTracing;
        renderer.switchState.rayTracingTargetState = c.madeFor;
        setRayTracing(renderer, c.on);
        EXPECT_EQ(renderer.switchState.rayTracing, c.on);
        EXPECT_EQ(renderer.switchState.recreateRayTracingTargets, c.recreate);
    }
    FakeRenderer noDevice;
    noDevice.rayTracing = false;
    setRayTracing(noDevice, false);
    EXPECT_EQ(noDevice.governorResets, 1);
    EXPECT_FALSE(noDevice.switchState.recreateRayTracingTargets);
}

TEST(GraphicsSettingsRecord, ResolutionScaleByMode) {
    struct Case {
        const char* name;
        std::int32_t upscaler;
        std::int32_t resolution;
        float custom;
        float scale;
    };
    const Case cases[] = {
        {"no upscaler", 0, 3, 0.75f, 1.0f},   {"native", 1, 0, 0.75f, 1.0f},
        {"quality", 1, 1, 0.75f, 0.6666667f}, {"balanced", 2, 2, 0.75f, 0.58823526f},
        {"performance", 1, 3, 0.75f, 0.5f},   {"ultra_performance", 1, 4, 0.75f, 0.33333334f},
        {"custom", 1, 5, 0.75f, 0.75f},       {"custom clamped", 1, 5, 0.1f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsSettings s;
        s.upscaler = c.upscaler;
        s.resolution = c.resolution;
        s.customScale = c.custom;
        EXPECT_EQ(s.resolutionScale(), c.scale);
    }
}

TEST(GraphicsSettingsRecord, WindowModeNames) {
    EXPECT_EQ(parseWindowMode("maximized"), 0);
    EXPECT_EQ(parseWindowMode("FullScreen"), 1);
    EXPECT_EQ(parseWindowMode("windowed"), 2);
    EXPECT_EQ(parseWindowMode("BORDERLESS"), 3);
    EXPECT_EQ(parseWindowMode("window"), -1);
    EXPECT_EQ(parseWindowMode(""), -1);
}

} // namespace
} // namespace quorlan::platform
