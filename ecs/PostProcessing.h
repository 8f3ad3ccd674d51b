// The built-in post-processing volume: a global volume, or a box or sphere that applies while the
// camera is inside it, with twelve sections of settings. A plain value whose member defaults are
// those of a new volume.
#pragma once

#include "core/Math.h"
#include "ecs/PropertyVisitor.h"

#include <array>
#include <cstdint>

namespace quorlan::ecs {

// Bits of PostProcessing::overrides: the sections that a volume changes.
inline constexpr std::uint32_t kOverrideExposure = 1u << 0;
inline constexpr std::uint32_t kOverrideTonemapping = 1u << 1;
inline constexpr std::uint32_t kOverrideBloom = 1u << 2;
inline constexpr std::uint32_t kOverrideColor = 1u << 3;
inline constexpr std::uint32_t kOverrideVignette = 1u << 4;
inline constexpr std::uint32_t kOverrideLens = 1u << 5;
inline constexpr std::uint32_t kOverrideLightShafts = 1u << 6;
inline constexpr std::uint32_t kOverrideAntialiasing = 1u << 7;
inline constexpr std::uint32_t kOverrideEffects = 1u << 8;
inline constexpr std::uint32_t kOverridePerformance = 1u << 9;
inline constexpr std::uint32_t kOverrideMotionBlur = 1u << 10;
inline constexpr std::uint32_t kOverrideDepthOfField = 1u << 11;

struct PostProcessing {
    // 0 "Global", 1 "Caja", 2 "Esfera".
    std::int32_t shape = 0;
    std::int32_t priority = 0;
    float weight = 1;
    core::Vec3 size{10, 10, 10};
    float radius = 5;
    float blend_distance = 2;

    bool auto_exposure = true;
    float exposure_compensation = 0;
    float manual_exposure = 1;
    float min_ev = -4;
    float max_ev = 2;
    float adaptation_speed_up = 3;
    float adaptation_speed_down = 1.2f;
    float night_vision = 1;

    // 0 "PBR Neutral", 1 "ACES", 2 "Ninguno", 3 "AgX", 4 "AgX Punchy".
    std::int32_t tonemapper = 0;

    bool bloom = true;
    float bloom_intensity = 0.06f;
    float bloom_threshold = 0;
    float bloom_scatter = 1;
    core::Vec3 bloom_tint{1, 1, 1};

    float temperature = 0;
    float tint = 0;
    float contrast = 1.08f;
    float saturation = 1.12f;
    float vibrance = 0.25f;
    core::Vec3 color_filter{1, 1, 1};
    core::Vec3 lift;
    core::Vec3 gamma{1, 1, 1};
    core::Vec3 gain{1, 1, 1};

    bool vignette = true;
    float vignette_intensity = 0.35f;
    float vignette_smoothness = 0.5f;
    core::Vec3 vignette_color;

    float chromatic_aberration = 0;
    float film_grain = 0;
    float lens_distortion = 0;
    float lens_flare = 0;

    bool motion_blur = false;
    float motion_blur_intensity = 0.5f;
    float motion_blur_max = 0.05f;

    bool depth_of_field = false;
    bool dof_auto_focus = false;
    float dof_focus_speed = 3;
    float dof_focus_distance = 10;
    float dof_aperture = 5.6f;
    // Millimetres.
    float dof_focal_length = 50;

    bool light_shafts = true;
    float light_shaft_intensity = 1;

    bool fxaa = true;
    float sharpen = 0;

    bool ambient_occlusion = true;
    bool global_illumination = true;
    bool reflections = true;
    bool contact_shadows = true;
    float contact_shadow_length = 0.5f;
    float contact_shadow_distance = 60;
    bool volumetric_light = true;
    // Per metre.
    float volumetric_density = 0.004f;
    float volumetric_anisotropy = 0.6f;
    float fog_density = 0.0018f;
    float fog_height_falloff = 0.08f;

    bool lods = true;
    // Pixels.
    float lod_pixel_error = 1;

    // The sections this volume changes (kOverride* bits); never a field itself, each bit is
    // visited as its section's "override_" switch.
    std::uint32_t overrides = 0;
    // Six settings that are not fields and that nothing reads yet; kept and copied with the
    // volume until the renderer's post-processing settings give them a meaning.
    std::array<std::int32_t, 6> reserved{32, 1, 64, 24, 128, 1};
};

// Asks visitsAllFields once, before the first section, and uses that answer throughout.
void describePostProcessing(PostProcessing& component, PropertyVisitor& visitor);

inline void describeComponent(PostProcessing& c, PropertyVisitor& v) {
    describePostProcessing(c, v);
}

} // namespace quorlan::ecs
