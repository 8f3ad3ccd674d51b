// Weather synthesis. Every random quantity takes one fresh step of the xorshift generator in a
// fixed order, which is what makes two identically fed nodes produce the same samples.
#include "audio/WeatherSoundNode.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

namespace quorlan::audio {

namespace {

constexpr float kTwoPi = 6.28318530717958f;
constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kRingSize = 8;

float clampParam(float value, float lo, float hi, float fallback) {
    return std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
}

struct Drop {
    float y1 = 0, y2 = 0, coefficient = 0, amplitude = 0, decay = 0, pan = 0.5f;
    bool active = false;
};

struct ThunderVoice {
    bool active = false;
    float t = 0, intensity = 1, distance = 1000, attack = 0.1f, decay = 5, pan = 0.5f, cutoff = 200,
          brown = 0, low1 = 0, low2 = 0, rumble = 1, rumbleTarget = 1;
    int32_t hold = 0;
    float crack = 0;
};

struct ThunderEvent {
    float intensity = 1;
    float distance = 1000;
};

} // namespace

ThunderShape thunderShape(float distance, float uDecay, float uPan) {
    ThunderShape shape;
    const float near = distance / 6000.0f;
    shape.attack = near > 0.5f ? 0.53f : near + 0.03f;
    const float far = distance / 900.0f;
    shape.decay = (far > 5.0f ? 8.5f : far + 3.5f) + 1.5f * uDecay;
    shape.cutoff = 70.0f + 520.0f * std::exp(-distance / 1800.0f);
    shape.pan = 0.25f + 0.5f * uPan;
    return shape;
}

struct WeatherSoundNode::Impl final : Node {
    ~Impl() override { uninit(); }

    // Main thread → mixer.
    std::atomic<float> rain{0}, wind{0}, gustiness{0}, sand{0}, gain{1};
    std::array<ThunderEvent, kRingSize> ring{};
    std::atomic<uint32_t> writeIndex{0}; // advanced by the main thread only
    std::atomic<uint32_t> readIndex{0};  // advanced by the mixer only
    std::atomic<uint32_t> resetCounter{0};
    std::atomic<bool> paused{false};

    uint32_t channels = 2;
    float sampleRate = 48000;

    // Mixer only.
    uint32_t seenReset = 0;
    float fade = 1;
    bool fading = false;
    uint32_t noise = 0x1234567;
    float sRain = 0, sWind = 0, sGust = 0, sSand = 0, sGain = 1;
    std::array<float, 2> low700{}, low7500{};
    std::array<Drop, 32> drops{};
    std::array<float, 2> windBrown{}, windLow{};
    float whistleLow = 0, whistleBand = 0;
    float gustLevel = 0, gustTarget = 0;
    int32_t gustCountdown = 0;
    std::array<ThunderVoice, 4> voices{};

    float white() {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return static_cast<float>(static_cast<double>(noise) * (1.0 / 2147483648.0) - 1.0);
    }
    float uniform() { return 0.5f * white() + 0.5f; }
    float onePole(float cutoff, float minimum) const {
        const float f = std::clamp(cutoff, minimum, 0.45f * sampleRate);
        return 1.0f - std::exp(-kTwoPi * f / sampleRate);
    }

    void startThunder(const ThunderEvent& event) {
        ThunderVoice* voice = nullptr;
        for (ThunderVoice& candidate : voices) {
            if (!candidate.active) {
                voice = &candidate;
                break;
            }
        }
        if (voice == nullptr) {
            voice = &voices[0];
            for (ThunderVoice& candidate : voices) {
                if (candidate.t > voice->t) {
                    voice = &candidate;
                }
            }
        }
        *voice = ThunderVoice{};
        voice->active = true;
        voice->intensity = event.intensity;
        voice->distance = event.distance;
        const float uDecay = uniform();
        const float uPan = uniform();
        const ThunderShape shape = thunderShape(event.distance, uDecay, uPan);
        voice->attack = shape.attack;
        voice->decay = shape.decay;
        voice->cutoff = shape.cutoff;
        voice->pan = shape.pan;
    }

    void clearVoices() {
        for (Drop& drop : drops) {
            drop = Drop{};
        }
        for (ThunderVoice& voice : voices) {
            voice = ThunderVoice{};
        }
        sRain = sWind = sGust = sSand = 0;
        low700 = {};
        low7500 = {};
        windBrown = {};
        windLow = {};
        whistleLow = whistleBand = 0;
        gustLevel = gustTarget = 0;
    }

    bool process(const float* const*, uint32_t, float* const* outputs, uint32_t n) override {
        float* out = outputs[0];
        const uint32_t reset = resetCounter.load(std::memory_order_acquire);
        // A fade that a reset began is finished even while paused.
        if (paused.load(std::memory_order_relaxed) && reset == seenReset && !fading) {
            std::memset(out, 0, sizeof(float) * n * channels);
            return true;
        }
        if (reset != seenReset) {
            seenReset = reset;
            fading = true;
            readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release);
        }
        const uint32_t written = writeIndex.load(std::memory_order_acquire);
        if (!fading) {
            for (uint32_t i = readIndex.load(std::memory_order_relaxed); i != written; ++i) {
                startThunder(ring[i % kRingSize]);
            }
        }
        readIndex.store(written, std::memory_order_release);

        const float pRain = rain.load(std::memory_order_relaxed);
        const float pWind = wind.load(std::memory_order_relaxed);
        const float pGust = gustiness.load(std::memory_order_relaxed);
        const float pSand = sand.load(std::memory_order_relaxed);
        const float pGain = gain.load(std::memory_order_relaxed);
        const float g = 1.0f - std::exp(-1.0f / (0.35f * sampleRate));
        const float k700 = onePole(700.0f, 0.0f);
        const float k7500 = onePole(7500.0f, 0.0f);
        const float dt = 1.0f / sampleRate;

        for (uint32_t frame = 0; frame < n; ++frame) {
            sRain += g * (pRain - sRain);
            sWind += g * (pWind - sWind);
            sGust += g * (pGust - sGust);
            sSand += g * (pSand - sSand);
            sGain += g * (pGain - sGain);

            if (gustCountdown == 0) {
                gustTarget = uniform();
                gustCountdown = static_cast<int32_t>(sampleRate * (0.8f + 1.4f * uniform()));
            }
            --gustCountdown;
            gustLevel += (gustTarget - gustLevel) * (1.0f / (0.6f * sampleRate));
            const float e = 1.0f + sGust * (1.4f * gustLevel - 0.5f);

            float left = 0, right = 0;
            if (sRain > 0.001f || sSand > 0.001f) {
                const float a = 0.06f * std::pow(sRain, 1.2f) + 0.05f * sSand * e;
                for (int side = 0; side < 2; ++side) {
                    const float w = white();
                    low700[side] += k700 * (w - low700[side]);
                    const float h = w - low700[side];
                    low7500[side] += k7500 * (h - low7500[side]);
                }
                left = a * low7500[0];
                right = a * low7500[1];
            }

            if (sRain > 0.001f) {
                const float u = uniform();
                if ((30.0f + 1100.0f * sRain) / sampleRate > u) {
                    for (Drop& drop : drops) {
                        if (drop.active) {
                            continue;
                        }
                        const float f = 1400.0f + 4200.0f * uniform();
                        const float omega = kTwoPi * f / sampleRate;
                        drop.coefficient = 2.0f * std::cos(omega);
                        const float u1 = uniform();
                        const float u2 = uniform();
                        drop.amplitude = (0.015f + 0.08f * u1 * u2) * sRain;
                        drop.y1 = std::sin(omega) * drop.amplitude;
                        drop.y2 = 0;
                        drop.decay =
                            std::exp(-1.0f / ((0.0015f + 0.006f * uniform()) * sampleRate));
                        drop.pan = uniform();
                        drop.active = true;
                        break;
                    }
                }
            }
            for (Drop& drop : drops) {
                if (!drop.active) {
                    continue;
                }
                const float s = drop.coefficient * drop.y1 - drop.y2;
                drop.y2 = drop.y1 * drop.decay;
                drop.y1 = s * drop.decay;
                left += s * (1.0f - drop.pan);
                right += s * drop.pan;
                if (std::fabs(drop.y1) + std::fabs(drop.y2) < 0.00001f) {
                    drop.active = false;
                }
            }

            const float b = std::max(0.8f * sSand, sWind);
            if (b > 0.001f) {
                const float kw = onePole(180.0f + 900.0f * std::min(b * e, 1.5f), 5.0f);
                for (int side = 0; side < 2; ++side) {
                    windBrown[side] =
                        std::clamp(0.996f * windBrown[side] + 0.06f * white(), -1.0f, 1.0f);
                    windLow[side] += kw * (3.0f * windBrown[side] - windLow[side]);
                }
                const float aw = 0.22f * std::pow(b, 1.5f) * std::max(0.1f, e);
                left += aw * windLow[0];
                right += aw * windLow[1];
                const float frequency = 700.0f + 500.0f * gustLevel;
                const float F = 2.0f * std::sin(kPi * frequency / sampleRate);
                const float w = white();
                whistleLow += F * whistleBand;
                const float hp = w - whistleLow - 0.08f * whistleBand;
                whistleBand += F * hp;
                const float level = std::pow(std::max(0.0f, b * e - 0.35f), 1.5f);
                left += 0.05f * whistleBand * level;
                right += 0.8f * 0.05f * whistleBand * level;
            }

            for (ThunderVoice& voice : voices) {
                if (!voice.active) {
                    continue;
                }
                voice.t += dt;
                if (voice.t > 2.5f * voice.decay + voice.attack) {
                    voice.active = false;
                    continue;
                }
                if (voice.hold == 0) {
                    const float u1 = uniform();
                    const float u2 = uniform();
                    voice.rumbleTarget = 0.35f + 0.9f * u1 * u2;
                    if (uniform() < 0.15f) {
                        voice.rumbleTarget += 0.8f;
                    }
                    voice.hold = static_cast<int32_t>(sampleRate * (0.12f + 0.35f * uniform()));
                }
                --voice.hold;
                voice.rumble += (voice.rumbleTarget - voice.rumble) * (1.0f / (0.08f * sampleRate));
                voice.brown = std::clamp(0.998f * voice.brown + 0.08f * white(), -1.0f, 1.0f);
                const float kc = onePole(voice.cutoff, 5.0f);
                voice.low1 += kc * (voice.brown - voice.low1);
                voice.low2 += kc * (voice.low1 - voice.low2);
                float s = (1.0f - std::exp(-voice.t / voice.attack)) *
                          std::exp(-voice.t / voice.decay) * 5.0f * voice.low2 * voice.rumble;
                if (voice.t < 0.4f && voice.distance < 1500.0f) {
                    voice.crack += 0.5f * (white() - voice.crack);
                    s += 1.2f * std::exp(-voice.t / 0.06f) * (1.0f - voice.distance / 1500.0f) *
                         voice.crack;
                }
                const float m = s * 0.9f * voice.intensity;
                left += m * (1.2f - voice.pan);
                right += m * (voice.pan + 0.2f);
            }

            float outLeft = std::tanh(left * sGain);
            float outRight = std::tanh(right * sGain);
            if (fading) {
                fade -= 1.0f / (0.015f * sampleRate);
                if (fade <= 0.0f) {
                    clearVoices();
                    fade = 1.0f;
                    fading = false;
                    outLeft = outRight = 0.0f;
                } else {
                    outLeft *= fade;
                    outRight *= fade;
                }
            }
            float* dst = out + size_t{frame} * channels;
            dst[0] = outLeft;
            if (channels >= 2) {
                dst[1] = outRight;
            }
            for (uint32_t c = 2; c < channels; ++c) {
                dst[c] = 0.5f * (outLeft + outRight);
            }
        }
        return true;
    }
};

WeatherSoundNode::WeatherSoundNode() = default;

WeatherSoundNode::~WeatherSoundNode() {
    destroy();
}

bool WeatherSoundNode::create(NodeGraph* graph, Node* target, uint32_t channels, float sampleRate) {
    destroy();
    if (graph == nullptr || target == nullptr || channels == 0 || channels > kMaxChannels ||
        !(sampleRate > 0.0f)) {
        return false;
    }
    auto impl = std::make_unique<Impl>();
    impl->channels = channels;
    impl->sampleRate = sampleRate;
    NodeConfig config = NodeConfig::uniform(0, 1, channels);
    config.continuousProcessing = true;
    if (impl->init(*graph, config) != Result::Success ||
        impl->attachOutputBus(0, *target, 0) != Result::Success) {
        return false;
    }
    impl_ = std::move(impl);
    return true;
}

void WeatherSoundNode::destroy() {
    impl_.reset();
}

void WeatherSoundNode::setParams(float rain, float wind, float gustiness, float sand, float gain) {
    if (!impl_) {
        return;
    }
    impl_->rain.store(clampParam(rain, 0.0f, 1.0f, 0.0f), std::memory_order_relaxed);
    impl_->wind.store(clampParam(wind, 0.0f, 1.5f, 0.0f), std::memory_order_relaxed);
    impl_->gustiness.store(clampParam(gustiness, 0.0f, 1.0f, 0.0f), std::memory_order_relaxed);
    impl_->sand.store(clampParam(sand, 0.0f, 1.0f, 0.0f), std::memory_order_relaxed);
    impl_->gain.store(clampParam(gain, 0.0f, 4.0f, 1.0f), std::memory_order_relaxed);
}

void WeatherSoundNode::pushThunder(float intensity, float distance) {
    if (!impl_ || !std::isfinite(intensity) || !std::isfinite(distance)) {
        return;
    }
    const uint32_t write = impl_->writeIndex.load(std::memory_order_relaxed);
    const uint32_t read = impl_->readIndex.load(std::memory_order_acquire);
    if (write - read > kRingSize - 1) {
        return;
    }
    impl_->ring[write % kRingSize] = ThunderEvent{intensity, distance};
    impl_->writeIndex.store(write + 1, std::memory_order_release);
}

void WeatherSoundNode::reset() {
    if (!impl_) {
        return;
    }
    impl_->rain.store(0, std::memory_order_relaxed);
    impl_->wind.store(0, std::memory_order_relaxed);
    impl_->gustiness.store(0, std::memory_order_relaxed);
    impl_->sand.store(0, std::memory_order_relaxed);
    impl_->gain.store(1, std::memory_order_relaxed);
    impl_->resetCounter.fetch_add(1, std::memory_order_release);
}

void WeatherSoundNode::setPaused(bool paused) {
    if (impl_) {
        impl_->paused.store(paused, std::memory_order_relaxed);
    }
}

uint32_t WeatherSoundNode::pendingThunder() const {
    if (!impl_) {
        return 0;
    }
    return impl_->writeIndex.load(std::memory_order_relaxed) -
           impl_->readIndex.load(std::memory_order_acquire);
}

} // namespace quorlan::audio
