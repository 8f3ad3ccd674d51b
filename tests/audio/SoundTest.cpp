#include "audio/Sound.h"
#include "audio/Decoder.h"
#include "audio/Engine.h"
#include "audio/detail/StreamedSource.h"
#include "tests/audio/SplitNode.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace quorlan::audio {
namespace {

constexpr double kPi = 3.14159265358979;

std::vector<float> sine(uint64_t frames, uint32_t channels, double frequency, uint32_t rate,
                        float amplitude = 0.5f) {
    std::vector<float> v(frames * channels);
    for (uint64_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            v[f * channels + c] =
                amplitude * float(std::sin(2 * kPi * frequency * f / rate + c * 0.5));
        }
    }
    return v;
}

// Frame f carries (f + 1) / 65536 on every channel: exact in 16-bit PCM and in float.
std::vector<float> counting(uint64_t frames, uint32_t channels) {
    std::vector<float> v(frames * channels);
    for (uint64_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            v[f * channels + c] = float((f % 30000) + 1) / 32768.0f;
        }
    }
    return v;
}

struct OfflineEngine {
    Engine engine;
    OfflineEngine(uint32_t channels = 2, uint32_t rate = 48000) {
        EngineConfig config;
        config.noDevice = true;
        config.channels = channels;
        config.sampleRate = rate;
        EXPECT_EQ(engine.init(config), Result::Success);
    }
    std::vector<float> render(uint64_t frames) {
        std::vector<float> out(frames * engine.channels());
        EXPECT_EQ(engine.readPcmFrames(out.data(), frames), Result::Success);
        return out;
    }
};

TEST(SoundTest, EveryFileFormatDecodes) {
    struct Case {
        const char* name;
        SoundFileFormat format;
        const char* file;
        double tolerance; // of the decoded samples against the written ones
    };
    const Case cases[] = {
        {"wav", SoundFileFormat::Wav, "a.wav", 1.0 / 16384},
        {"flac", SoundFileFormat::Flac, "a.flac", 1.0 / 16384},
        {"ogg vorbis", SoundFileFormat::OggVorbis, "a.ogg", -1},
        {"mp3", SoundFileFormat::Mp3, "a.mp3", -1},
    };
    test::TempDir dir;
    const std::vector<float> written = sine(24000, 2, 440, 48000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(writeSoundFile(dir / c.file, c.format, written.data(), 24000, 2, 48000),
                  Result::Success);
        DecodedAudio decoded;
        ASSERT_EQ(decodeFile(dir / c.file, decoded), Result::Success);
        EXPECT_EQ(decoded.channels, 2u);
        EXPECT_EQ(decoded.sampleRate, 48000u);
        if (c.tolerance > 0) {
            ASSERT_EQ(decoded.frames(), 24000u);
            for (size_t i = 0; i < written.size(); ++i) {
                ASSERT_NEAR(decoded.samples[i], written[i], c.tolerance);
            }
        } else {
            // Lossy codecs: about as long and as loud.
            EXPECT_NEAR(double(decoded.frames()), 24000.0, 3000.0);
            double energy = 0;
            for (float v : decoded.samples) {
                energy += double(v) * v;
            }
            EXPECT_NEAR(std::sqrt(energy / decoded.samples.size()), 0.5 / std::sqrt(2.0), 0.05);
        }
    }
}

TEST(SoundTest, UnreadableFilesAreReportedAndNothingPlays) {
    test::TempDir dir;
    dir.write("text.wav", "not a sound");
    OfflineEngine offline;
    struct Case {
        const char* name;
        std::filesystem::path path;
        uint32_t flags;
        Result expected;
    };
    const Case cases[] = {
        {"missing, decoded", dir / "missing.wav", 0, Result::DoesNotExist},
        {"missing, streamed", dir / "missing.wav", kSoundStream, Result::DoesNotExist},
        {"garbage, decoded", dir / "text.wav", 0, Result::InvalidFile},
        {"garbage, streamed", dir / "text.wav", kSoundStream, Result::InvalidFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sound sound;
        EXPECT_EQ(sound.initFromFile(offline.engine, c.path, c.flags), c.expected);
        EXPECT_FALSE(sound.isInitialized());
        EXPECT_EQ(sound.start(), Result::InvalidOperation);
    }
    EXPECT_STRNE(resultDescription(Result::DoesNotExist), "");
}

TEST(SoundTest, AFlatSoundPlaysItsSamplesUnchanged) {
    test::TempDir dir;
    const std::vector<float> written = counting(1000, 1);
    writeSoundFile(dir / "mono.wav", SoundFileFormat::Wav, written.data(), 1000, 1, 48000);
    OfflineEngine offline;
    Sound sound;
    ASSERT_EQ(sound.initFromFile(offline.engine, dir / "mono.wav", kSoundNoSpatialization),
              Result::Success);
    EXPECT_EQ(sound.lengthInPcmFrames(), 1000u);
    sound.start();
    const std::vector<float> out = offline.render(1200);
    for (size_t f = 0; f < 1000; ++f) {
        ASSERT_EQ(out[2 * f], written[f]) << f;
        ASSERT_EQ(out[2 * f + 1], written[f]) << f;
    }
    EXPECT_EQ(out[2 * 1100], 0.0f);
    EXPECT_FALSE(sound.isPlaying());
    EXPECT_TRUE(sound.atEnd());
}

void onEnd(void* user, Sound&) {
    ++*static_cast<int*>(user);
}

TEST(SoundTest, TheEndIsNotifiedOnceAndStartingAgainRewinds) {
    test::TempDir dir;
    const std::vector<float> written = counting(700, 1);
    writeSoundFile(dir / "a.wav", SoundFileFormat::Wav, written.data(), 700, 1, 48000);
    OfflineEngine offline(1);
    Sound sound;
    sound.initFromFile(offline.engine, dir / "a.wav", kSoundNoSpatialization);
    int ends = 0;
    sound.setEndCallback(&onEnd, &ends);
    sound.start();
    offline.render(2000);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(sound.atEnd());
    EXPECT_EQ(sound.cursorInPcmFrames(), 700u);
    sound.start();
    const std::vector<float> again = offline.render(10);
    EXPECT_EQ(again[0], written[0]);
    EXPECT_TRUE(sound.isPlaying());
}

TEST(SoundTest, SeekCursorAndLength) {
    test::TempDir dir;
    const std::vector<float> written = counting(5000, 1);
    writeSoundFile(dir / "a.wav", SoundFileFormat::Wav, written.data(), 5000, 1, 48000);
    for (uint32_t flags : {0u, kSoundStream}) {
        SCOPED_TRACE(flags);
        OfflineEngine offline(1);
        Sound sound;
        ASSERT_EQ(sound.initFromFile(offline.engine, dir / "a.wav", flags | kSoundNoSpatialization),
                  Result::Success);
        EXPECT_EQ(sound.lengthInPcmFrames(), 5000u);
        sound.seekToPcmFrame(1234);
        EXPECT_EQ(sound.cursorInPcmFrames(), 1234u);
        sound.start();
        std::vector<float> out = offline.render(100);
        EXPECT_EQ(out[0], written[1234]);
        EXPECT_EQ(sound.cursorInPcmFrames(), 1334u);
        sound.stop();
        offline.render(100);
        EXPECT_EQ(sound.cursorInPcmFrames(), 1334u); // stopping does not rewind
        sound.seekToPcmFrame(10);
        sound.start();
        out = offline.render(1);
        EXPECT_EQ(out[0], written[10]);
    }
}

TEST(SoundTest, StreamedAndDecodedSoundsLoopIdentically) {
    test::TempDir dir;
    // Longer than the stream's two pages, so the loop crosses page hand-overs and the wrap.
    const uint32_t frames = 30011;
    const std::vector<float> written = counting(frames, 2);
    writeSoundFile(dir / "long.flac", SoundFileFormat::Flac, written.data(), frames, 2, 48000);
    OfflineEngine offline(2);
    Sound decoded, streamed;
    ASSERT_EQ(decoded.initFromFile(offline.engine, dir / "long.flac", kSoundNoSpatialization),
              Result::Success);
    ASSERT_EQ(streamed.initFromFile(offline.engine, dir / "long.flac",
                                    kSoundNoSpatialization | kSoundStream),
              Result::Success);
    decoded.setLooping(true);
    streamed.setLooping(true);
    streamed.setVolume(-1.0f); // clamped to 0 first ...
    streamed.setVolume(1.0f);
    decoded.start();
    std::vector<float> one = offline.render(frames * 3 + 100);
    decoded.stop();
    streamed.start();
    std::vector<float> two = offline.render(frames * 3 + 100);
    EXPECT_EQ(one, two);
    EXPECT_EQ(one[2 * frames], written[0]);
    EXPECT_EQ(one[2 * (frames - 1)], written[2 * (frames - 1)]);
}

TEST(SoundTest, PitchAndSampleRateChangeTheDuration) {
    struct Case {
        const char* name;
        uint32_t fileRate;
        float pitch;
        uint64_t expectedFrames; // output frames until the end
    };
    const Case cases[] = {
        {"double pitch", 48000, 2.0f, 2400},
        {"half pitch", 48000, 0.5f, 9600},
        {"24 kHz file", 24000, 1.0f, 9600},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> written = sine(4800, 1, 440, c.fileRate);
        const auto path = dir / (std::string(c.name) + ".wav");
        writeSoundFile(path, SoundFileFormat::Wav, written.data(), 4800, 1, c.fileRate);
        OfflineEngine offline(1);
        Sound sound;
        sound.initFromFile(offline.engine, path, kSoundNoSpatialization);
        sound.setPitch(c.pitch);
        uint64_t played = 0;
        sound.start();
        while (sound.isPlaying() && played < 100000) {
            offline.render(16);
            played += 16;
        }
        EXPECT_NEAR(double(played), double(c.expectedFrames), 32.0);
    }
}

// A custom source: constant 1 on its single channel, never ending.
class OnesSource final : public DataSource {
public:
    int reads = 0;
    Result read(float* out, uint64_t frames, uint64_t* framesRead) override {
        ++reads;
        std::fill(out, out + frames, 1.0f);
        *framesRead = frames;
        return Result::Success;
    }
    Result seek(uint64_t) override { return Result::Success; }
    Result getDataFormat(DataFormat* format) override {
        *format = {1, 48000};
        return Result::Success;
    }
    Result getCursor(uint64_t*) override { return Result::NotImplemented; }
    Result getLength(uint64_t*) override { return Result::NotImplemented; }
};

TEST(SoundTest, TheSpatialiserPansByDirectionAndAttenuatesByDistance) {
    struct Case {
        const char* name;
        core::Vec3 position;
        AttenuationModel model;
        float expectedLeft, expectedRight;
    };
    const float half = std::sqrt(0.5f);
    const Case cases[] = {
        {"ahead at min distance", {0, 0, -1}, AttenuationModel::Inverse, half, half},
        {"to the right", {1, 0, 0}, AttenuationModel::Inverse, 0.0f, 1.0f},
        {"to the left", {-1, 0, 0}, AttenuationModel::Inverse, 1.0f, 0.0f},
        {"ahead, twice min, inverse", {0, 0, -2}, AttenuationModel::Inverse, half / 2, half / 2},
        {"ahead, half way, linear", {0, 0, -5.5f}, AttenuationModel::Linear, half / 2, half / 2},
        {"beyond max, linear", {0, 0, -50}, AttenuationModel::Linear, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineEngine offline(2);
        OnesSource ones;
        Sound sound;
        ASSERT_EQ(sound.initFromDataSource(offline.engine, ones, 0), Result::Success);
        sound.setPosition(c.position);
        sound.setAttenuationModel(c.model);
        sound.setMinDistance(1.0f);
        sound.setMaxDistance(10.0f);
        sound.start();
        const std::vector<float> out = offline.render(64);
        EXPECT_NEAR(out[126], c.expectedLeft, 1e-5f);
        EXPECT_NEAR(out[127], c.expectedRight, 1e-5f);
    }
}

TEST(SoundTest, TheListenerTurnsWithItsDirection) {
    OfflineEngine offline(2);
    OnesSource ones;
    Sound sound;
    sound.initFromDataSource(offline.engine, ones, 0);
    sound.setPosition({0, 0, -1});
    offline.engine.setListenerDirection({1, 0, 0}); // the sound is now on the left
    sound.start();
    const std::vector<float> out = offline.render(8);
    EXPECT_NEAR(out[14], 1.0f, 1e-5f);
    EXPECT_NEAR(out[15], 0.0f, 1e-5f);
}

TEST(SoundTest, DopplerRaisesThePitchOfAnApproachingSource) {
    test::TempDir dir;
    const std::vector<float> written = sine(4800, 1, 440, 48000);
    writeSoundFile(dir / "a.wav", SoundFileFormat::Wav, written.data(), 4800, 1, 48000);
    OfflineEngine offline(1);
    Sound sound;
    sound.initFromFile(offline.engine, dir / "a.wav", 0);
    sound.setPosition({0, 0, -10});
    sound.setVelocity({0, 0, 171.65f}); // half the speed of sound, towards the listener
    sound.start();
    uint64_t played = 0;
    while (sound.isPlaying() && played < 100000) {
        offline.render(16);
        played += 16;
    }
    EXPECT_NEAR(double(played), 2400.0, 32.0);
}

TEST(SoundTest, BalanceVolumeAndMasterVolume) {
    OfflineEngine offline(2);
    OnesSource ones;
    Sound sound;
    sound.initFromDataSource(offline.engine, ones, kSoundNoSpatialization);
    sound.setPan(0.5f);
    sound.setVolume(0.8f);
    sound.start();
    std::vector<float> out = offline.render(600);
    EXPECT_FLOAT_EQ(out[1198], 0.4f);
    EXPECT_FLOAT_EQ(out[1199], 0.8f);
    offline.engine.setVolume(0.5f);
    offline.render(kBlockFrames); // the master volume ramps over one block
    out = offline.render(4);
    EXPECT_FLOAT_EQ(out[1], 0.4f);
    sound.stop();
    const int reads = ones.reads;
    out = offline.render(600);
    EXPECT_EQ(out[1199], 0.0f);
    EXPECT_EQ(ones.reads, reads); // a stopped sound costs no reading
}

TEST(SoundTest, SoundsFeedTheNodeTheyAreAttachedTo) {
    OfflineEngine offline(2);
    OnesSource ones;
    Sound sound;
    sound.initFromDataSource(offline.engine, ones, kSoundNoSpatialization);
    EXPECT_EQ(sound.outputTarget(0), &offline.engine.endpoint());
    EXPECT_EQ(sound.detachOutputBus(0), Result::Success);
    sound.start();
    const std::vector<float> out = offline.render(16);
    EXPECT_EQ(out[0], 0.0f);
}

TEST(SoundTest, AnEngineWithADeviceRefusesToBeReadAndReportsItsBuffer) {
    Engine engine;
    if (engine.init(EngineConfig{}) != Result::Success) {
        GTEST_SKIP() << "no audio driver";
    }
    EXPECT_TRUE(engine.hasDevice());
    EXPECT_GT(engine.devicePeriodFrames(), 0u);
    EXPECT_GT(engine.sampleRate(), 0u);
    std::vector<float> out(64 * engine.channels(), 1.0f);
    EXPECT_EQ(engine.readPcmFrames(out.data(), 64), Result::InvalidOperation);
    EXPECT_EQ(out[0], 0.0f);
    OnesSource ones;
    Sound sound;
    ASSERT_EQ(sound.initFromDataSource(engine, ones, 0), Result::Success);
    sound.start();
    sound.uninit();
    engine.uninit();
}

// Sounds and filters come and go while the device thread mixes (run under ThreadSanitizer).
TEST(SoundTest, TheGraphChangesSafelyWhileADeviceMixes) {
    Engine engine;
    if (engine.init(EngineConfig{}) != Result::Success) {
        GTEST_SKIP() << "no audio driver";
    }
    const uint64_t startTime = engine.timeInFrames();
    OnesSource ones;
    std::vector<std::unique_ptr<Sound>> sounds;
    std::vector<std::unique_ptr<fixtures::SplitNode>> filters;
    for (int round = 0; round < 400 || engine.timeInFrames() == startTime; ++round) {
        auto sound = std::make_unique<Sound>();
        sound->initFromDataSource(engine, ones, 0);
        sound->setPosition({float(round % 7), 0, -1});
        sound->start();
        if (round % 3 == 0) {
            auto filter = std::make_unique<fixtures::SplitNode>();
            filter->init(engine.graph(), NodeConfig::uniform(1, 2, engine.channels()));
            filter->attachOutputBus(0, engine.endpoint(), 0);
            sound->attachOutputBus(0, *filter, 0);
            filters.push_back(std::move(filter));
        }
        sounds.push_back(std::move(sound));
        if (sounds.size() > 20) {
            sounds.erase(sounds.begin());
        }
        if (filters.size() > 5) {
            filters.erase(filters.begin());
        }
        if (round > 100000) {
            break;
        }
    }
    sounds.clear();
    filters.clear();
    EXPECT_GT(engine.timeInFrames(), startTime);
    engine.uninit();
}

} // namespace
} // namespace quorlan::audio

namespace quorlan::audio {
namespace {

// Reads until `frames` frames arrived or the source ends, waiting out a busy loader.
std::vector<float> readStream(detail::StreamedSource& source, uint64_t frames, uint32_t channels) {
    std::vector<float> all;
    std::vector<float> buffer(1000 * channels);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (all.size() < frames * channels && std::chrono::steady_clock::now() < deadline) {
        uint64_t got = 0;
        const uint64_t want = std::min<uint64_t>(1000, frames - all.size() / channels);
        const Result result = source.read(buffer.data(), want, &got);
        all.insert(all.end(), buffer.begin(), buffer.begin() + got * channels);
        if (result == Result::AtEnd) {
            break;
        }
        if (result == Result::Busy) {
            std::this_thread::yield();
        }
    }
    return all;
}

TEST(SoundTest, TheLoaderThreadFeedsAStreamAcrossPagesSeeksAndLoops) {
    test::TempDir dir;
    const uint32_t frames = 30011;
    const std::vector<float> written = counting(frames, 2);
    writeSoundFile(dir / "long.wav", SoundFileFormat::Wav, written.data(), frames, 2, 48000);
    detail::StreamLoader loader(true);
    detail::StreamedSource source;
    ASSERT_EQ(source.open(dir / "long.wav", loader), Result::Success);
    EXPECT_EQ(readStream(source, frames + 10, 2), written);
    ASSERT_EQ(source.seek(5), Result::Success);
    const std::vector<float> fromFive = readStream(source, 3, 2);
    ASSERT_EQ(fromFive.size(), 6u);
    EXPECT_EQ(fromFive[0], written[10]);
    source.setLoopHint(true);
    ASSERT_EQ(source.seek(frames - 2), Result::Success);
    EXPECT_EQ(readStream(source, 10, 2).size(), 4u); // the end: the caller loops by seeking
    ASSERT_EQ(source.seek(0), Result::Success);
    EXPECT_EQ(readStream(source, 1, 2)[0], written[0]);
    source.close();
}

} // namespace
} // namespace quorlan::audio
