// Voice chat between the players of a network game: the local microphone is cut into 20 ms
// frames of 16 kHz mono and sent as 320-byte mu-law packets while the player talks; packets of
// other players are queued per player behind a short jitter buffer and mixed on a playback
// device of the chat's own, optionally attenuated by distance.
#pragma once

#include "core/Math.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorlan::audio {

// G.711 mu-law (bias 132, clip 32635).
uint8_t muLawEncode(int16_t sample);
int16_t muLawDecode(uint8_t code);

class VoiceChat {
public:
    using Packet = std::vector<uint8_t>;
    // Nanoseconds of a monotonic clock; tests pass their own.
    using Clock = int64_t (*)();
    static int64_t steadyNow();

    static constexpr uint32_t kSampleRate = 16000;
    static constexpr uint32_t kFrameSamples = 320;    // 20 ms, one packet
    static constexpr uint32_t kCaptureLimit = 16000;  // 1 s kept while nobody takes it
    static constexpr uint32_t kPeerQueueLimit = 8000; // 0.5 s per player
    static constexpr uint32_t kJitterSamples = 960;   // 60 ms queued before a player is heard
    static constexpr int64_t kSpeakingNs = 250'000'000;
    // Players not heard nor placed for this long are forgotten, and at most kMaxPeers are kept:
    // packets can carry any id.
    static constexpr int64_t kPeerTimeoutNs = 10'000'000'000;
    static constexpr size_t kMaxPeers = 64;

    static VoiceChat* instance();
    static void setInstance(VoiceChat* chat);

    explicit VoiceChat(Clock clock = &VoiceChat::steadyNow);
    // Stops the chat (safe after the platform's sound system has shut down) and uninstalls it.
    ~VoiceChat();
    VoiceChat(const VoiceChat&) = delete;
    VoiceChat& operator=(const VoiceChat&) = delete;

    // Main-thread settings.
    bool talking = false;            // push-to-talk state
    float threshold = 0.02f;         // RMS from which an open microphone sends
    std::atomic<float> volume{1.0f}; // gain of the other players, read by the playback thread
    float micGain = 1.0f;
    float proximity = 0.0f; // metres at which a voice fades out; 0 = no attenuation
    core::Vec3 listenerPosition{};

    // 0 off, 1 push to talk, 2 open microphone. The microphone is open only while the chat runs
    // and the mode is not 0.
    int32_t mode() const { return mode_; }
    void setMode(int32_t mode);

    // Opens the playback device and, unless the mode is 0, the microphone. True when playback
    // runs (at once when something already runs); otherwise `error` gets a text.
    bool start(std::string* error = nullptr);
    // Closes both devices and forgets buffered audio and every player.
    void stop();
    bool isActive() const;
    bool isCapturing() const;

    // Whole 20 ms frames captured since the last call, judged frame by frame; the packets to
    // send.
    std::vector<Packet> takeCaptured();
    void pushRemote(uint32_t peer, const uint8_t* data, size_t size);
    void pushRemote(uint32_t peer, const Packet& packet) {
        pushRemote(peer, packet.data(), packet.size());
    }
    void setPeerPosition(uint32_t peer, const core::Vec3& position);
    void setMuted(uint32_t peer, bool muted);
    bool isMuted(uint32_t peer) const;
    bool isSpeaking() const;
    bool isSpeaking(uint32_t peer) const;
    float micLevel() const;
    size_t peerCount() const;

    // Device call-backs, public so that a chat can run without devices.
    void onCapture(const int16_t* samples, uint32_t count);
    void onPlayback(int16_t* out, uint32_t frames);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int32_t mode_ = 1;
};

} // namespace quorlan::audio
