#include "audio/VoiceChat.h"
#include "tests/support/TempDir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quorlan::audio {
namespace {

int64_t gNow = 1'000'000'000;
int64_t fakeClock() {
    return gNow;
}

TEST(VoiceChatTest, MuLawMatchesTheG711Table) {
    struct Case {
        int16_t sample;
        uint8_t code;
        int16_t decoded;
    };
    const Case cases[] = {
        {0, 0xFF, 0},         {-1, 0x7F, 0},          {1, 0xFF, 0},
        {32767, 0x80, 32124}, {-32768, 0x00, -32124}, {1000, 0xCE, 988},
        {-1000, 0x4E, -988},  {100, 0xF2, 104},       {8000, 0xA0, 7932},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        EXPECT_EQ(muLawEncode(c.sample), c.code);
        EXPECT_EQ(muLawDecode(c.code), c.decoded);
    }
    // Every code decodes into a value that encodes back to the same code.
    for (int code = 0; code < 256; ++code) {
        const int16_t sample = muLawDecode(uint8_t(code));
        if (code != 0x7F) { // 0x7F and 0xFF both decode to 0
            EXPECT_EQ(muLawEncode(sample), code) << code;
        }
    }
}

std::vector<int16_t> tone(size_t n, int16_t amplitude) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = int16_t(amplitude * std::sin(i * 0.3));
    }
    return v;
}

TEST(VoiceChatTest, TakeCapturedSendsWholeFramesAndKeepsTheRest) {
    VoiceChat chat(&fakeClock);
    chat.setMode(1);
    chat.talking = true;
    const std::vector<int16_t> samples = tone(700, 8000);
    chat.onCapture(samples.data(), 700);
    EXPECT_EQ(chat.takeCaptured().size(), 2u);
    chat.onCapture(samples.data(), 260);
    const auto packets = chat.takeCaptured(); // the 60 kept plus 260
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].size(), 320u);
    EXPECT_EQ(packets[0][0], muLawEncode(samples[640]));
    EXPECT_TRUE(chat.isSpeaking());
    gNow += 300'000'000;
    EXPECT_FALSE(chat.isSpeaking());
}

TEST(VoiceChatTest, ModesDecideFrameByFrame) {
    struct Case {
        const char* name;
        int32_t mode;
        bool talking;
        int16_t level;
        float threshold;
        size_t packets;
    };
    // A constant 4096 has an RMS of exactly 0.125.
    const Case cases[] = {
        {"off", 0, true, 4096, 0.0f, 0},
        {"push to talk, silent key", 1, false, 4096, 0.0f, 0},
        {"push to talk", 1, true, 0, 0.0f, 1},
        {"open mic at the threshold", 2, false, 4096, 0.125f, 1},
        {"open mic below", 2, false, 4095, 0.125f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceChat chat(&fakeClock);
        chat.setMode(c.mode);
        chat.talking = c.talking;
        chat.threshold = c.threshold;
        const std::vector<int16_t> frame(320, c.level);
        chat.onCapture(frame.data(), 320);
        EXPECT_EQ(chat.takeCaptured().size(), c.packets);
        EXPECT_NEAR(chat.micLevel(), std::min(1.0, 4.0 * c.level / 32768.0), 1e-6);
    }
}

TEST(VoiceChatTest, MicGainIsAppliedAndLimitedBeforeEncoding) {
    VoiceChat chat(&fakeClock);
    chat.talking = true;
    chat.micGain = 4.0f;
    const std::vector<int16_t> frame(320, 10000);
    chat.onCapture(frame.data(), 320);
    const auto packets = chat.takeCaptured();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0][0], muLawEncode(32767));
    EXPECT_FLOAT_EQ(chat.micLevel(), 1.0f);
}

TEST(VoiceChatTest, CaptureKeepsTheNewestSecond) {
    VoiceChat chat(&fakeClock);
    chat.talking = true;
    std::vector<int16_t> samples(20000);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = int16_t(i < 4000 ? 100 : 5000);
    }
    chat.onCapture(samples.data(), 20000);
    const auto packets = chat.takeCaptured();
    EXPECT_EQ(packets.size(), 50u);
    EXPECT_EQ(packets[0][0], muLawEncode(5000));
}

// Two chats in one process: what one sends, the other plays.
struct Pair {
    VoiceChat a{&fakeClock};
    VoiceChat b{&fakeClock};
    Pair() { a.talking = true; }
    // One 20 ms frame from a to b, as peer 7.
    void sendFrame(int16_t level) {
        const std::vector<int16_t> frame(320, level);
        a.onCapture(frame.data(), 320);
        for (const auto& packet : a.takeCaptured()) {
            b.pushRemote(7, packet);
        }
    }
    std::vector<int16_t> play(uint32_t frames) {
        std::vector<int16_t> out(frames, 1);
        b.onPlayback(out.data(), frames);
        return out;
    }
};

TEST(VoiceChatTest, TheJitterBufferWaitsFor60MsThenPlaysUntilDry) {
    Pair pair;
    pair.sendFrame(1000);
    EXPECT_EQ(pair.b.peerCount(), 1u);
    EXPECT_EQ(pair.play(320)[0], 0); // 320 queued: not yet
    pair.sendFrame(1000);
    EXPECT_EQ(pair.play(320)[0], 0); // 640
    pair.sendFrame(1000);
    std::vector<int16_t> out = pair.play(1000); // 960: playing, runs dry at 960
    EXPECT_EQ(out[0], muLawDecode(muLawEncode(1000)));
    EXPECT_EQ(out[959], out[0]);
    EXPECT_EQ(out[960], 0);
    pair.play(10); // a call-back that finds the queue dry stops the player
    pair.sendFrame(1000);
    EXPECT_EQ(pair.play(320)[0], 0); // waits for 960 again
    EXPECT_TRUE(pair.b.isSpeaking(7));
    EXPECT_FALSE(pair.b.isSpeaking(8));
}

TEST(VoiceChatTest, ProximityVolumeAndMuting) {
    struct Case {
        const char* name;
        float proximity;
        bool placed;
        core::Vec3 position;
        float volume;
        bool muted;
        float expectedGain;
    };
    const Case cases[] = {
        {"no proximity", 0.0f, true, {10, 0, 0}, 1.0f, false, 1.0f},
        {"10 m of 20", 20.0f, true, {10, 0, 0}, 1.0f, false, 0.25f},
        {"beyond", 20.0f, true, {0, 0, 25}, 1.0f, false, 0.0f},
        {"no position", 20.0f, false, {}, 1.0f, false, 1.0f},
        {"half volume", 0.0f, false, {}, 0.5f, false, 0.5f},
        {"muted", 0.0f, false, {}, 1.0f, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair;
        pair.b.proximity = c.proximity;
        pair.b.volume = c.volume;
        if (c.placed) {
            pair.b.setPeerPosition(7, c.position);
        }
        pair.b.setMuted(7, c.muted);
        for (int i = 0; i < 3; ++i) {
            pair.sendFrame(8000);
        }
        const std::vector<int16_t> out = pair.play(960);
        EXPECT_EQ(out[100], int16_t(c.expectedGain * muLawDecode(muLawEncode(8000))));
        EXPECT_EQ(pair.b.isMuted(7), c.muted);
        EXPECT_EQ(pair.play(10)[0], 0); // drained in real time, muted or not
    }
}

TEST(VoiceChatTest, PeerQueuesKeepTheNewestHalfSecond) {
    VoiceChat chat(&fakeClock);
    std::vector<uint8_t> packet(9000, muLawEncode(100));
    for (size_t i = 1000; i < packet.size(); ++i) {
        packet[i] = muLawEncode(5000);
    }
    chat.pushRemote(3, packet.data(), packet.size());
    std::vector<int16_t> out(8000);
    chat.onPlayback(out.data(), 8000);
    EXPECT_EQ(out[0], muLawDecode(muLawEncode(5000)));
    EXPECT_EQ(out[7999], out[0]);
    chat.pushRemote(0, packet.data(), packet.size()); // id 0 is nobody
    chat.pushRemote(4, packet.data(), 0);
    EXPECT_EQ(chat.peerCount(), 1u);
}

TEST(VoiceChatTest, SilentPeersAreForgottenAndTheirNumberIsCapped) {
    VoiceChat chat(&fakeClock);
    const std::vector<uint8_t> packet(320, muLawEncode(0));
    chat.setMuted(5, true);
    for (uint32_t id = 1; id <= 200; ++id) {
        chat.pushRemote(id, packet);
        gNow += 1'000'000;
    }
    EXPECT_EQ(chat.peerCount(), VoiceChat::kMaxPeers);
    EXPECT_FALSE(chat.isSpeaking(1)); // evicted: the least recently heard went first
    EXPECT_TRUE(chat.isSpeaking(200));
    gNow += VoiceChat::kPeerTimeoutNs / 2;
    chat.setPeerPosition(200, {1, 2, 3}); // placed: still around
    gNow += VoiceChat::kPeerTimeoutNs / 2 + 1;
    chat.takeCaptured();
    EXPECT_EQ(chat.peerCount(), 1u);
    EXPECT_FALSE(chat.isSpeaking(200));
    EXPECT_TRUE(chat.isMuted(5)); // a mute outlives the player's entry
}

TEST(VoiceChatTest, StartOpensDevicesOnceAndTheMicrophoneOnlyOutsideMode0) {
    VoiceChat chat;
    chat.setMode(0);
    std::string error;
    if (!chat.start(&error)) {
        GTEST_SKIP() << "no audio driver: " << error;
    }
    EXPECT_TRUE(chat.isActive());
    EXPECT_FALSE(chat.isCapturing());
    EXPECT_TRUE(chat.start());
    chat.setMode(2);
    chat.stop();
    EXPECT_FALSE(chat.isActive());
    EXPECT_FALSE(chat.isCapturing());
}

// Runs the chat on SDL's disk driver: capture reads a prepared raw file in real time.
TEST(VoiceChatTest, CapturesFromTheDiskDriver) {
    test::TempDir dir;
    std::vector<int16_t> input(16000);
    for (size_t i = 0; i < input.size(); ++i) {
        input[i] = int16_t(i < 8000 ? 0 : 6000); // half a second of silence, then a loud tone
    }
    {
        std::ofstream file(dir / "in.raw", std::ios::binary);
        file.write(reinterpret_cast<const char*>(input.data()), input.size() * 2);
    }
    // Restores the driver the other tests use when this one ends.
    struct DriverGuard {
        std::string previous = getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "";
        ~DriverGuard() {
            previous.empty() ? unsetenv("SDL_AUDIODRIVER")
                             : setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
            unsetenv("SDL_DISKAUDIOFILEIN");
            unsetenv("SDL_DISKAUDIOFILE");
        }
    } guard;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", (dir / "in.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    VoiceChat chat;
    chat.setMode(2);
    chat.threshold = 0.1f;
    ASSERT_TRUE(chat.start());
    ASSERT_TRUE(chat.isCapturing());
    size_t loud = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (loud == 0 && std::chrono::steady_clock::now() < deadline) {
        for (const auto& packet : chat.takeCaptured()) {
            loud += packet[0] == muLawEncode(6000) ? 1 : 0;
        }
        std::this_thread::yield();
    }
    EXPECT_GT(loud, 0u);
    chat.stop();
}

TEST(VoiceChatTest, DestroyingAfterTheSoundSystemQuitIsSafe) {
    auto chat = std::make_unique<VoiceChat>();
    VoiceChat::setInstance(chat.get());
    if (!chat->start()) {
        GTEST_SKIP() << "no audio driver";
    }
    SDL_Quit(); // the program's shutdown, before static destructors
    chat.reset();
    EXPECT_EQ(VoiceChat::instance(), nullptr);
}

} // namespace
} // namespace quorlan::audio
