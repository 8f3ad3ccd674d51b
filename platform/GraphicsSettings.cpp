#include "platform/GraphicsSettings.h"

#include "core/Folders.h"
#include "core/TextFile.h"
#include "platform/GraphicsRenderer.h"
#include "platform/QualityTables.h"
#include "platform/detail/AsciiText.h"
#include "platform/detail/SettingsText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace quorlan::platform {
namespace {

using detail::leadingInteger;
using detail::leadingNumber;
using detail::toFloat;
using detail::wholePart;

std::optional<int> clampedWhole(double value, int lo, int hi) {
    std::optional<int> whole = wholePart(value);
    if (!whole) {
        return std::nullopt;
    }
    return std::clamp(*whole, lo, hi);
}

// Clamping in double first, so any finite value narrows safely.
std::optional<float> clampedFloat(double value, double lo, double hi) {
    return toFloat(std::clamp(value, lo, hi));
}

// 0 when not above 0, else within [lo, hi].
std::optional<float> rangeOrAuto(double value, double lo, double hi) {
    return value > 0.0 ? clampedFloat(value, lo, hi) : std::optional<float>(0.0f);
}

template <class T> void setIf(T& field, const std::optional<T>& value) {
    if (value) {
        field = *value;
    }
}

void setSwitchResetting(GraphicsRenderer& renderer, bool RendererSwitches::*field, bool on) {
    bool& current = renderer.switches().*field;
    if (current != on) {
        renderer.resetGovernor();
    }
    current = on;
}

// The key as written: 0 auto, 1 full, 2 lite.
int lightingQualityKey(std::int32_t quality) {
    return quality == 0 ? 1 : quality == 1 ? 2 : 0;
}

// Applies one pair of the renderer part; other keys change nothing.
void applyPair(GraphicsRenderer& renderer, GraphicsSettings& record, std::string_view key,
               double value, bool ignoreAdaptiveOff) {
    RendererSwitches& switches = renderer.switches();
    const bool on = value != 0.0;
    if (key == "upscaler") {
        setIf(record.upscaler, clampedWhole(value, 0, 4));
    } else if (key == "quality") {
        setIf(record.resolution, clampedWhole(value, 0, 5));
    } else if (key == "custom_scale") {
        setIf(record.customScale, clampedFloat(value, 0.25, 1.0));
    } else if (key == "sharpness") {
        setIf(record.sharpness, clampedFloat(value, 0.0, 1.0));
    } else if (key == "vsync") {
        record.vsync = on;
    } else if (key == "adaptive") {
        if (on || !ignoreAdaptiveOff) {
            record.adaptive = on;
        }
    } else if (key == "target_fps") {
        setIf(record.targetFps, clampedFloat(value, 15.0, 360.0));
    } else if (key == "shadow_resolution") {
        setIf(record.shadowResolution, clampedWhole(value, 0, 8192));
    } else if (key == "shadow_distance") {
        setIf(record.shadowDistance, rangeOrAuto(value, 40.0, 500.0));
    } else if (key == "shadow_height") {
        setIf(record.shadowHeight, rangeOrAuto(value, 64.0, 512.0));
    } else if (key == "texture_max_size") {
        setIf(record.textureMaxSize, clampedWhole(value, 0, 16384));
    } else if (key == "texture_filtering") {
        setIf(record.textureFiltering, clampedWhole(value, 0, 16));
    } else if (key == "texture_lod_bias") {
        setIf(record.textureLodBias, clampedFloat(value, -1.0, 2.0));
    } else if (key == "vr_render_scale") {
        setIf(record.vrRenderScale, clampedFloat(value, 0.5, 1.0));
    } else if (key == "shadows") {
        setSwitchResetting(renderer, &RendererSwitches::shadows, on);
    } else if (key == "ray_tracing") {
        if (renderer.rayTracingSupported()) {
            setRayTracing(renderer, on);
        }
    } else if (key == "reflection_probe") {
        setSwitchResetting(renderer, &RendererSwitches::reflectionProbe,
                           on && !renderer.compatibilityMode());
    } else if (key == "sky_occlusion") {
        switches.skyOcclusion = on && !renderer.compatibilityMode();
    } else if (key == "occlusion_culling") {
        switches.occlusionCulling = on;
    } else if (key == "lighting_quality") {
        if (std::optional<int> whole = wholePart(value)) {
            switches.lightingQuality = *whole == 1 ? 0 : *whole == 2 ? 1 : -1;
        }
    }
}

std::string rendererPartText(const GraphicsRenderer& renderer) {
    const GraphicsSettings& s = renderer.graphicsSettings();
    const RendererSwitches& sw = renderer.switches();
    detail::SettingsWriter out;
    out.putInt("version", 2);
    out.putInt("upscaler", s.upscaler);
    out.putInt("quality", s.resolution);
    out.putFloat("custom_scale", s.customScale);
    out.putFloat("sharpness", s.sharpness);
    out.putFlag("vsync", s.vsync);
    out.putFlag("adaptive", s.adaptive);
    out.putFloat("target_fps", s.targetFps);
    out.putInt("shadow_resolution", s.shadowResolution);
    out.putFloat("shadow_distance", s.shadowDistance);
    out.putFloat("shadow_height", s.shadowHeight);
    out.putInt("texture_max_size", s.textureMaxSize);
    out.putInt("texture_filtering", s.textureFiltering);
    out.putFloat("texture_lod_bias", s.textureLodBias);
    out.putFloat("vr_render_scale", s.vrRenderScale);
    out.putFlag("shadows", sw.shadows);
    out.putFlag("ray_tracing", sw.rayTracing);
    out.putFlag("reflection_probe", sw.reflectionProbe);
    out.putFlag("sky_occlusion", sw.skyOcclusion);
    out.putFlag("occlusion_culling", sw.occlusionCulling);
    out.putInt("lighting_quality", lightingQualityKey(sw.lightingQuality));
    return std::move(out.text);
}

} // namespace

int parseWindowMode(std::string_view text) {
    constexpr std::array<std::string_view, 4> kNames{"maximized", "fullscreen", "windowed",
                                                     "borderless"};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (detail::equalsIgnoringCase(text, kNames[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

float GraphicsSettings::resolutionScale() const {
    if (upscaler == 0) {
        return 1.0f;
    }
    switch (resolution) {
    case 1:
        return 0.6666667f;
    case 2:
        return 0.58823526f;
    case 3:
        return 0.5f;
    case 4:
        return 0.33333334f;
    case 5:
        return std::clamp(customScale, 0.25f, 1.0f);
    default:
        return 1.0f;
    }
}

int GraphicsSettings::apply(GraphicsRenderer& renderer, const std::filesystem::path& path,
                            bool userFile) {
    const std::optional<std::string> text = core::readWholeFile(path);
    if (!text) {
        return 0;
    }
    const std::vector<detail::SettingsLine> lines = detail::settingsLines(*text);
    int version = 1;
    for (const detail::SettingsLine& line : lines) {
        if (line.key != "version") {
            continue;
        }
        if (std::optional<double> value = leadingNumber(line.value)) {
            if (std::optional<int> whole = wholePart(*value)) {
                version = std::max(1, *whole);
            }
        }
    }
    // An old user file's "adaptive=0" came from a default that no longer holds.
    const bool ignoreAdaptiveOff = userFile && version < 2;
    GraphicsSettings record = renderer.graphicsSettings();
    for (const detail::SettingsLine& line : lines) {
        if (std::optional<double> value = leadingNumber(line.value)) {
            applyPair(renderer, record, line.key, *value, ignoreAdaptiveOff);
        }
    }
    renderer.applyGraphicsSettings(record);
    return version;
}

bool GraphicsSettings::write(const std::filesystem::path& path, const GraphicsRenderer& renderer) {
    return core::writeFileAtomically(path, rendererPartText(renderer));
}

bool GraphicsSettings::readWindowKeys(const std::filesystem::path& path, int& mode, int& width,
                                      int& height) {
    const std::optional<std::string> text = core::readWholeFile(path);
    if (!text) {
        return false;
    }
    bool found = false;
    for (const detail::SettingsLine& line : detail::settingsLines(*text)) {
        const std::optional<int> value = leadingInteger(line.value);
        if (!value) {
            continue;
        }
        if (line.key == "window_mode") {
            mode = std::clamp(*value, 0, 3);
            found = true;
        } else if (line.key == "window_width" && *value >= 320) {
            width = std::min(*value, 16384);
        } else if (line.key == "window_height" && *value >= 240) {
            height = std::min(*value, 16384);
        }
    }
    return found;
}

int GraphicsSettings::readFpsLimit(const std::filesystem::path& path) {
    const std::optional<std::string> text = core::readWholeFile(path);
    if (!text) {
        return 0;
    }
    int limit = 0;
    for (const detail::SettingsLine& line : detail::settingsLines(*text)) {
        if (line.key != "fps_limit") {
            continue;
        }
        limit = 0;
        const std::optional<double> value = leadingNumber(line.value);
        if (value && *value >= 1.0) {
            limit = clampFpsLimit(*value);
        }
    }
    return limit;
}

int GraphicsSettings::clampFpsLimit(double value) {
    if (!std::isfinite(value) || value < 1.0) {
        return 0;
    }
    return static_cast<int>(std::round(std::clamp(value, 15.0, 360.0)));
}

GraphicsSettings GraphicsSettings::adaptToPc(const GraphicsSettings& settings, int tier,
                                             float refreshHz, bool locked) {
    GraphicsSettings adapted = settings;
    if (locked) {
        return adapted;
    }
    adapted.adaptive = true;
    float refresh = std::isfinite(refreshHz) && refreshHz > 1.0f ? refreshHz : 60.0f;
    refresh = std::clamp(refresh, 30.0f, 144.0f);
    const float target = std::isfinite(adapted.targetFps) ? adapted.targetFps : 60.0f;
    adapted.targetFps = refresh < target ? refresh : std::max(30.0f, target);
    auto capAt = [](std::int32_t& value, int cap) {
        if (value > 0 && value > cap) {
            value = cap;
        }
    };
    capAt(adapted.shadowResolution, gfx::shadowMapSizeForLevel(tier));
    capAt(adapted.textureMaxSize, gfx::QualityTables::maxTextureSize(tier));
    capAt(adapted.textureFiltering, gfx::QualityTables::anisotropyForLevel(tier));
    if ((tier == 0 || tier == 1) && adapted.textureLodBias < 0.0f) {
        adapted.textureLodBias = 0;
    }
    return adapted;
}

void GraphicsSettings::applyPreset(GraphicsRenderer& renderer, int index) {
    const int preset = std::clamp(index, 0, 3);
    constexpr std::int32_t kResolution[4] = {3, 2, 1, 0};
    constexpr float kSharpness[4] = {0.45f, 0.45f, 0.25f, 0.25f};
    GraphicsSettings record = renderer.graphicsSettings();
    if (record.upscaler == 0) {
        record.upscaler = 1;
    }
    record.resolution = kResolution[preset];
    record.sharpness = kSharpness[preset];
    setSwitchResetting(renderer, &RendererSwitches::shadows, true);
    setSwitchResetting(renderer, &RendererSwitches::reflectionProbe,
                       preset > 0 && !renderer.compatibilityMode());
    renderer.switches().occlusionCulling = true;
    if (renderer.rayTracingSupported()) {
        setRayTracing(renderer, preset == 3);
    }
    renderer.applyGraphicsSettings(record);
    renderer.setEffectsPresetQuality(preset);
}

bool writeUserGraphicsFile(const std::filesystem::path& path, const GraphicsRenderer& renderer,
                           const WindowKeys& window) {
    detail::SettingsWriter out{rendererPartText(renderer)};
    out.putInt("window_mode", window.mode);
    out.putInt("window_width", window.width);
    out.putInt("window_height", window.height);
    out.putInt("fps_limit", window.fpsLimit);
    return core::writeFileAtomically(path, out.text);
}

void setRayTracing(GraphicsRenderer& renderer, bool on) {
    RendererSwitches& switches = renderer.switches();
    if (switches.rayTracing != on) {
        renderer.resetGovernor();
    }
    switches.rayTracing = on;
    if (!renderer.rayTracingSupported()) {
        return;
    }
    const std::uint8_t wanted = static_cast<std::uint8_t>((switches.pathTracing ? 2 : 0) |
                                                          (on || switches.pathTracing ? 1 : 0));
    if (wanted != switches.rayTracingTargetState) {
        switches.recreateRayTracingTargets = true;
    }
}

std::filesystem::path graphicsSettingsFile(std::string_view gameName) {
    return core::engineDataDir("Saves") / (std::string(gameName) + ".graphics.ini");
}

} // namespace quorlan::platform
