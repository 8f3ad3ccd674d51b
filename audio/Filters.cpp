// Processing of the low-pass, reverb and voice filter nodes on the mixing thread.
#include "audio/Filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorlan::audio {

namespace {

constexpr float kPi = 3.14159265358979f;

// Parameters come from scripts and components: a non-finite value keeps the old one.
void storeFinite(std::atomic<float>& target, float value) {
    if (std::isfinite(value)) {
        target.store(value, std::memory_order_relaxed);
    }
}

float inputSample(const float* const* inputs, uint32_t inputFrames, uint32_t frame,
                  uint32_t channels, uint32_t channel) {
    return inputs != nullptr && frame < inputFrames ? inputs[0][size_t{frame} * channels + channel]
                                                    : 0.0f;
}

NodeConfig effectConfig(uint32_t outputBuses, uint32_t channels) {
    NodeConfig config = NodeConfig::uniform(1, outputBuses, channels);
    // Tails keep sounding after their input stops; a missing input is silence.
    config.continuousProcessing = true;
    config.allowNullInput = true;
    return config;
}

} // namespace

BiquadCoefficients biquadCoefficients(float cutoff, float sampleRate, bool highPass) {
    const float f = std::clamp(cutoff, 10.0f, 0.45f * sampleRate);
    const float w = 2.0f * kPi * f / sampleRate;
    const float cosw = std::cos(w);
    const float alpha = std::sin(w) / 1.4142f;
    const float a0 = 1.0f + alpha;
    BiquadCoefficients k;
    if (highPass) {
        k.b0 = k.b2 = (1.0f + cosw) / 2.0f / a0;
        k.b1 = -(1.0f + cosw) / a0;
    } else {
        k.b0 = k.b2 = (1.0f - cosw) / 2.0f / a0;
        k.b1 = (1.0f - cosw) / a0;
    }
    k.a1 = -2.0f * cosw / a0;
    k.a2 = (1.0f - alpha) / a0;
    return k;
}

void Biquad::update(float cutoff, float sampleRate, bool highPass) {
    if (last <= 0.0f) {
        z1.fill(0.0f);
        z2.fill(0.0f);
    } else if (!(std::fabs(cutoff - last) > 0.005f * last)) {
        return;
    }
    k = biquadCoefficients(cutoff, sampleRate, highPass);
    last = cutoff;
}

// ---- LowPassNode ------------------------------------------------------------------------------

LowPassNode::~LowPassNode() {
    uninit();
}

Result LowPassNode::init(NodeGraph& graph, uint32_t channels, float sampleRate) {
    channels_ = channels;
    sampleRate_ = sampleRate;
    filter_ = Biquad{};
    return Node::init(graph, effectConfig(1, channels));
}

void LowPassNode::setCutoff(float hz) {
    storeFinite(cutoff_, hz);
}

bool LowPassNode::process(const float* const* inputs, uint32_t inputFrames, float* const* outputs,
                          uint32_t frames) {
    const float c = cutoff_.load(std::memory_order_relaxed);
    const bool active = c > 0.0f && c < 0.45f * sampleRate_;
    if (active) {
        filter_.update(c, sampleRate_, false);
    } else {
        filter_.last = 0.0f;
    }
    float* out = outputs[0];
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t j = 0; j < channels_; ++j) {
            float x = inputSample(inputs, inputFrames, f, channels_, j);
            if (active && j < kMaxChannels) {
                x = filter_.run(j, x);
            }
            out[size_t{f} * channels_ + j] = x;
        }
    }
    return true;
}

// ---- ReverbNode -------------------------------------------------------------------------------

namespace {
constexpr std::array<int, 8> kCombTuning = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> kAllPassTuning = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
} // namespace

ReverbNode::~ReverbNode() {
    uninit();
}

Result ReverbNode::init(NodeGraph& graph, uint32_t channels, float sampleRate) {
    channels_ = channels;
    const double scale = static_cast<double>(sampleRate) / 44100.0;
    for (int side = 0; side < 2; ++side) {
        const int spread = side == 0 ? 0 : kStereoSpread;
        for (int i = 0; i < 8; ++i) {
            Comb& comb = combs_[side * 8 + i];
            comb.buffer.assign(static_cast<size_t>(scale * (kCombTuning[i] + spread)) + 1, 0.0f);
            comb.index = 0;
            comb.filterStore = 0.0f;
        }
        for (int i = 0; i < 4; ++i) {
            AllPass& allPass = allPasses_[side * 4 + i];
            allPass.buffer.assign(static_cast<size_t>(scale * (kAllPassTuning[i] + spread)) + 1,
                                  0.0f);
            allPass.index = 0;
        }
    }
    seenGeneration_ = generation_.load(std::memory_order_relaxed);
    currentWet_ = 0.0f;
    return Node::init(graph, effectConfig(1, channels));
}

void ReverbNode::setRoomSize(float value) {
    storeFinite(roomSize_, value);
}
void ReverbNode::setDamping(float value) {
    storeFinite(damping_, value);
}
void ReverbNode::setWet(float value) {
    storeFinite(wet_, value);
}
void ReverbNode::clearTail() {
    generation_.fetch_add(1, std::memory_order_relaxed);
}
void ReverbNode::setSilenced(bool silenced) {
    silenced_.store(silenced, std::memory_order_relaxed);
}

std::array<size_t, 16> ReverbNode::combLengths() const {
    std::array<size_t, 16> lengths{};
    for (size_t i = 0; i < lengths.size(); ++i) {
        lengths[i] = combs_[i].buffer.size();
    }
    return lengths;
}

std::array<size_t, 8> ReverbNode::allPassLengths() const {
    std::array<size_t, 8> lengths{};
    for (size_t i = 0; i < lengths.size(); ++i) {
        lengths[i] = allPasses_[i].buffer.size();
    }
    return lengths;
}

bool ReverbNode::process(const float* const* inputs, uint32_t inputFrames, float* const* outputs,
                         uint32_t frames) {
    const int32_t generation = generation_.load(std::memory_order_relaxed);
    if (generation != seenGeneration_) {
        seenGeneration_ = generation;
        for (Comb& comb : combs_) {
            std::fill(comb.buffer.begin(), comb.buffer.end(), 0.0f);
            comb.filterStore = 0.0f;
        }
        for (AllPass& allPass : allPasses_) {
            std::fill(allPass.buffer.begin(), allPass.buffer.end(), 0.0f);
        }
        currentWet_ = 0.0f;
    }
    float* out = outputs[0];
    if (silenced_.load(std::memory_order_relaxed)) {
        std::memset(out, 0, sizeof(float) * frames * channels_);
        return true;
    }
    const float room = roomSize_.load(std::memory_order_relaxed);
    const float dampingValue = damping_.load(std::memory_order_relaxed);
    const float feedback = room > 1.0f ? 0.98f : 0.7f + 0.28f * std::max(0.0f, room);
    const float damp = dampingValue > 1.0f ? 0.4f : 0.4f * std::max(0.0f, dampingValue);
    const float target = 3.0f * wet_.load(std::memory_order_relaxed);
    const float start = currentWet_;
    const float inputScale = 0.015f / static_cast<float>(std::max<uint32_t>(1, channels_));
    for (uint32_t f = 0; f < frames; ++f) {
        currentWet_ += (target - start) / static_cast<float>(frames);
        float sum = 0.0f;
        if (inputs != nullptr && f < inputFrames) {
            const float* frame = inputs[0] + size_t{f} * channels_;
            for (uint32_t c = 0; c < channels_; ++c) {
                sum += frame[c];
            }
        }
        const float input = sum * inputScale;
        float sides[2];
        for (int side = 0; side < 2; ++side) {
            float s = 0.0f;
            for (int i = 0; i < 8; ++i) {
                Comb& comb = combs_[side * 8 + i];
                const float y = comb.buffer[comb.index];
                comb.filterStore = y * (1.0f - damp) + comb.filterStore * damp;
                comb.buffer[comb.index] = input + feedback * comb.filterStore;
                if (++comb.index == comb.buffer.size()) {
                    comb.index = 0;
                }
                s += y;
            }
            float x = s;
            for (int i = 0; i < 4; ++i) {
                AllPass& allPass = allPasses_[side * 4 + i];
                const float b = allPass.buffer[allPass.index];
                allPass.buffer[allPass.index] = x + 0.5f * b;
                if (++allPass.index == allPass.buffer.size()) {
                    allPass.index = 0;
                }
                x = b - x;
            }
            sides[side] = x * currentWet_;
        }
        float* dst = out + size_t{f} * channels_;
        if (channels_ == 1) {
            dst[0] = 0.5f * (sides[0] + sides[1]);
        } else {
            dst[0] = sides[0];
            dst[1] = sides[1];
            for (uint32_t c = 2; c < channels_; ++c) {
                dst[c] = 0.0f;
            }
        }
    }
    currentWet_ = target;
    return true;
}

// ---- VoiceFilterNode --------------------------------------------------------------------------

VoiceFilterNode::~VoiceFilterNode() {
    uninit();
}

Result VoiceFilterNode::init(NodeGraph& graph, uint32_t channels, float sampleRate,
                             float echoSeconds) {
    channels_ = channels;
    sampleRate_ = sampleRate;
    lowPass_ = Biquad{};
    highPass_ = Biquad{};
    currentGain_ = gain_.load(std::memory_order_relaxed);
    currentSend_ = reverbSend_.load(std::memory_order_relaxed);
    const size_t echoFrames =
        static_cast<size_t>(std::max(0.0f, echoSeconds) * std::max(0.0f, sampleRate));
    echoBuffer_.assign(echoFrames * std::min<uint32_t>(channels, kMaxChannels), 0.0f);
    echoPosition_ = 0;
    return Node::init(graph, effectConfig(2, channels));
}

void VoiceFilterNode::setLowPassCutoff(float hz) {
    storeFinite(lowPassCutoff_, hz);
}
void VoiceFilterNode::setHighPassCutoff(float hz) {
    storeFinite(highPassCutoff_, hz);
}
void VoiceFilterNode::setGain(float gain) {
    storeFinite(gain_, gain);
}
void VoiceFilterNode::setEchoDelay(float seconds) {
    storeFinite(echoDelay_, seconds);
}
void VoiceFilterNode::setEchoDecay(float decay) {
    storeFinite(echoDecay_, decay);
}
void VoiceFilterNode::setEchoWet(float wet) {
    storeFinite(echoWet_, wet);
}
void VoiceFilterNode::setReverbSend(float send) {
    storeFinite(reverbSend_, send);
}
void VoiceFilterNode::setSilenced(bool silenced) {
    silenced_.store(silenced, std::memory_order_relaxed);
}

bool VoiceFilterNode::process(const float* const* inputs, uint32_t inputFrames,
                              float* const* outputs, uint32_t frames) {
    if (silenced_.load(std::memory_order_relaxed)) {
        std::memset(outputs[0], 0, sizeof(float) * frames * channels_);
        std::memset(outputs[1], 0, sizeof(float) * frames * channels_);
        return true;
    }
    const float lowCut = lowPassCutoff_.load(std::memory_order_relaxed);
    const bool lowActive = lowCut > 0.0f && lowCut < 0.45f * sampleRate_;
    if (lowActive) {
        lowPass_.update(lowCut, sampleRate_, false);
    } else {
        lowPass_.last = 0.0f;
    }
    const float highCut = highPassCutoff_.load(std::memory_order_relaxed);
    const bool highActive = highCut > 0.0f;
    if (highActive) {
        highPass_.update(highCut, sampleRate_, true);
    } else {
        highPass_.last = 0.0f;
    }

    const uint32_t lanes = std::min<uint32_t>(channels_, kMaxChannels);
    const uint64_t capacity = echoBuffer_.size() / (channels_ == 0 ? 1 : lanes);
    const float delaySamples = echoDelay_.load(std::memory_order_relaxed) * sampleRate_;
    uint64_t delay =
        delaySamples > 0.0f ? static_cast<uint64_t>(std::min(delaySamples, 4.0e9f)) : 0;
    if (delay > std::max<uint64_t>(1, capacity)) {
        delay = capacity;
    }
    delay = std::max<uint64_t>(delay, 1);
    if (echoPosition_ >= delay) {
        echoPosition_ = 0;
    }
    const float echoWet = echoWet_.load(std::memory_order_relaxed);
    const bool echoActive = capacity > 0 && echoWet > 0.0f;
    const float echoDecay = std::clamp(echoDecay_.load(std::memory_order_relaxed), 0.0f, 0.95f);

    const float gainTarget = gain_.load(std::memory_order_relaxed);
    const float sendTarget = reverbSend_.load(std::memory_order_relaxed);
    const float gainStart = currentGain_;
    const float sendStart = currentSend_;
    const float gainStep = (gainTarget - gainStart) / static_cast<float>(frames);
    const float sendStep = (sendTarget - sendStart) / static_cast<float>(frames);
    const float* in = inputs != nullptr ? inputs[0] : nullptr;
    const bool anyEffect = lowActive || highActive || echoActive;
    for (uint32_t f = 0; f < frames; ++f) {
        currentGain_ += gainStep;
        currentSend_ += sendStep;
        const bool hasInput = in != nullptr && f < inputFrames;
        for (uint32_t j = 0; j < channels_; ++j) {
            float x = hasInput ? in[size_t{f} * channels_ + j] : 0.0f;
            if (anyEffect && j < kMaxChannels) {
                if (lowActive) {
                    x = lowPass_.run(j, x);
                }
                if (highActive) {
                    x = highPass_.run(j, x);
                }
                if (echoActive) {
                    float& slot = echoBuffer_[size_t{echoPosition_} * lanes + j];
                    const float d = slot;
                    slot = x + d * echoDecay;
                    x = x + echoWet * d;
                }
            }
            const size_t i = size_t{f} * channels_ + j;
            outputs[0][i] = x * currentGain_;
            outputs[1][i] = x * currentGain_ * currentSend_;
        }
        if (echoActive) {
            echoPosition_ = static_cast<uint32_t>((echoPosition_ + 1) % delay);
        }
    }
    currentGain_ = gainTarget;
    currentSend_ = sendTarget;
    return true;
}

// ---- presets ----------------------------------------------------------------------------------

ReverbParams presetParams(int32_t preset, float roomSize, float damping, float level) {
    struct Preset {
        float roomSize;
        float damping;
    };
    static constexpr Preset kPresets[] = {
        {0.45f, 0.55f}, {0.55f, 0.15f}, {0.82f, 0.40f}, {0.93f, 0.20f},
        {0.97f, 0.50f}, {0.30f, 0.85f}, {0.75f, 0.95f},
    };
    if (preset >= 1 && preset <= 7) {
        return {kPresets[preset - 1].roomSize, kPresets[preset - 1].damping, level};
    }
    return {roomSize, damping, level};
}

} // namespace quorlan::audio
