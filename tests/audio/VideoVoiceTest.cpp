#include "audio/AudioStream.h"
#include "audio/AudioSystem.h"
#include "tests/audio/AudioTestWorld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace quorlan::audio {
namespace {

using test::AudioWorld;
using test::energy;

int64_t frozenClock() {
    return 0;
}

std::shared_ptr<AudioStream> stereoStream() {
    return std::make_shared<AudioStream>(48000, 2, 1.0, &frozenClock);
}

// A 440 Hz sine on the left channel, silence on the right.
void writeLeftSine(AudioStream& stream, uint64_t frames, float level) {
    std::vector<float> samples(frames * 2, 0.0f);
    for (uint64_t i = 0; i < frames; ++i) {
        samples[i * 2] = level * std::sin(6.2831853f * 440.0f * static_cast<float>(i) / 48000);
    }
    ASSERT_EQ(stream.write(samples.data(), frames), frames);
}

TEST(VideoVoice, ASpatialRouteMixesTheStreamDownToMono) {
    AudioWorld w;
    ecs::Entity screen = w.world.createEntity("screen");
    screen.setPosition({0, 0, -0.5f}); // straight ahead, inside the inner distance
    std::shared_ptr<AudioStream> stream = stereoStream();
    VideoVoiceSettings settings;
    settings.entity = screen;
    settings.spatial = true;
    settings.primary = true;
    const int32_t id = w.system->addVideoVoice(stream, settings);
    ASSERT_GT(id, 0);
    EXPECT_EQ(w.system->videoVoiceInfo(id).sourceChannels, 1u);
    EXPECT_TRUE(w.system->videoVoiceInfo(id).playing);
    writeLeftSine(*stream, 4800, 0.5f);
    w.update();
    const std::vector<float> out = w.mix(4800);
    // The mean of left and right, heard from straight ahead: both sides alike.
    double peak = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
        EXPECT_NEAR(out[i], out[i + 1], 1e-5);
        peak = std::max(peak, std::abs(double{out[i]}));
    }
    EXPECT_GT(peak, 0.1);
    EXPECT_LT(peak, 0.26);

    // Switched to 2D, the route keeps playing with the stream's own channels.
    settings.spatial = false;
    w.system->updateVideoVoice(id, settings);
    EXPECT_EQ(w.system->videoVoiceInfo(id).sourceChannels, 2u);
    EXPECT_TRUE(w.system->videoVoiceInfo(id).playing);
    writeLeftSine(*stream, 4800, 0.5f);
    const std::vector<float> flat = w.mix(4800);
    EXPECT_GT(energy(flat, 0, 2), 100.0);
    EXPECT_LT(energy(flat, 1, 2), 1e-6);
}

TEST(VideoVoice, ARouteRecreatedDuringAPauseStaysSilentUntilItEnds) {
    AudioWorld w;
    std::shared_ptr<AudioStream> stream = stereoStream();
    VideoVoiceSettings settings;
    settings.spatial = true;
    const int32_t id = w.system->addVideoVoice(stream, settings);
    w.system->setPaused(true);
    settings.spatial = false;
    w.system->updateVideoVoice(id, settings);
    EXPECT_FALSE(w.system->videoVoiceInfo(id).playing);
    EXPECT_TRUE(w.system->videoVoiceInfo(id).silenced);
    const int32_t during = w.system->addVideoVoice(stream, settings);
    EXPECT_FALSE(w.system->videoVoiceInfo(during).playing);
    w.system->setPaused(false);
    EXPECT_TRUE(w.system->videoVoiceInfo(id).playing);
    EXPECT_TRUE(w.system->videoVoiceInfo(during).playing);
}

TEST(VideoVoice, EightRoutesPerStreamAndIdsThatKeepGrowing) {
    AudioWorld w;
    std::shared_ptr<AudioStream> stream = stereoStream();
    std::vector<int32_t> ids;
    for (int i = 0; i < 8; ++i) {
        ids.push_back(w.system->addVideoVoice(stream, {}));
        EXPECT_EQ(ids.back(), i + 1);
    }
    EXPECT_EQ(w.system->addVideoVoice(stream, {}), -1);
    EXPECT_EQ(stream.use_count(), 9); // the refused route gave its share back
    EXPECT_EQ(w.system->addVideoVoice(nullptr, {}), -1);
    EXPECT_TRUE(w.system->removeVideoVoice(ids[0]));
    EXPECT_FALSE(w.system->removeVideoVoice(ids[0]));
    EXPECT_EQ(w.system->addVideoVoice(stream, {}), 9);
    w.system->updateVideoVoice(1234, {}); // no such route: nothing happens
    w.system->stopAll();
    EXPECT_EQ(stream.use_count(), 1);
    EXPECT_EQ(stream->openReader(false), 0); // every slot came back
}

TEST(VideoVoice, ARouteThroughAnAudioSourceTakesItsSettingsAndSilencesItsClip) {
    AudioWorld w;
    test::writeClip(w.assets / "a.wav", 48000, 0.1f);
    ecs::Entity speaker = w.source("a.wav", {0, 0, -2});
    AudioSource& source = w.settings(speaker);
    source.volume = 0.5f;
    source.spatial = false;
    source.high_pass = true;
    w.system->start(w.world);
    w.update();
    EXPECT_FLOAT_EQ(w.system->voiceInfo(speaker).volume, 0.5f);

    VideoVoiceSettings settings;
    settings.entity = speaker;
    settings.useAudioSource = true;
    settings.spatial = true; // the source's flag wins
    settings.volume = 0.8f;
    settings.pitch = 1.5f;
    const int32_t id = w.system->addVideoVoice(stereoStream(), settings);
    ASSERT_GT(id, 0);
    w.update();
    const VoiceInfo video = w.system->videoVoiceInfo(id);
    EXPECT_FALSE(video.spatial);
    EXPECT_FLOAT_EQ(video.volume, 0.4f);
    EXPECT_FLOAT_EQ(video.pitch, 1.5f);
    EXPECT_FLOAT_EQ(video.highPassCutoff, 300);
    EXPECT_FLOAT_EQ(w.system->voiceInfo(speaker).volume, 0.0f);
    EXPECT_FLOAT_EQ(w.system->voiceInfo(speaker).audibility, 0.0f);

    EXPECT_TRUE(w.system->removeVideoVoice(id));
    w.update();
    EXPECT_FLOAT_EQ(w.system->voiceInfo(speaker).volume, 0.5f);
}

TEST(VideoVoice, NoDeviceMeansNoLatency) {
    AudioWorld w;
    EXPECT_EQ(w.system->outputLatency(), 0.0);
}

// The main thread changes voices, pauses and routes while another thread mixes; run under the
// thread sanitizer to check that they share only what is meant to be shared.
TEST(AudioSystemThreads, MixingRunsAlongsideTheFrameUpdate) {
    AudioWorld w;
    test::writeClip(w.assets / "a.wav", 4800, 0.1f, true);
    ecs::Entity listener = w.world.createEntity("listener");
    w.world.registry().emplace<AudioListener>(listener.id);
    ecs::Entity zone = w.world.createEntity("zone");
    w.world.registry().emplace<AudioReverbZone>(zone.id);
    std::vector<ecs::Entity> sources;
    for (int i = 0; i < 6; ++i) {
        sources.push_back(w.source("a.wav", {float(i), 0, -3}));
        w.settings(sources.back()).loop = i % 2 == 0;
        w.settings(sources.back()).echo = i % 3 == 0;
    }
    w.system->setOcclusionQuery(
        [](const core::Vec3&, const core::Vec3&, ecs::Entity, ecs::Entity) { return 1.0f; });
    std::shared_ptr<AudioStream> stream = stereoStream();
    w.system->start(w.world);

    std::atomic<bool> done{false};
    std::thread mixer([&] {
        std::vector<float> block(512 * 2);
        while (!done.load(std::memory_order_acquire)) {
            w.system->readMix(block.data(), 512);
        }
    });
    std::vector<float> video(256 * 2, 0.25f);
    test::ScopedCVar limit("audio.MaxVoices", "3");
    ::testing::internal::CaptureStderr(); // the missing clip's lines
    for (int frame = 0; frame < 300; ++frame) {
        ecs::Entity s = sources[frame % sources.size()];
        switch (frame % 10) {
        case 0:
            w.system->play(s);
            break;
        case 1:
            w.system->stop(s);
            break;
        case 2:
            w.system->pauseVoice(s);
            break;
        case 3:
            w.system->setPaused(frame % 20 == 3);
            break;
        case 4:
            w.system->playOneShot("a.wav", {1, 0, 0}, 1, true);
            break;
        case 5: {
            VideoVoiceSettings settings;
            settings.spatial = frame % 20 == 5;
            const int32_t id = w.system->addVideoVoice(stream, settings);
            settings.spatial = !settings.spatial;
            w.system->updateVideoVoice(id, settings);
            if (frame % 30 == 5) {
                w.system->removeVideoVoice(id);
            }
            break;
        }
        case 6:
            w.settings(s).clip = frame % 20 == 6 ? "a.wav" : "missing.wav";
            break;
        case 7:
            w.system->shiftOrigin({0.5f, 0, 0});
            break;
        case 8:
            w.system->setPaused(false);
            break;
        default:
            break;
        }
        if (frame == 150) {
            w.system->stopAll();
            w.system->start(w.world);
        }
        stream->write(video.data(), 256);
        w.update(0.016f);
    }
    ::testing::internal::GetCapturedStderr();
    done.store(true, std::memory_order_release);
    mixer.join();
    w.system->stopAll();
    SUCCEED();
}

} // namespace
} // namespace quorlan::audio
