// The components through which a scene carries sound: a source that plays a clip, the listener
// that hears (with its settings for walls and a global low-pass) and spherical reverb zones. The
// audio system reads them afresh every frame; files, scripts and tools reach them through the
// component registry.
#pragma once

#include <cstdint>
#include <string>

namespace quorlan::ecs {
class PropertyVisitor;
}

namespace quorlan::audio {

struct AudioSource {
    // Path inside the project's Assets.
    std::string clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool play_on_awake = true;
    bool mute = false;
    bool spatial = true;
    float pan = 0;
    float min_distance = 1;
    float max_distance = 50;
    // 0 logarithmic (inverse distance), 1 linear.
    std::int32_t rolloff = 0;
    float doppler = 1;
    bool occlusion = true;
    bool low_pass = false;
    float low_pass_cutoff = 5000;
    bool high_pass = false;
    float high_pass_cutoff = 300;
    bool echo = false;
    float echo_delay = 0.35f;
    float echo_decay = 0.45f;
    float echo_wet = 0.5f;
    float reverb_send = 1;
};

struct AudioListener {
    float volume = 1;
    bool occlusion = true;
    float occlusion_cutoff = 900;
    float occlusion_volume = 0.45f;
    std::int32_t occlusion_max_walls = 3;
    float occlusion_speed = 8;
    bool low_pass = false;
    float low_pass_cutoff = 800;
};

struct AudioReverbZone {
    float min_distance = 5;
    float max_distance = 12;
    // 0 takes room_size and damping from the zone; 1..7 from the preset table.
    std::int32_t preset = 1;
    float room_size = 0.6f;
    float damping = 0.5f;
    float level = 0.5f;
};

void describeAudioSource(AudioSource& component, ecs::PropertyVisitor& visitor);
void describeAudioListener(AudioListener& component, ecs::PropertyVisitor& visitor);
void describeAudioReverbZone(AudioReverbZone& component, ecs::PropertyVisitor& visitor);

inline void describeComponent(AudioSource& c, ecs::PropertyVisitor& v) {
    describeAudioSource(c, v);
}
inline void describeComponent(AudioListener& c, ecs::PropertyVisitor& v) {
    describeAudioListener(c, v);
}
inline void describeComponent(AudioReverbZone& c, ecs::PropertyVisitor& v) {
    describeAudioReverbZone(c, v);
}

// Registers the three types in category "Audio"; a name already known is left as it is, and the
// listener goes with the source.
void registerAudioComponents();

} // namespace quorlan::audio
