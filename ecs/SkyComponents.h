// Built-in components of a scene's sky and surface weather. Plain values whose member defaults
// are those of a new component.
#pragma once

#include "core/Math.h"
#include "ecs/PropertyVisitor.h"

#include <cstdint>
#include <vector>

namespace quorlan::ecs {

// A colour stop of the sky gradient.
struct SkyGradientStop {
    // Degrees above the horizon.
    float elevation = 0;
    core::Vec3 color{1, 1, 1};
};

struct Sky {
    AssetRef environment;
    bool use_hdr = true;
    bool clouds = true;
    float cloud_coverage = 0.45f;
    float cloud_density = 1;
    float cloud_type = 0.45f;
    float cloud_height = 1500;
    float cloud_thickness = 2800;
    // Metres per second.
    float wind_speed = 10;
    float wind_direction = 30;
    bool cloud_shadows = true;
    float cloud_shadow_strength = 0.85f;
    // Hours.
    float time_of_day = 10;
    bool day_cycle = false;
    // 0 "Fisico", 1 "Degradado", 2 "Degradado por paradas".
    std::int32_t color_mode = 0;
    core::Vec3 zenith_color{0.24f, 0.47f, 0.85f};
    core::Vec3 horizon_color{0.75f, 0.85f, 0.95f};
    core::Vec3 ground_color{0.38f, 0.36f, 0.33f};
    float gradient_curve = 3;
    std::vector<SkyGradientStop> gradient{{-90, {0.3f, 0.28f, 0.26f}},
                                          {-3, {0.55f, 0.55f, 0.55f}},
                                          {0, {0.85f, 0.88f, 0.92f}},
                                          {15, {0.5f, 0.68f, 0.92f}},
                                          {90, {0.2f, 0.4f, 0.8f}}};
    float sky_intensity = 1;
    float color_blend = 1;
    float sun_halo = 1;
    core::Vec3 sun_tint{1, 1, 1};
    bool time_colors = false;
    core::Vec3 sunset_zenith_color{0.2f, 0.24f, 0.48f};
    core::Vec3 sunset_horizon_color{1, 0.55f, 0.3f};
    core::Vec3 sunset_ground_color{0.26f, 0.19f, 0.16f};
    core::Vec3 night_zenith_color{0.01f, 0.015f, 0.04f};
    core::Vec3 night_horizon_color{0.04f, 0.05f, 0.09f};
    core::Vec3 night_ground_color{0.02f, 0.02f, 0.025f};
};

struct Weather {
    bool rain = true;
    float wetness = 0.5f;
    float puddles = 0.5f;
    bool flood = false;
    // x and z of the flooded zone's centre, and its radii along x and z.
    core::Vec2 flood_center;
    core::Vec2 flood_radii{3, 2};
};

void describeSky(Sky& component, PropertyVisitor& visitor);
void describeWeather(Weather& component, PropertyVisitor& visitor);

inline void describeComponent(Sky& c, PropertyVisitor& v) {
    describeSky(c, v);
}
inline void describeComponent(Weather& c, PropertyVisitor& v) {
    describeWeather(c, v);
}

} // namespace quorlan::ecs
