#include "audio/AudioSystem.h"
#include "audio/AudioStream.h"

#include "audio/detail/AudioSystemImpl.h"
#include "tests/audio/AudioTestWorld.h"
#include "world/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quorlan::audio {
namespace {

using test::AudioWorld;
using test::energy;
using test::ScopedCVar;
using test::silent;
using test::writeClip;

TEST(AudioSystem, SupportedFileExtensions) {
    struct Case {
        const char* path;
        bool supported;
    };
    const Case cases[] = {{"a.wav", true},         {"Music/B.WAV", true}, {"c.Mp3", true},
                          {"d.ogg", true},         {"e.flac", true},      {"f.aiff", false},
                          {"no_extension", false}, {"", false},           {"g.wav.txt", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(isSupportedAudioFile(c.path), c.supported) << c.path;
    }
}

TEST(AudioSystem, ClipsUpTo2MiBAreDecodedLargerOnesStreamed) {
    struct Case {
        const char* name;
        bool sizeKnown;
        uint64_t size;
        bool spatial;
        uint32_t flags;
    };
    const Case cases[] = {
        {"exactly 2 MiB", true, 2097152, true, 0},
        {"one byte more", true, 2097153, true, kSoundStream},
        {"size unknown", false, 1ull << 40, true, 0},
        {"2D and large", true, 1ull << 30, false, kSoundStream | kSoundNoSpatialization},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clipOpenFlags(c.sizeKnown, c.size, c.spatial), c.flags) << c.name;
    }
}

TEST(AudioSystem, ClipPathsStayInsideAssets) {
    const std::filesystem::path root = "/game/Assets";
    struct Case {
        const char* clip;
        const char* resolved; // empty: refused
    };
    const Case cases[] = {
        {"Sounds/a.wav", "/game/Assets/Sounds/a.wav"},
        {"Sounds\\b.wav", "/game/Assets/Sounds/b.wav"},
        {"Sounds/../c.wav", "/game/Assets/c.wav"},
        {"../secret.wav", ""},
        {"Sounds/../../secret.wav", ""},
        {"..\\secret.wav", ""},
        {"/etc/passwd", ""},
        {"", ""},
        {".", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveInside(root, c.clip), std::filesystem::path(c.resolved)) << c.clip;
    }
}

TEST(AudioSystem, EmptySceneMixesSilence) {
    AudioWorld w;
    w.world.createEntity("camera");
    w.system->start(w.world);
    for (int i = 0; i < 5; ++i) {
        w.update();
    }
    EXPECT_TRUE(silent(w.mix(4800)));
    EXPECT_EQ(w.system->mixState().realVoices, 0u);
}

TEST(AudioSystem, TheFirstActiveListenerMetHearsElseTheCamera) {
    AudioWorld w;
    ecs::Entity a = w.world.createEntity("a");
    a.setPosition({1, 0, 0});
    w.world.registry().emplace<AudioListener>(a.id).volume = 0.5f;
    ecs::Entity b = w.world.createEntity("b");
    b.setPosition({2, 0, 0});
    w.world.registry().emplace<AudioListener>(b.id).volume = 0.25f;

    // The walk goes from the last stored listener to the first.
    w.system->update(w.world, 0.02f, {9, 9, 9}, {0, 0, -1});
    MixState state = w.system->mixState();
    EXPECT_TRUE(state.listenerFound);
    EXPECT_EQ(state.listenerEntity, b);
    EXPECT_EQ(state.listenerPosition, (core::Vec3{2, 0, 0}));
    EXPECT_FLOAT_EQ(state.masterVolume, 0.25f);

    b.setActive(false);
    w.system->update(w.world, 0.02f, {9, 9, 9}, {0, 0, -1});
    EXPECT_EQ(w.system->mixState().listenerEntity, a);

    a.setActive(false);
    w.system->update(w.world, 0.02f, {9, 9, 9}, {0, 0, -1});
    state = w.system->mixState();
    EXPECT_FALSE(state.listenerFound);
    EXPECT_EQ(state.listenerPosition, (core::Vec3{9, 9, 9}));
    EXPECT_FLOAT_EQ(state.masterVolume, 1.0f);
}

TEST(AudioSystem, TheStrongestReverbZoneWinsTheFirstMetOnATie) {
    struct Zone {
        core::Vec3 position;
        float minDistance;
        float maxDistance;
        float roomSize;
    };
    struct Case {
        const char* name;
        std::vector<Zone> zones;
        float roomSize;
        float level;
    };
    const Case cases[] = {
        {"equal weights: the last stored is met first",
         {{{0, 0, 4}, 1, 8, 0.2f}, {{0, 0, -4}, 1, 8, 0.8f}},
         0.8f,
         0.5f * (1 - 3.0f / 7)},
        {"the nearer one",
         {{{0, 0, 2}, 1, 8, 0.2f}, {{0, 0, -4}, 1, 8, 0.8f}},
         0.2f,
         0.5f * (1 - 1.0f / 7)},
        {"inside the inner radius", {{{0, 0, 0.5f}, 1, 8, 0.3f}}, 0.3f, 0.5f},
        {"outside every zone", {{{0, 0, 20}, 1, 8, 0.3f}}, 0.5f, 0},
        {"max below min acts as min + 0.01", {{{0, 0, 2.005f}, 2, 1, 0.3f}}, 0.3f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioWorld w;
        for (const Zone& z : c.zones) {
            ecs::Entity e = w.world.createEntity("zone");
            e.setPosition(z.position);
            AudioReverbZone& zone = w.world.registry().emplace<AudioReverbZone>(e.id);
            zone.preset = 0;
            zone.min_distance = z.minDistance;
            zone.max_distance = z.maxDistance;
            zone.room_size = z.roomSize;
        }
        w.update();
        const MixState state = w.system->mixState();
        EXPECT_NEAR(state.reverbRoomSize, c.roomSize, 1e-5);
        EXPECT_NEAR(state.reverbLevel, c.level, 1e-3);
        EXPECT_NEAR(w.system->reverbLevel(), c.level, 1e-3);
        EXPECT_FLOAT_EQ(state.reverbDamping, 0.5f);
    }
}

// A scene mixed offline into a sound file: a source on the listener's left inside a reverb zone.
TEST(AudioSystem, SceneMixesOfflineIntoAFile) {
    AudioWorld w;
    writeClip(w.assets / "Sounds/tone.wav", 48000, 0.5f, true);
    ecs::Entity left = w.source("Sounds/tone.wav", {-3, 0, 0});
    w.settings(left).loop = true;
    ecs::Entity listener = w.world.createEntity("listener");
    w.world.registry().emplace<AudioListener>(listener.id);
    ecs::Entity zone = w.world.createEntity("zone");
    w.world.registry().emplace<AudioReverbZone>(zone.id);

    w.system->start(w.world);
    std::vector<float> all;
    for (int frame = 0; frame < 25; ++frame) {
        w.update(0.02f);
        std::vector<float> block = w.mix(960);
        all.insert(all.end(), block.begin(), block.end());
    }
    const std::filesystem::path file = w.dir / "mix.wav";
    ASSERT_EQ(writeSoundFile(file, SoundFileFormat::Wav, all.data(), all.size() / 2, 2, 48000),
              Result::Success);
    DecodedAudio decoded;
    ASSERT_EQ(decodeFile(file, decoded), Result::Success);
    EXPECT_EQ(decoded.channels, 2u);
    EXPECT_EQ(decoded.frames(), 24000u);
    const double leftEnergy = energy(decoded.samples, 0, 2);
    const double rightEnergy = energy(decoded.samples, 1, 2);
    EXPECT_GT(leftEnergy, 1.0);
    EXPECT_GT(leftEnergy, 4 * rightEnergy);
    EXPECT_GT(w.system->reverbLevel(), 0.0f);
    EXPECT_EQ(w.system->mixState().realVoices, 1u);
}

TEST(AudioSystem, AVoiceLimitOfOneKeepsOnlyTheLoudest) {
    ScopedCVar limit("audio.MaxVoices", "1");
    AudioWorld w;
    writeClip(w.assets / "a.wav", 48000, 0.1f);
    ecs::Entity near = w.source("a.wav", {0, 0, -1});
    ecs::Entity far = w.source("a.wav", {0, 0, -20});
    ecs::Entity beyond = w.source("a.wav", {0, 0, -60});
    w.system->start(w.world);
    w.update();
    EXPECT_FALSE(w.system->voiceInfo(near).isVirtual);
    EXPECT_TRUE(w.system->voiceInfo(far).isVirtual);
    EXPECT_TRUE(w.system->voiceInfo(beyond).isVirtual);
    EXPECT_FLOAT_EQ(w.system->voiceInfo(beyond).audibility, 0.0f);
    for (ecs::Entity e : {near, far, beyond}) {
        EXPECT_TRUE(w.system->isPlaying(e)); // the game still hears them as playing
    }
    EXPECT_EQ(w.system->mixState().realVoices, 1u);
    EXPECT_EQ(w.system->mixState().virtualVoices, 2u);

    // The loudest gone, the next comes back; the one out of reach stays virtual below the limit.
    w.settings(near).mute = true;
    w.update();
    EXPECT_TRUE(w.system->voiceInfo(near).isVirtual);
    EXPECT_FALSE(w.system->voiceInfo(far).isVirtual);
    EXPECT_TRUE(w.system->voiceInfo(far).playing);
    EXPECT_TRUE(w.system->voiceInfo(beyond).isVirtual);
}

// Virtualised at the start of a clip of 4800 frames and brought back 2.5 clip lengths later.
TEST(AudioSystem, AVirtualVoiceResumesWhereItWouldBe) {
    struct Case {
        const char* name;
        bool loop;
        bool playing;
        uint64_t cursor;
    };
    const Case cases[] = {{"looping: half-way", true, true, 2400},
                          {"not looping: ended while virtual", false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCVar limit("audio.MaxVoices", "1");
        AudioWorld w;
        writeClip(w.assets / "short.wav", 4800, 0.1f);
        ecs::Entity loud = w.source("short.wav", {0, 0, -1});
        w.settings(loud).loop = true;
        ecs::Entity quiet = w.source("short.wav", {0, 0, -10});
        w.settings(quiet).loop = c.loop;
        w.system->start(w.world);
        w.update(0);
        ASSERT_TRUE(w.system->voiceInfo(quiet).isVirtual);
        w.update(0.125f);
        w.update(0.125f);
        w.settings(loud).mute = true;
        w.update(0);
        const VoiceInfo info = w.system->voiceInfo(quiet);
        EXPECT_FALSE(info.isVirtual);
        EXPECT_EQ(info.playing, c.playing);
        EXPECT_EQ(w.system->isPlaying(quiet), c.playing);
        if (c.playing) {
            EXPECT_EQ(info.cursor, c.cursor);
        }
        w.update(0);
        EXPECT_EQ(w.system->mixState().realVoices, c.playing ? 1u : 0u);
    }
}

TEST(AudioSystem, OcclusionTurnsWallsIntoGainAndCutoff) {
    struct Case {
        const char* name;
        float walls;
        int32_t maxWalls;
        float sourceLowPass; // 0: none
        float gain;
        float cutoff;
    };
    const float v = 0.45f;
    const Case cases[] = {
        {"three walls", 3, 3, 0, v * v * v, 900 / 2.2f},
        {"one wall", 1, 3, 0, v, 900},
        {"capped at one wall", 3, 1, 0, v, 900},
        {"a cap of 0 counts as 1", 3, 0, 0, v, 900},
        {"the source's own lower cutoff stays", 3, 3, 300, v * v * v, 300},
        {"no wall", 0, 3, 5000, 1, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioWorld w;
        writeClip(w.assets / "a.wav", 48000, 0.1f);
        ecs::Entity listener = w.world.createEntity("listener");
        w.world.registry().emplace<AudioListener>(listener.id).occlusion_max_walls = c.maxWalls;
        ecs::Entity source = w.source("a.wav", {0, 0, -5});
        w.settings(source).low_pass = c.sourceLowPass > 0;
        w.settings(source).low_pass_cutoff = c.sourceLowPass;
        std::vector<ecs::Entity> asked;
        w.system->setOcclusionQuery(
            [&](const core::Vec3& from, const core::Vec3& to, ecs::Entity a, ecs::Entity b) {
                EXPECT_EQ(from, (core::Vec3{0, 0, 0}));
                EXPECT_EQ(to, (core::Vec3{0, 0, -5}));
                asked = {a, b};
                return c.walls;
            });
        w.system->start(w.world);
        w.update();
        const VoiceInfo info = w.system->voiceInfo(source);
        ASSERT_TRUE(info.filterReady);
        EXPECT_EQ(asked, (std::vector<ecs::Entity>{source, listener}));
        EXPECT_NEAR(info.gain, c.gain, 1e-5);
        EXPECT_NEAR(info.lowPassCutoff, c.cutoff, 0.05);
        EXPECT_FLOAT_EQ(w.system->soundOcclusion(source),
                        std::min(c.walls, std::max(1.0f, float(c.maxWalls))));
    }
}

TEST(AudioSystem, OcclusionIsSmoothedAfterTheFirstMeasurement) {
    AudioWorld w;
    writeClip(w.assets / "a.wav", 48000, 0.1f);
    ecs::Entity source = w.source("a.wav", {0, 0, -5});
    float walls = 2;
    int queries = 0;
    w.system->setOcclusionQuery(
        [&](const core::Vec3&, const core::Vec3&, ecs::Entity, ecs::Entity) {
            ++queries;
            return walls;
        });
    w.system->start(w.world);
    w.update(0.01f);
    EXPECT_FLOAT_EQ(w.system->soundOcclusion(source), 2); // at once
    walls = 0;
    // The next measurement waits 0.08 to 0.116 s; then the occlusion approaches by dt x speed.
    w.update(0.06f);
    EXPECT_EQ(queries, 1);
    EXPECT_FLOAT_EQ(w.system->soundOcclusion(source), 2);
    w.update(0.06f);
    EXPECT_EQ(queries, 2);
    EXPECT_NEAR(w.system->soundOcclusion(source), 2 - 2 * 0.06f * 8, 1e-5);
    // A step of 1 / speed or more jumps to the target.
    w.update(0.125f);
    EXPECT_FLOAT_EQ(w.system->soundOcclusion(source), 0);
}

// Only a voice outside the voice limit (a video's) can be heard that far away.
TEST(AudioSystem, BeyondItsReachAVoiceKeepsItsOcclusion) {
    AudioWorld w;
    ecs::Entity screen = w.world.createEntity("screen");
    screen.setPosition({0, 0, -5});
    float walls = 2;
    w.system->setOcclusionQuery(
        [&](const core::Vec3&, const core::Vec3&, ecs::Entity, ecs::Entity) { return walls; });
    VideoVoiceSettings settings;
    settings.entity = screen;
    settings.spatial = true;
    settings.maxDistance = 10;
    const int32_t id = w.system->addVideoVoice(
        std::make_shared<AudioStream>(48000, 2, 1.0, [] { return int64_t{0}; }), settings);
    w.update(0.01f);
    EXPECT_FLOAT_EQ(w.system->videoVoiceInfo(id).occlusion, 2);
    walls = 0;
    screen.setPosition({0, 0, -12.6f}); // 1.25 x 10 is the reach
    w.update(0.2f);
    EXPECT_FLOAT_EQ(w.system->videoVoiceInfo(id).occlusion, 2);
    screen.setPosition({0, 0, -12.4f});
    w.update(0.2f);
    EXPECT_FLOAT_EQ(w.system->videoVoiceInfo(id).occlusion, 0);
}

TEST(AudioSystem, AFailedClipIsRetriedOnlyOnPlayOrAChange) {
    AudioWorld w;
    ecs::Entity source = w.source("missing.wav", {0, 0, -1});
    ::testing::internal::CaptureStderr();
    w.system->start(w.world);
    for (int i = 0; i < 5; ++i) {
        w.update();
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("[Audio] No se pudo abrir "), std::string::npos);
    EXPECT_NE(err.find("missing.wav"), std::string::npos);

    ::testing::internal::CaptureStderr();
    w.system->play(source);
    w.update();
    w.settings(source).clip = "../outside.wav";
    w.update();
    w.system->waitForClips();
    w.update();
    w.update();
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("[Audio] Ruta fuera de Assets, no se abre: ../outside.wav"),
              std::string::npos);

    writeClip(w.assets / "there.wav", 4800, 0.1f);
    w.settings(source).clip = "there.wav";
    w.update();
    EXPECT_FALSE(w.system->voiceInfo(source).soundReady); // opening on the disk pool
    w.system->waitForClips();
    w.update();
    EXPECT_TRUE(w.system->voiceInfo(source).soundReady);
    EXPECT_FALSE(w.system->isPlaying(source)); // the failed clip was not playing
}

TEST(AudioSystem, PlayWithAnEmptyClipDoesNothing) {
    AudioWorld w;
    ecs::Entity source = w.source("", {0, 0, -1});
    ::testing::internal::CaptureStderr();
    w.system->start(w.world);
    w.system->play(source);
    w.system->play(source);
    w.update();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(w.system->isPlaying(source));
    EXPECT_FALSE(w.system->voiceInfo(source).soundReady);
}

TEST(AudioSystem, AClipChangeRestartsOnlyAPlayingVoice) {
    AudioWorld w;
    writeClip(w.assets / "a.wav", 48000, 0.1f);
    writeClip(w.assets / "b.wav", 48000, 0.2f);
    ecs::Entity playing = w.source("a.wav", {0, 0, -1});
    ecs::Entity stopped = w.source("a.wav", {0, 0, -1}, false);
    w.system->start(w.world);
    w.system->play(stopped);
    w.system->stop(stopped);
    w.update();
    w.mix(4800);
    w.settings(playing).clip = "b.wav";
    w.settings(stopped).clip = "b.wav";
    w.update();
    w.system->waitForClips();
    w.update();
    EXPECT_EQ(w.system->voiceInfo(playing).clip, "b.wav");
    EXPECT_TRUE(w.system->voiceInfo(playing).playing);
    EXPECT_EQ(w.system->voiceInfo(playing).cursor, 0u);
    EXPECT_EQ(w.system->voiceInfo(stopped).clip, "b.wav");
    EXPECT_FALSE(w.system->voiceInfo(stopped).playing);

    // A pause that comes while the new clip opens holds it until the pause ends.
    w.settings(playing).clip = "a.wav";
    w.update();
    w.system->setPaused(true);
    w.system->waitForClips();
    w.update();
    EXPECT_FALSE(w.system->voiceInfo(playing).playing);
    EXPECT_TRUE(w.system->voiceInfo(playing).silenced);
    w.system->setPaused(false);
    EXPECT_TRUE(w.system->voiceInfo(playing).playing);
    EXPECT_EQ(w.system->voiceInfo(playing).clip, "a.wav");
}

TEST(AudioSystem, DeactivatingAnEntityEndsItsVoice) {
    AudioWorld w;
    writeClip(w.assets / "a.wav", 48000, 0.1f);
    ecs::Entity source = w.source("a.wav", {0, 0, -1});
    w.system->start(w.world);
    EXPECT_TRUE(w.system->isPlaying(source));
    source.setActive(false);
    w.update();
    EXPECT_FALSE(w.system->voiceInfo(source).exists);
    source.setActive(true);
    w.update();
    EXPECT_FALSE(w.system->isPlaying(source));
    w.system->play(source);
    EXPECT_TRUE(w.system->isPlaying(source));
    w.world.destroyEntity(source);
    w.update();
    EXPECT_FALSE(w.system->voiceInfo(source).exists);
}

TEST(AudioSystem, StopRewindsPauseVoiceKeepsThePlace) {
    AudioWorld w;
    writeClip(w.assets / "a.wav", 48000, 0.1f);
    ecs::Entity source = w.source("a.wav", {0, 0, -1});
    w.system->start(w.world);
    w.update();
    w.mix(4800);
    w.system->pauseVoice(source);
    EXPECT_FALSE(w.system->isPlaying(source));
    const uint64_t cursor = w.system->voiceInfo(source).cursor;
    EXPECT_NEAR(static_cast<double>(cursor), 4800, 2);
    w.mix(4800);
    EXPECT_EQ(w.system->voiceInfo(source).cursor, cursor);
    w.system->stop(source);
    EXPECT_EQ(w.system->voiceInfo(source).cursor, 0u);
    EXPECT_EQ(w.system->soundOcclusion(source), -1.0f);
}

TEST(AudioSystem, PauseStopsWhatPlayedAndResumesOnlyThat) {
    AudioWorld w;
    writeClip(w.assets / "a.wav", 48000, 0.1f);
    ecs::Entity playing = w.source("a.wav", {0, 0, -1});
    ecs::Entity idle = w.source("a.wav", {0, 0, -1}, false);
    w.system->start(w.world);
    w.update();
    w.system->playMusic("a.wav");
    w.system->setPaused(true);
    w.system->setPaused(true);
    EXPECT_TRUE(w.system->isPaused());
    EXPECT_FALSE(w.system->isPlaying(playing));
    EXPECT_TRUE(w.system->isMusicPlaying());
    w.system->stopMusic();
    EXPECT_TRUE(test::silent(w.mix(480)));
    // A pause menu can make sounds.
    w.system->playOneShot("a.wav", {0, 0, 0}, 1, false);
    EXPECT_EQ(w.system->mixState().oneShots, 1u);
    EXPECT_GT(test::energy(w.mix(480), 0, 2), 0.0);
    w.system->setPaused(false);
    EXPECT_TRUE(w.system->isPlaying(playing));
    EXPECT_FALSE(w.system->isPlaying(idle));
    EXPECT_FALSE(w.system->voiceInfo(playing).silenced);
}

TEST(AudioSystem, StopAllKeepsTheMusic) {
    AudioWorld w;
    writeClip(w.assets / "Music/theme.wav", 48000, 0.1f);
    writeClip(w.assets / "a.wav", 48000, 0.1f);
    ecs::Entity source = w.source("a.wav", {0, 0, -1});
    w.system->start(w.world);
    w.system->playMusic("Music/theme.wav");
    w.system->playOneShot("a.wav", {1, 0, 0}, 1, true);
    w.update();
    w.system->stopAll();
    EXPECT_FALSE(w.system->isStarted());
    EXPECT_FALSE(w.system->voiceInfo(source).exists);
    EXPECT_EQ(w.system->mixState().oneShots, 0u);
    EXPECT_TRUE(w.system->isMusicPlaying());
    // The music bypasses every filter and the listener's place.
    EXPECT_FALSE(w.system->musicInfo().filterReady);
    EXPECT_FALSE(w.system->musicInfo().spatial);
    w.system->stopMusic();
    EXPECT_FALSE(w.system->isMusicPlaying());

    ::testing::internal::CaptureStderr();
    w.system->playMusic("/etc/passwd");
    w.system->playMusic("../../theme.wav");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Audio] Ruta fuera de Assets, no se abre: /etc/passwd\n"
              "[Audio] Ruta fuera de Assets, no se abre: ../../theme.wav\n");
    EXPECT_FALSE(w.system->isMusicPlaying());
}

TEST(AudioSystem, OneShotsCallTheHookAndLeaveAtTheirEnd) {
    AudioWorld w;
    writeClip(w.assets / "click.wav", 480, 0.1f);
    std::vector<std::string> hooked;
    AudioSystem::setOneShotHook(
        [&](const std::string& clip, const core::Vec3&, float, bool) { hooked.push_back(clip); });
    w.system->start(w.world);
    w.system->playOneShot("click.wav", {2, 0, 0}, 0.5f, true);
    w.system->playOneShot("absent.wav", {2, 0, 0}, 0.5f, true); // hooked, not played
    AudioSystem::setOneShotHook({});
    EXPECT_EQ(hooked, (std::vector<std::string>{"click.wav", "absent.wav"}));
    EXPECT_EQ(w.system->mixState().oneShots, 1u);
    w.update();
    EXPECT_EQ(w.system->mixState().oneShots, 1u);
    w.mix(960);
    w.update();
    EXPECT_EQ(w.system->mixState().oneShots, 0u);
}

TEST(AudioSystem, OriginShiftMovesOneShotsAndTheListener) {
    AudioWorld w;
    writeClip(w.assets / "a.wav", 48000, 0.1f);
    w.system->start(w.world);
    w.update();
    w.system->playOneShot("a.wav", {10, 0, 0}, 1, true);
    w.system->shiftOrigin({4, 0, 0});
    EXPECT_EQ(w.system->mixState().listenerPosition, (core::Vec3{-4, 0, 0}));
}

struct FakeProfiler final : AudioProfiler {
    std::vector<std::string> events;
    void beginZone(const char* name) override { events.push_back(std::string("+") + name); }
    void endZone() override { events.push_back("-"); }
    void counter(const char* name, double value) override {
        events.push_back(std::string(name) + "=" + std::to_string(static_cast<int>(value)));
    }
};

TEST(AudioSystem, TheFrameIsAProfilerZoneWithVoiceCounters) {
    AudioWorld w;
    writeClip(w.assets / "a.wav", 48000, 0.1f);
    w.source("a.wav", {0, 0, -1});
    FakeProfiler profiler;
    w.system->setProfiler(&profiler);
    w.update();
    EXPECT_EQ(profiler.events, (std::vector<std::string>{"+Audio", "-"}));
    profiler.events.clear();
    w.system->start(w.world);
    w.update();
    EXPECT_EQ(profiler.events,
              (std::vector<std::string>{"+Audio", "Voces de audio=1", "Voces virtuales=0", "-"}));
}

TEST(AudioSystem, ThunderIsHeardOnlyWhenDueAndNotLate) {
    struct Case {
        const char* name;
        bool started;
        bool ambient;
        uint32_t heard;
    };
    const Case cases[] = {{"started with ambient sound", true, true, 1},
                          {"ambient sound off", true, false, 0},
                          {"not started", false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioWorld w;
        ecs::Entity e = w.world.createEntity("environment");
        auto& env = w.world.registry().emplace<environment::Environment>(e.id);
        env.ambient_audio = c.ambient;
        env.state.initialized = true;
        env.state.clock = 100;
        env.state.thunderEvents = {{99.5, 1, 800}, {97.5, 1, 800}, {100.5, 1, 800}};
        if (c.started) {
            w.system->start(w.world);
        }
        w.update();
        // The due ones leave the queue, heard or not; the future one stays.
        ASSERT_EQ(env.state.thunderEvents.size(), 1u);
        EXPECT_EQ(env.state.thunderEvents[0].time, 100.5);
        EXPECT_EQ(w.system->mixState().pendingThunder, c.heard);
    }
}

} // namespace
} // namespace quorlan::audio
