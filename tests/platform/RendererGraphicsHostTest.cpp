#include "platform/RendererGraphicsHost.h"

#include "platform/Window.h"
#include "tests/platform/FakeRenderer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace quorlan::scripting {

// Readable values in failure messages.
inline void PrintTo(const GraphicsHost::OptionValue& value, std::ostream* out) {
    std::visit([out](const auto& v) { *out << v; }, value);
}

} // namespace quorlan::scripting

namespace quorlan::editor {
namespace {

using OptionValue = scripting::GraphicsHost::OptionValue;
using test::FakeRenderer;

constexpr const char* kNoWindow =
    "la ventana solo se cambia en el juego exportado (en el editor es la del editor)";

OptionValue text(const char* value) {
    return std::string(value);
}

// The value of one option as settings() lists it.
OptionValue read(const RendererGraphicsHost& host, std::string_view key) {
    for (const auto& option : host.settings()) {
        if (option.key == key) {
            return option.value;
        }
    }
    ADD_FAILURE() << "no option " << key;
    return false;
}

struct Readback {
    const char* key;
    OptionValue value;
};

struct SetCase {
    const char* name;
    const char* key;
    OptionValue value;
    const char* error; // empty: the change succeeds
    std::vector<Readback> reads;
};

void runCases(const std::vector<SetCase>& cases, bool rayTracingDevice, bool compatibility) {
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRenderer renderer;
        renderer.rayTracing = rayTracingDevice;
        renderer.compatibility = compatibility;
        renderer.switchState.rayTracing = false;
        RendererGraphicsHost host(renderer, nullptr, {});
        const platform::GraphicsSettings before = renderer.settings;
        std::string error;
        const bool ok = host.set(c.key, c.value, error);
        EXPECT_EQ(ok, c.error[0] == '\0');
        EXPECT_EQ(error, c.error);
        if (!ok) {
            // Nothing applied in part.
            EXPECT_TRUE(renderer.applied.empty());
            EXPECT_EQ(renderer.settings, before);
            EXPECT_EQ(renderer.governorResets, 0);
        }
        for (const Readback& r : c.reads) {
            SCOPED_TRACE(r.key);
            EXPECT_EQ(read(host, r.key), r.value);
        }
    }
}

TEST(RendererGraphicsHost, SetChecksConvertsAndApplies) {
    const std::vector<SetCase> cases = {
        {"resolution_scale picks custom and taa",
         "resolution_scale",
         0.1,
         "",
         {{"resolution", text("custom")}, {"upscaler", text("taa")}, {"resolution_scale", 0.25}}},
        {"resolution_scale is 1 while the upscaler is off",
         "resolution",
         text("performance"),
         "",
         {{"resolution", text("performance")}, {"resolution_scale", 1.0}}},
        {"resolution ignores case",
         "resolution",
         text("Ultra_Performance"),
         "",
         {{"resolution", text("ultra_performance")}}},
        {"resolution_scale as a text", "resolution_scale", text("0.5"), "debe ser un numero", {}},
        {"resolution_scale not finite", "resolution_scale", NAN, "debe ser un numero", {}},
        {"shadow_resolution 300 becomes 512",
         "shadow_resolution",
         300.0,
         "",
         {{"shadow_resolution", 512.0}, {"shadow_quality", text("custom")}}},
        {"shadow_resolution 0.5 is automatic",
         "shadow_resolution",
         0.5,
         "",
         {{"shadow_resolution", 0.0}, {"shadow_quality", text("auto")}}},
        {"shadow_resolution capped",
         "shadow_resolution",
         9000.0,
         "",
         {{"shadow_resolution", 8192.0}}},
        {"shadow_resolution 3000 is custom",
         "shadow_resolution",
         3000.0,
         "",
         {{"shadow_quality", text("custom")}}},
        {"shadow_resolution 6144 is ultra",
         "shadow_resolution",
         6144.0,
         "",
         {{"shadow_quality", text("ultra")}}},
        {"shadow_quality by alias",
         "shadow_quality",
         text("ALTA"),
         "",
         {{"shadow_resolution", 4096.0}, {"shadow_quality", text("high")}}},
        {"shadow_quality unknown",
         "shadow_quality",
         text("epic"),
         "'epic' no vale; usa: auto low medium high ultra",
         {}},
        {"shadow_distance 10 becomes 40", "shadow_distance", 10.0, "", {{"shadow_distance", 40.0}}},
        {"shadow_distance 0 stays automatic",
         "shadow_distance",
         0.0,
         "",
         {{"shadow_distance", 0.0}}},
        {"shadow_distance capped", "shadow_distance", 900.0, "", {{"shadow_distance", 500.0}}},
        {"shadow_height 10 becomes 64", "shadow_height", 10.0, "", {{"shadow_height", 64.0}}},
        {"texture_max_size 30 becomes 64",
         "texture_max_size",
         30.0,
         "",
         {{"texture_max_size", 64.0}, {"texture_quality", text("custom")}}},
        {"texture_max_size capped",
         "texture_max_size",
         20000.0,
         "",
         {{"texture_max_size", 16384.0}, {"texture_quality", text("max")}}},
        {"texture_quality by alias",
         "texture_quality",
         text("Maxima"),
         "",
         {{"texture_max_size", 16384.0}}},
        {"texture_quality unknown",
         "texture_quality",
         text("huge"),
         "'huge' no vale; usa: auto low medium high ultra max",
         {}},
        {"texture_filtering 12 becomes 8",
         "texture_filtering",
         12.0,
         "",
         {{"texture_filtering", text("8x")}}},
        {"texture_filtering 3 becomes 2",
         "texture_filtering",
         3.0,
         "",
         {{"texture_filtering", text("2x")}}},
        {"texture_filtering 1 is off",
         "texture_filtering",
         1.0,
         "",
         {{"texture_filtering", text("off")}}},
        {"texture_filtering 0.5 is auto",
         "texture_filtering",
         0.5,
         "",
         {{"texture_filtering", text("auto")}}},
        {"texture_filtering capped",
         "texture_filtering",
         99.0,
         "",
         {{"texture_filtering", text("16x")}}},
        {"texture_filtering 16X",
         "texture_filtering",
         text("16X"),
         "",
         {{"texture_filtering", text("16x")}}},
        {"texture_filtering alias no",
         "texture_filtering",
         text("no"),
         "",
         {{"texture_filtering", text("off")}}},
        {"texture_filtering bool", "texture_filtering", true, "debe ser un texto", {}},
        {"texture_filtering not finite", "texture_filtering", INFINITY, "debe ser un texto", {}},
        {"texture_filtering unknown",
         "texture_filtering",
         text("32x"),
         "'32x' no vale; usa: auto off 2x 4x 8x 16x",
         {}},
        {"texture_lod_bias clamped", "texture_lod_bias", -5.0, "", {{"texture_lod_bias", -1.0}}},
        {"fps_limit 7 becomes 15", "fps_limit", 7.0, "", {{"fps_limit", 15.0}}},
        {"fps_limit 0.4 is none", "fps_limit", 0.4, "", {{"fps_limit", 0.0}}},
        {"fps_limit capped", "fps_limit", 500.0, "", {{"fps_limit", 360.0}}},
        {"fps_limit rounded", "fps_limit", 59.6, "", {{"fps_limit", 60.0}}},
        {"fps_limit as a text", "fps_limit", text("60"), "debe ser un numero", {}},
        {"target_fps capped", "target_fps", 1000.0, "", {{"target_fps", 360.0}}},
        {"target_fps bool counts as 1", "target_fps", true, "", {{"target_fps", 15.0}}},
        {"target_fps infinite", "target_fps", -INFINITY, "debe ser un numero", {}},
        {"sharpness bool", "sharpness", true, "", {{"sharpness", 1.0}}},
        {"sharpness text", "sharpness", text("high"), "debe ser un numero", {}},
        {"vr_render_scale floored", "vr_render_scale", 0.1, "", {{"vr_render_scale", 0.5}}},
        {"vsync number", "vsync", 2.0, "", {{"vsync", true}}},
        {"vsync text", "vsync", text("yes"), "debe ser true o false", {}},
        {"adaptive off", "adaptive", false, "", {{"adaptive", false}}},
        {"lighting_quality lite",
         "lighting_quality",
         text("lite"),
         "",
         {{"lighting_quality", text("lite")}}},
        {"lighting_quality is case-sensitive",
         "lighting_quality",
         text("Lite"),
         "'Lite' no vale; usa: auto full lite",
         {}},
        {"lighting_quality number", "lighting_quality", 1.0, "debe ser un texto", {}},
        {"upscaler ignores case", "upscaler", text("FSR3"), "", {{"upscaler", text("fsr3")}}},
        {"upscaler unknown",
         "upscaler",
         text("xess"),
         "'xess' no vale; usa: off taa fsr1 fsr3 dlss",
         {}},
        {"occlusion culling", "occlusion_culling", false, "", {{"occlusion_culling", false}}},
        {"cascade debug", "cascade_debug", true, "", {{"cascade_debug", true}}},
        {"sky occlusion", "sky_occlusion", false, "", {{"sky_occlusion", false}}},
        {"ray tracing off on a device without it",
         "ray_tracing",
         false,
         "",
         {{"ray_tracing", false}}},
        {"ray tracing on a device without it",
         "ray_tracing",
         true,
         "esta GPU no admite trazado de rayos (mira ray_tracing_supported)",
         {}},
        {"read-only status", "gpu_ms", 3.0, "es de solo lectura", {}},
        {"read-only monitor", "monitor_width", 3.0, "es de solo lectura", {}},
        {"unknown key", "bloom", true, "no existe (mira Graphics.options())", {}},
        {"keys are case-sensitive", "VSYNC", true, "no existe (mira Graphics.options())", {}},
        {"window mode without a window", "window_mode", text("windowed"), kNoWindow, {}},
        {"window width without a window", "window_width", 800.0, kNoWindow, {}},
        {"window height without a window", "window_height", 600.0, kNoWindow, {}},
        {"window size without a window", "window_size", text("800x600"), kNoWindow, {}},
    };
    runCases(cases, false, false);
}

TEST(RendererGraphicsHost, SwitchesFollowTheDevice) {
    const std::vector<SetCase> cases = {
        {"ray tracing on", "ray_tracing", true, "", {{"ray_tracing", true}}},
        {"probe off in compatibility mode",
         "reflection_probe",
         true,
         "",
         {{"reflection_probe", false}}},
        {"sky occlusion off in compatibility mode",
         "sky_occlusion",
         true,
         "",
         {{"sky_occlusion", false}}},
        {"no FSR 3 in compatibility mode", "vsync", true, "", {{"fsr3_supported", false}}},
    };
    runCases(cases, true, true);
}

TEST(RendererGraphicsHost, CostlySwitchesResetTheGovernor) {
    FakeRenderer renderer;
    renderer.switchState.rayTracingTargetState = 1; // made for ray tracing
    RendererGraphicsHost host(renderer, nullptr, {});
    std::string error;
    ASSERT_TRUE(host.set("shadows", true, error)); // unchanged
    EXPECT_EQ(renderer.governorResets, 0);
    ASSERT_TRUE(host.set("shadows", false, error));
    ASSERT_TRUE(host.set("reflection_probe", false, error));
    ASSERT_TRUE(host.set("ray_tracing", false, error));
    EXPECT_EQ(renderer.governorResets, 3);
    EXPECT_TRUE(renderer.switchState.recreateRayTracingTargets);
    // Switches are not part of the record: nothing was applied.
    EXPECT_TRUE(renderer.applied.empty());
}

TEST(RendererGraphicsHost, RecordChangesApplyOnceAndMakeTheQualityCustom) {
    FakeRenderer renderer;
    RendererGraphicsHost host(renderer, nullptr, {});
    std::string error;
    ASSERT_TRUE(host.setQuality("ALTA", error)) << error;
    EXPECT_EQ(host.currentQuality(), "Alta");
    EXPECT_EQ(renderer.effectsQuality, std::vector<int>{2});
    ASSERT_TRUE(host.set("fps_limit", 30.0, error));
    EXPECT_EQ(host.currentQuality(), "Alta");
    ASSERT_TRUE(host.setQuality("high", error));
    renderer.applied.clear();
    ASSERT_TRUE(host.set("vsync", true, error));
    EXPECT_EQ(renderer.applied.size(), 1u);
    EXPECT_EQ(host.currentQuality(), "Personalizada");
    ASSERT_TRUE(host.setQuality("ultra", error));
    ASSERT_TRUE(host.set("shadows", false, error));
    EXPECT_EQ(host.currentQuality(), "Personalizada");
}

TEST(RendererGraphicsHost, UnknownQualityChangesNothing) {
    FakeRenderer renderer;
    RendererGraphicsHost host(renderer, nullptr, {});
    std::string error;
    ASSERT_TRUE(host.setQuality("Media", error));
    EXPECT_FALSE(host.setQuality("Personalizada", error));
    EXPECT_EQ(error, "'Personalizada' no es una calidad: Baja, Media, Alta o Ultra");
    EXPECT_EQ(host.currentQuality(), "Media");
    EXPECT_EQ(renderer.effectsQuality, std::vector<int>{1});
    EXPECT_EQ(host.qualityLevels(), (std::vector<std::string>{"Baja", "Media", "Alta", "Ultra"}));
}

TEST(RendererGraphicsHost, OptionsComeInTheirOrder) {
    FakeRenderer renderer;
    RendererGraphicsHost host(renderer, nullptr, {});
    std::vector<std::string> keys;
    for (const auto& option : host.settings()) {
        keys.push_back(option.key);
    }
    const std::vector<std::string> expected = {"upscaler",
                                               "upscaler_active",
                                               "fsr3_supported",
                                               "dlss_supported",
                                               "resolution",
                                               "resolution_scale",
                                               "sharpness",
                                               "vr_render_scale",
                                               "vsync",
                                               "adaptive",
                                               "target_fps",
                                               "fps_limit",
                                               "shadows",
                                               "shadow_resolution",
                                               "shadow_distance",
                                               "shadow_height",
                                               "shadow_quality",
                                               "texture_max_size",
                                               "texture_quality",
                                               "texture_filtering",
                                               "texture_filtering_active",
                                               "texture_filtering_max",
                                               "texture_lod_bias",
                                               "ray_tracing",
                                               "reflection_probe",
                                               "sky_occlusion",
                                               "occlusion_culling",
                                               "lighting_quality",
                                               "cascade_debug",
                                               "window_mode",
                                               "window_width",
                                               "window_height",
                                               "window_size",
                                               "monitor_width",
                                               "monitor_height",
                                               "windowed_max_width",
                                               "windowed_max_height",
                                               "window_framed",
                                               "render_width",
                                               "render_height",
                                               "screen_width",
                                               "screen_height",
                                               "gpu",
                                               "hardware_tier",
                                               "vram_mb",
                                               "ray_tracing_supported",
                                               "gpu_ms",
                                               "foliage_trees",
                                               "foliage_visible",
                                               "foliage_near",
                                               "foliage_triangles",
                                               "models_resident",
                                               "models_evicted"};
    EXPECT_EQ(keys, expected);

    renderer.statusValues.vramUsedBytes = 3u * 1048576u + 5;
    keys.clear();
    for (const auto& option : host.settings()) {
        keys.push_back(option.key);
    }
    ASSERT_EQ(keys.size(), expected.size() + 1);
    EXPECT_EQ(keys[45], "vram_used_mb");
    EXPECT_EQ(read(host, "vram_used_mb"), OptionValue(3.0));
}

TEST(RendererGraphicsHost, StatusValuesComeFromTheRenderer) {
    FakeRenderer renderer;
    renderer.tier = 1;
    renderer.statusValues.activeUpscaler = 1;
    renderer.statusValues.gpuName = "llvmpipe";
    renderer.statusValues.foliageDrawn = {10, 20, 30};
    renderer.statusValues.modelsUploaded = 12;
    renderer.statusValues.modelsEvicted = 5;
    renderer.statusValues.gpuMs = 7.5f;
    RendererGraphicsHost host(renderer, nullptr, {});
    EXPECT_EQ(read(host, "upscaler_active"), text("taa"));
    EXPECT_EQ(read(host, "gpu"), text("llvmpipe"));
    EXPECT_EQ(read(host, "hardware_tier"), text("Medio"));
    EXPECT_EQ(read(host, "foliage_visible"), OptionValue(60.0));
    EXPECT_EQ(read(host, "foliage_near"), OptionValue(10.0));
    EXPECT_EQ(read(host, "models_resident"), OptionValue(7.0));
    EXPECT_EQ(read(host, "gpu_ms"), OptionValue(7.5));
    EXPECT_EQ(read(host, "window_framed"), OptionValue(false));
    for (const auto& option : host.settings()) {
        if (option.key.rfind("window_", 0) == 0) {
            EXPECT_FALSE(option.writable) << option.key; // no window to change
        }
        EXPECT_FALSE(option.description.empty()) << option.key;
    }
}

TEST(RendererGraphicsHost, SaveNeedsAProcedure) {
    FakeRenderer renderer;
    std::string error;
    RendererGraphicsHost without(renderer, nullptr, {});
    EXPECT_FALSE(without.save(error));
    EXPECT_EQ(error, "este programa no guarda la configuracion");

    int calls = 0;
    RendererGraphicsHost failing(renderer, nullptr, [&calls](std::string& text) {
        ++calls;
        text = "no se pudo escribir x";
        return false;
    });
    error.clear();
    EXPECT_FALSE(failing.save(error));
    EXPECT_EQ(error, "no se pudo escribir x");
    EXPECT_EQ(calls, 1);
}

TEST(RendererGraphicsHost, WindowSizeTakesOnlyUsableSizes) {
    FakeRenderer renderer;
    RendererGraphicsHost host(renderer, nullptr, {});
    host.setWindowSize(3, 200, 100);
    EXPECT_EQ(host.windowMode(), 3);
    EXPECT_EQ(host.windowWidth(), 1600);
    EXPECT_EQ(host.windowHeight(), 900);
    host.setWindowSize(2, 1280, 720);
    EXPECT_EQ(host.windowWidth(), 1280);
    EXPECT_EQ(host.windowHeight(), 720);
}

// With a window (SDL's headless one, a 1024 × 768 display), the window options apply.
class HostWithWindow : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(window.create({"Host", 640, 480, true, false, false, false}, &error)) << error;
        host = std::make_unique<RendererGraphicsHost>(renderer, window.hwnd(),
                                                      RendererGraphicsHost::SaveProcedure{});
    }

    SDL_Rect nativeRect() const {
        SDL_Rect rect{};
        SDL_GetWindowPosition(window.hwnd(), &rect.x, &rect.y);
        SDL_GetWindowSize(window.hwnd(), &rect.w, &rect.h);
        return rect;
    }

    platform::Window window;
    FakeRenderer renderer;
    std::unique_ptr<RendererGraphicsHost> host;
    std::string error;
};

TEST_F(HostWithWindow, WindowOptionsChangeTheModeAndSize) {
    struct Case {
        const char* name;
        int startMode;
        const char* key;
        OptionValue value;
        const char* error;
        int mode, width, height;
    };
    const std::vector<Case> cases = {
        {"size text in capitals", 1, "window_size", text("1280X720"), "", 2, 1280, 720},
        {"size keeps borderless", 3, "window_size", text("800x600"), "", 3, 800, 600},
        {"size with blanks", 0, "window_size", text(" 1024 x 700"), "", 2, 1024, 700},
        {"size capped", 2, "window_size", text("20000x17000"), "", 2, 16384, 16384},
        {"size too small", 2, "window_size", text("300x200"),
         "debe ser un texto como \"1280x720\" (minimo 320x240)", 2, 1600, 900},
        {"size without x", 2, "window_size", text("1280*720"),
         "debe ser un texto como \"1280x720\" (minimo 320x240)", 2, 1600, 900},
        {"size as a number", 2, "window_size", 1280.0, "debe ser un texto como \"1280x720\"", 2,
         1600, 900},
        {"width clamped", 0, "window_width", 100.0, "", 2, 320, 900},
        {"height keeps borderless", 3, "window_height", 700.5, "", 3, 1600, 700},
        {"height as a text", 3, "window_height", text("700"), "debe ser un numero", 3, 1600, 900},
        {"mode by name", 0, "window_mode", text("Borderless"), "", 3, 1600, 900},
        {"mode unknown", 0, "window_mode", text("tiny"),
         "'tiny' no vale; usa: maximized fullscreen windowed borderless", 0, 1600, 900},
        {"mode as a number", 0, "window_mode", 2.0, "debe ser un texto", 0, 1600, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->setWindowSize(c.startMode, 1600, 900);
        error.clear();
        EXPECT_EQ(host->set(c.key, c.value, error), c.error[0] == '\0');
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(host->windowMode(), c.mode);
        EXPECT_EQ(host->windowWidth(), c.width);
        EXPECT_EQ(host->windowHeight(), c.height);
    }
    EXPECT_EQ(host->currentQuality(), "Personalizada");
    EXPECT_TRUE(renderer.applied.empty());
}

TEST_F(HostWithWindow, SuccessfulChangePlacesTheWindow) {
    host->setWindowSize(3, 1600, 900);
    ASSERT_TRUE(host->set("window_size", text("800x600"), error)) << error;
    const SDL_Rect rect = nativeRect();
    EXPECT_EQ(rect.x, 112);
    EXPECT_EQ(rect.y, 84);
    EXPECT_EQ(rect.w, 800);
    EXPECT_EQ(rect.h, 600);
}

TEST_F(HostWithWindow, MonitorValuesComeFromTheWindowsDisplay) {
    EXPECT_EQ(read(*host, "monitor_width"), OptionValue(1024.0));
    EXPECT_EQ(read(*host, "monitor_height"), OptionValue(768.0));
    // The headless driver has no frame to report, so a typical one is assumed.
    EXPECT_EQ(read(*host, "windowed_max_width"), OptionValue(1022.0));
    EXPECT_EQ(read(*host, "windowed_max_height"), OptionValue(737.0));
    EXPECT_EQ(read(*host, "window_framed"), OptionValue(true));
    for (const auto& option : host->settings()) {
        if (option.key == "window_size") {
            EXPECT_TRUE(option.writable);
            EXPECT_EQ(option.value, text("1600x900"));
        }
    }
}

} // namespace
} // namespace quorlan::editor
