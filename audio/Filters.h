// The engine's own effect nodes: the master low-pass in front of the output, the shared
// reverberator fed by the voices' reverb sends, and the per-voice filter (low-pass, high-pass,
// echo, gain and the split into a dry bus and a reverb send). The main thread only stores their
// atomic parameters; everything else belongs to the mixing thread.
#pragma once

#include "audio/NodeGraph.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace quorlan::audio {

// Second-order low-pass and high-pass at Q = 0.7071, normalised by a0.
struct BiquadCoefficients {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};
// `cutoff` is clamped to [10, 0.45 x sampleRate].
BiquadCoefficients biquadCoefficients(float cutoff, float sampleRate, bool highPass);

// One biquad with state for up to kMaxChannels channels (transposed direct form II).
struct Biquad {
    BiquadCoefficients k;
    std::array<float, kMaxChannels> z1{};
    std::array<float, kMaxChannels> z2{};
    float last = 0; // cutoff the coefficients belong to; 0 while bypassed

    // Recomputes only when the cutoff moved by more than 0.5 %; a filter coming out of bypass
    // starts from a cleared state.
    void update(float cutoff, float sampleRate, bool highPass);
    float run(uint32_t channel, float x) {
        const float y = k.b0 * x + z1[channel];
        z1[channel] = k.b1 * x - k.a1 * y + z2[channel];
        z2[channel] = k.b2 * x - k.a2 * y;
        return y;
    }
};

class LowPassNode final : public Node {
public:
    ~LowPassNode() override;
    // One input and one output bus of `channels` channels.
    Result init(NodeGraph& graph, uint32_t channels, float sampleRate);
    // Hz; 0, or 0.45 x the rate and above, bypasses the filter.
    void setCutoff(float hz);
    float cutoff() const { return cutoff_.load(std::memory_order_relaxed); }

protected:
    bool process(const float* const* inputs, uint32_t inputFrames, float* const* outputs,
                 uint32_t frames) override;

private:
    uint32_t channels_ = 2;
    float sampleRate_ = 48000;
    std::atomic<float> cutoff_{0};
    Biquad filter_;
};

class ReverbNode final : public Node {
public:
    ~ReverbNode() override;
    // Sizes the delay lines for the rate; one input and one output bus of `channels` channels.
    Result init(NodeGraph& graph, uint32_t channels, float sampleRate);

    void setRoomSize(float value);
    float roomSize() const { return roomSize_.load(std::memory_order_relaxed); }
    void setDamping(float value);
    float damping() const { return damping_.load(std::memory_order_relaxed); }
    // Wet level 0..1; ramps across the next block.
    void setWet(float value);
    float wet() const { return wet_.load(std::memory_order_relaxed); }
    // Asks the mixer to empty the delay lines at its next block.
    void clearTail();
    int32_t generation() const { return generation_.load(std::memory_order_relaxed); }
    // Silence while holding the tail (pause).
    void setSilenced(bool silenced);
    bool isSilenced() const { return silenced_.load(std::memory_order_relaxed); }

    // Delay line lengths in samples: 8 combs and 4 all-passes of the left side, then the right.
    std::array<size_t, 16> combLengths() const;
    std::array<size_t, 8> allPassLengths() const;

protected:
    bool process(const float* const* inputs, uint32_t inputFrames, float* const* outputs,
                 uint32_t frames) override;

private:
    struct Comb {
        std::vector<float> buffer;
        uint64_t index = 0;
        float filterStore = 0;
    };
    struct AllPass {
        std::vector<float> buffer;
        uint64_t index = 0;
    };

    uint32_t channels_ = 2;
    std::atomic<float> roomSize_{0.5f};
    std::atomic<float> damping_{0.5f};
    std::atomic<float> wet_{0.0f};
    std::atomic<int32_t> generation_{0};
    int32_t seenGeneration_ = 0;
    std::atomic<bool> silenced_{false};
    float currentWet_ = 0;
    std::array<Comb, 16> combs_;
    std::array<AllPass, 8> allPasses_;
};

class VoiceFilterNode final : public Node {
public:
    ~VoiceFilterNode() override;
    // One input bus and two output buses (0 dry, 1 reverb send) of `channels` channels; the echo
    // line holds `echoSeconds` of sound.
    Result init(NodeGraph& graph, uint32_t channels, float sampleRate, float echoSeconds = 2.0f);

    // Hz, 0 = off.
    void setLowPassCutoff(float hz);
    float lowPassCutoff() const { return lowPassCutoff_.load(std::memory_order_relaxed); }
    void setHighPassCutoff(float hz);
    float highPassCutoff() const { return highPassCutoff_.load(std::memory_order_relaxed); }
    void setGain(float gain);
    float gain() const { return gain_.load(std::memory_order_relaxed); }
    void setEchoDelay(float seconds);
    float echoDelay() const { return echoDelay_.load(std::memory_order_relaxed); }
    // Feedback of the echo line; the mixer limits it to [0, 0.95].
    void setEchoDecay(float decay);
    float echoDecay() const { return echoDecay_.load(std::memory_order_relaxed); }
    // 0 = no echo.
    void setEchoWet(float wet);
    float echoWet() const { return echoWet_.load(std::memory_order_relaxed); }
    void setReverbSend(float send);
    float reverbSend() const { return reverbSend_.load(std::memory_order_relaxed); }
    void setSilenced(bool silenced);
    bool isSilenced() const { return silenced_.load(std::memory_order_relaxed); }

    size_t echoBufferSize() const { return echoBuffer_.size(); }

protected:
    bool process(const float* const* inputs, uint32_t inputFrames, float* const* outputs,
                 uint32_t frames) override;

private:
    uint32_t channels_ = 2;
    float sampleRate_ = 48000;
    std::atomic<float> lowPassCutoff_{0};
    std::atomic<float> highPassCutoff_{0};
    std::atomic<float> gain_{1};
    std::atomic<float> echoDelay_{0.35f};
    std::atomic<float> echoDecay_{0.45f};
    std::atomic<float> echoWet_{0};
    std::atomic<float> reverbSend_{0};
    std::atomic<bool> silenced_{false};
    Biquad lowPass_;
    Biquad highPass_;
    float currentGain_ = 1;
    float currentSend_ = 0;
    std::vector<float> echoBuffer_;
    uint32_t echoPosition_ = 0;
};

// Room size, damping and level of a reverb zone: presets 1..7 fix the first two, any other value
// (0 is "Personalizado") keeps the zone's own; the level is always the zone's.
struct ReverbParams {
    float roomSize = 0.5f;
    float damping = 0.5f;
    float level = 0.0f;
};
ReverbParams presetParams(int32_t preset, float roomSize, float damping, float level);

inline constexpr std::array<const char*, 8> kReverbPresetNames = {
    "Personalizado", "Habitacion", "Bano",   "Sala grande",
    "Cueva",         "Estadio",    "Bosque", "Bajo el agua"};

} // namespace quorlan::audio
