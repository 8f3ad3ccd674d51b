// The environment component: a scene's weather, time of day, date, seasons, wind, precipitation,
// lightning and weather sound, followed by the run-time weather state that the frame step
// advances. A plain value with no dependency on the entity world, so the world can register it
// among its built-in types.
#pragma once

#include "core/Math.h"

#include <cstdint>
#include <vector>

namespace quorlan::ecs {
class PropertyVisitor;
}

namespace quorlan::environment {

// The parameters of one weather; the state blends two of them.
struct WeatherParams {
    float cloudCoverage = 0.15f;
    float cloudDensity = 0.9f;
    float cloudType = 0.4f;
    float fogDensity = 0;
    float haze = 0;
    float windSpeed = 2.5f;
    float gustiness = 0.3f;
    float rain = 0;
    float snow = 0;
    float sand = 0;
    float wetness = 0;
    float puddles = 0;
    float lightningPerMinute = 0;
    float sunIntensity = 1;
    float ambientIntensity = 1;
    float temperatureOffset = 0;
    core::Vec3 tint{1, 1, 1};
};

struct ThunderEvent {
    // Value of the state's clock at which the thunder is heard.
    double time = 0;
    float intensity = 0;
    float distance = 0;
};

struct BoltVertex {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;
};

// Never serialised: a scene read from a file starts with a fresh state.
struct WeatherState {
    bool initialized = false;
    std::int32_t targetWeather = 0;
    std::int32_t previousWeather = 0;
    WeatherParams fromParams;
    WeatherParams params;
    float progress = 1;
    float duration = 0;
    float randomTimer = 0;
    double clock = 0;
    float wetness = 0;
    float puddles = 0;
    float snowCover = 0;
    float meltWater = 0;
    float temperature = 15;
    float windSpeed = 0;
    float windDirection = 30;
    core::Vec3 wind;
    float lightningTimer = 5;
    float flash = 0;
    float sinceStrike = 10;
    float flashIntensity = 0;
    core::Vec3 strikePosition;
    std::vector<BoltVertex> boltVertices;
    // At most 8.
    std::vector<ThunderEvent> thunderEvents;
    std::uint32_t rngState = 0x9E3779B9u;
    bool lightningRequested = false;
    // Not positive: random.
    float requestedDistance = -1;
    core::Vec3 sunDirection{0, 1, 0};
    core::Vec3 moonDirection{0, -1, 0};
    std::int32_t season = 1;
    float autumnTint = 0;
    float cloudBaseHeight = 1500;
};

struct Environment {
    // Weather index; changing it starts a transition.
    std::int32_t weather = 0;
    float transition_time = 8;
    bool random_weather = false;
    float min_duration = 120;
    float max_duration = 360;
    float random_transition = 40;
    bool control_time = true;
    // Hours, 0..24.
    float time_of_day = 10;
    bool time_progress = false;
    // Real minutes per game day.
    float day_length = 24;
    std::int32_t day = 21;
    std::int32_t month = 6;
    float latitude = 40;
    bool season_from_date = true;
    std::int32_t season = 1;
    bool vegetation_tint = true;
    // Degrees; 0 blows toward +X.
    float wind_direction = 30;
    float wind_strength = 1;
    bool wind_wander = true;
    float precipitation_density = 1;
    bool splashes = true;
    bool snow_accumulation = true;
    float accumulation_speed = 1;
    float melt_speed = 1;
    bool lightning = true;
    float lightning_frequency = 1;
    float lightning_brightness = 1;
    bool lightning_bolts = true;
    float fog_strength = 1;
    bool ambient_audio = true;
    float audio_volume = 1;
    float thunder_volume = 1;
    WeatherState state;
};

void describeEnvironment(Environment& component, ecs::PropertyVisitor& visitor);
inline void describeComponent(Environment& c, ecs::PropertyVisitor& v) {
    describeEnvironment(c, v);
}

} // namespace quorlan::environment
