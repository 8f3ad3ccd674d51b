// A device-less audio system over a temporary Assets folder and a world to fill, for the audio
// system's tests.
#pragma once

#include "audio/AudioComponents.h"
#include "audio/AudioSystem.h"
#include "audio/Decoder.h"
#include "core/CVarRegistry.h"
#include "ecs/World.h"
#include "tests/support/ScopedCVar.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace quorlan::audio::test {

// A mono clip at 48000 Hz: a constant level, or a 440 Hz sine when `sine` is set.
inline void writeClip(const std::filesystem::path& path, uint64_t frames, float level,
                      bool sine = false) {
    std::filesystem::create_directories(path.parent_path());
    std::vector<float> samples(frames);
    for (uint64_t i = 0; i < frames; ++i) {
        samples[i] =
            sine ? level * std::sin(6.2831853f * 440.0f * static_cast<float>(i) / 48000) : level;
    }
    ASSERT_EQ(writeSoundFile(path, SoundFileFormat::Wav, samples.data(), frames, 1, 48000),
              Result::Success);
}

using quorlan::test::ScopedCVar;

struct AudioWorld {
    quorlan::test::TempDir dir;
    std::filesystem::path assets = dir.path() / "Assets";
    std::unique_ptr<AudioSystem> system = AudioSystem::createOffline();
    ecs::World world;

    AudioWorld() {
        registerAudioComponents();
        std::filesystem::create_directories(assets);
        system->setAssetRoot(assets);
    }

    ecs::Entity source(const std::string& clip, const core::Vec3& position, bool play = true) {
        ecs::Entity e = world.createEntity(clip);
        e.setPosition(position);
        AudioSource& s = world.registry().emplace<AudioSource>(e.id);
        s.clip = clip;
        s.play_on_awake = play;
        return e;
    }
    AudioSource& settings(ecs::Entity e) { return world.registry().get<AudioSource>(e.id); }

    void update(float dt = 0.02f) { system->update(world, dt, {0, 0, 0}, {0, 0, -1}); }

    // Interleaved stereo frames.
    std::vector<float> mix(uint32_t frames) {
        std::vector<float> out(size_t{frames} * 2);
        system->readMix(out.data(), frames);
        return out;
    }
};

inline bool silent(const std::vector<float>& samples) {
    for (float x : samples) {
        if (x != 0.0f) {
            return false;
        }
    }
    return true;
}

inline double energy(const std::vector<float>& interleaved, uint32_t channel, uint32_t channels) {
    double sum = 0;
    for (size_t i = channel; i < interleaved.size(); i += channels) {
        sum += double{interleaved[i]} * interleaved[i];
    }
    return sum;
}

} // namespace quorlan::audio::test
