// Sounds: the caller's side sets atomics; the mixer's side applies seeks, reads the source,
// resamples by linear interpolation and spreads the result over the output channels.
#include "audio/Sound.h"

#include "audio/Decoder.h"
#include "audio/Engine.h"
#include "audio/detail/EngineState.h"
#include "audio/detail/StreamedSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorlan::audio {

namespace {

constexpr uint32_t kPlaying = 1;
constexpr uint32_t kAtEnd = 2;
constexpr uint32_t kChangeStep = 4;
constexpr uint64_t kNoSeek = ~uint64_t{0};
constexpr uint32_t kChunkFrames = 256;
constexpr float kSpeedOfSound = 343.3f;
constexpr double kMinStep = 1.0 / 1024.0;
constexpr double kMaxStep = 32.0;

class BufferSource final : public DataSource {
public:
    explicit BufferSource(std::shared_ptr<const DecodedAudio> data) : data_(std::move(data)) {}

    Result read(float* out, uint64_t frames, uint64_t* framesRead) override {
        const uint64_t total = data_->frames();
        const uint64_t n = std::min(frames, total - std::min(cursor_, total));
        std::memcpy(out, data_->samples.data() + cursor_ * data_->channels,
                    sizeof(float) * n * data_->channels);
        cursor_ += n;
        *framesRead = n;
        return n < frames ? Result::AtEnd : Result::Success;
    }
    Result seek(uint64_t frame) override {
        cursor_ = std::min(frame, data_->frames());
        return Result::Success;
    }
    Result getDataFormat(DataFormat* format) override {
        *format = DataFormat{data_->channels, data_->sampleRate};
        return Result::Success;
    }
    Result getCursor(uint64_t* frame) override {
        *frame = cursor_;
        return Result::Success;
    }
    Result getLength(uint64_t* frames) override {
        *frames = data_->frames();
        return Result::Success;
    }

private:
    std::shared_ptr<const DecodedAudio> data_;
    uint64_t cursor_ = 0;
};

float finiteOr(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

core::Vec3 normalized(const core::Vec3& v, const core::Vec3& fallback) {
    const float len = core::length(v);
    return len > 1e-6f ? v * (1.0f / len) : fallback;
}

// Directions of the output channels in listener space (x right, y up, -z ahead), by channel
// count; zero for the low-frequency channel, which spatialised sounds leave silent.
constexpr float kDiag = 0.70710678f;
const core::Vec3 kLeft{-1, 0, 0}, kRight{1, 0, 0}, kFrontLeft{-kDiag, 0, -kDiag},
    kFrontRight{kDiag, 0, -kDiag}, kCentre{0, 0, -1}, kLfe{0, 0, 0}, kBackLeft{-kDiag, 0, kDiag},
    kBackRight{kDiag, 0, kDiag}, kBackCentre{0, 0, 1};

core::Vec3 channelDirection(uint32_t channels, uint32_t channel) {
    static const core::Vec3 layouts[kMaxChannels + 1][kMaxChannels] = {
        {},
        {kCentre},
        {kLeft, kRight},
        {kFrontLeft, kFrontRight, kLfe},
        {kFrontLeft, kFrontRight, kBackLeft, kBackRight},
        {kFrontLeft, kFrontRight, kCentre, kBackLeft, kBackRight},
        {kFrontLeft, kFrontRight, kCentre, kLfe, kBackLeft, kBackRight},
        {kFrontLeft, kFrontRight, kCentre, kLfe, kBackCentre, kLeft, kRight},
        {kFrontLeft, kFrontRight, kCentre, kLfe, kBackLeft, kBackRight, kLeft, kRight},
    };
    return layouts[channels][channel];
}

float attenuate(AttenuationModel model, float distance, float minDistance, float maxDistance,
                float rolloff) {
    if (model == AttenuationModel::None) {
        return 1.0f;
    }
    minDistance = std::max(minDistance, 1e-4f);
    maxDistance = std::max(maxDistance, minDistance);
    const float d = std::clamp(distance, minDistance, maxDistance);
    switch (model) {
    case AttenuationModel::Inverse:
        return minDistance / (minDistance + rolloff * (d - minDistance));
    case AttenuationModel::Linear:
        return maxDistance > minDistance
                   ? std::clamp(1.0f - rolloff * (d - minDistance) / (maxDistance - minDistance),
                                0.0f, 1.0f)
                   : 1.0f;
    case AttenuationModel::Exponential:
        return std::pow(d / minDistance, -rolloff);
    case AttenuationModel::None:
        break;
    }
    return 1.0f;
}

} // namespace

Sound::~Sound() {
    uninit();
}

Result Sound::initFromFile(Engine& engine, const std::filesystem::path& path, uint32_t flags) {
    uninit();
    if (!engine.isInitialized()) {
        return Result::InvalidOperation;
    }
    detail::EngineState& state = engine.state();
    if ((flags & kSoundStream) != 0) {
        auto streamed = std::make_unique<detail::StreamedSource>();
        const Result result = streamed->open(path, state.loader());
        if (result != Result::Success) {
            return result;
        }
        streamed_ = streamed.get();
        ownedSource_ = std::move(streamed);
    } else {
        Result result;
        decoded_ = state.loadDecoded(path, result);
        if (!decoded_) {
            return result;
        }
        ownedSource_ = std::make_unique<BufferSource>(decoded_);
    }
    source_ = ownedSource_.get();
    const Result result = initCommon(engine, flags);
    if (result != Result::Success) {
        uninit();
    }
    return result;
}

Result Sound::initFromDataSource(Engine& engine, DataSource& source, uint32_t flags) {
    uninit();
    if (!engine.isInitialized()) {
        return Result::InvalidOperation;
    }
    source_ = &source;
    const Result result = initCommon(engine, flags);
    if (result != Result::Success) {
        uninit();
    }
    return result;
}

Result Sound::initCommon(Engine& engine, uint32_t flags) {
    DataFormat format;
    if (source_->getDataFormat(&format) != Result::Success || format.channels == 0 ||
        format.channels > kMaxChannels || format.sampleRate == 0) {
        return Result::FormatNotSupported;
    }
    format_ = format;
    uint64_t length = 0;
    length_ = source_->getLength(&length) == Result::Success ? length : 0;
    engine_ = &engine.state();
    chunk_.assign(size_t{kChunkFrames} * format_.channels, 0.0f);
    chunkPosition_ = chunkCount_ = 0;
    sourcePosition_ = 0;
    previousIndex_ = 0;
    primed_ = nextValid_ = nextEnd_ = false;
    fraction_ = 0.0;
    gainsValid_ = false;
    wasPlaying_ = false;
    state_.store(0, std::memory_order_relaxed);
    pendingSeek_.store(kNoSeek, std::memory_order_relaxed);
    cursor_.store(0, std::memory_order_relaxed);
    spatial_.store((flags & kSoundNoSpatialization) == 0, std::memory_order_relaxed);
    const Result result = Node::init(engine.graph(), NodeConfig::uniform(0, 1, engine.channels()));
    if (result != Result::Success) {
        return result;
    }
    return attachOutputBus(0, engine.endpoint(), 0);
}

void Sound::uninit() {
    state_.store(0, std::memory_order_release);
    Node::uninit();
    // The mixer is done with the source now; a streamed one leaves the loader here.
    ownedSource_.reset();
    source_ = nullptr;
    streamed_ = nullptr;
    decoded_.reset();
    engine_ = nullptr;
    chunk_.clear();
    format_ = DataFormat{};
    length_ = 0;
}

Result Sound::start() {
    if (!isInitialized()) {
        return Result::InvalidOperation;
    }
    uint32_t state = state_.load(std::memory_order_acquire);
    for (;;) {
        if ((state & kAtEnd) != 0) {
            pendingSeek_.store(0, std::memory_order_release);
        }
        const uint32_t next = ((state | kPlaying) & ~kAtEnd) + kChangeStep;
        if (state_.compare_exchange_weak(state, next, std::memory_order_acq_rel)) {
            return Result::Success;
        }
    }
}

Result Sound::stop() {
    if (!isInitialized()) {
        return Result::InvalidOperation;
    }
    uint32_t state = state_.load(std::memory_order_acquire);
    while (!state_.compare_exchange_weak(state, (state & ~kPlaying) + kChangeStep,
                                         std::memory_order_acq_rel)) {
    }
    return Result::Success;
}

bool Sound::isPlaying() const {
    return (state_.load(std::memory_order_acquire) & kPlaying) != 0;
}

bool Sound::atEnd() const {
    return (state_.load(std::memory_order_acquire) & kAtEnd) != 0;
}

Result Sound::seekToPcmFrame(uint64_t frame) {
    if (!isInitialized() || frame == kNoSeek) {
        return isInitialized() ? Result::InvalidArgs : Result::InvalidOperation;
    }
    pendingSeek_.store(frame, std::memory_order_release);
    uint32_t state = state_.load(std::memory_order_acquire);
    while (!state_.compare_exchange_weak(state, (state & ~kAtEnd) + kChangeStep,
                                         std::memory_order_acq_rel)) {
    }
    return Result::Success;
}

uint64_t Sound::cursorInPcmFrames() const {
    const uint64_t pending = pendingSeek_.load(std::memory_order_acquire);
    return pending != kNoSeek ? pending : cursor_.load(std::memory_order_acquire);
}

void Sound::setEndCallback(EndCallback callback, void* user) {
    endUser_.store(user, std::memory_order_relaxed);
    endCallback_.store(callback, std::memory_order_release);
}

void Sound::setVolume(float volume) {
    volume_.store(std::max(0.0f, finiteOr(volume, 0.0f)), std::memory_order_relaxed);
}
float Sound::volume() const {
    return volume_.load(std::memory_order_relaxed);
}

void Sound::setPitch(float pitch) {
    pitch_.store(std::clamp(finiteOr(pitch, 1.0f), 0.01f, 16.0f), std::memory_order_relaxed);
}
float Sound::pitch() const {
    return pitch_.load(std::memory_order_relaxed);
}

void Sound::setPan(float pan) {
    pan_.store(std::clamp(finiteOr(pan, 0.0f), -1.0f, 1.0f), std::memory_order_relaxed);
}
float Sound::pan() const {
    return pan_.load(std::memory_order_relaxed);
}

void Sound::setLooping(bool looping) {
    looping_.store(looping, std::memory_order_relaxed);
    if (streamed_ != nullptr) {
        static_cast<detail::StreamedSource*>(streamed_)->setLoopHint(looping);
    }
}
bool Sound::isLooping() const {
    return looping_.load(std::memory_order_relaxed);
}

void Sound::setSpatializationEnabled(bool enabled) {
    spatial_.store(enabled, std::memory_order_relaxed);
}
bool Sound::isSpatializationEnabled() const {
    return spatial_.load(std::memory_order_relaxed);
}

void Sound::setPosition(const core::Vec3& position) {
    if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) {
        position_.store(position);
    }
}
core::Vec3 Sound::position() const {
    return position_.load();
}

void Sound::setVelocity(const core::Vec3& velocity) {
    if (std::isfinite(velocity.x) && std::isfinite(velocity.y) && std::isfinite(velocity.z)) {
        velocity_.store(velocity);
    }
}
core::Vec3 Sound::velocity() const {
    return velocity_.load();
}

void Sound::setAttenuationModel(AttenuationModel model) {
    attenuation_.store(static_cast<int>(model), std::memory_order_relaxed);
}
AttenuationModel Sound::attenuationModel() const {
    return static_cast<AttenuationModel>(attenuation_.load(std::memory_order_relaxed));
}

void Sound::setMinDistance(float distance) {
    minDistance_.store(std::max(0.0f, finiteOr(distance, 1.0f)), std::memory_order_relaxed);
}
float Sound::minDistance() const {
    return minDistance_.load(std::memory_order_relaxed);
}

void Sound::setMaxDistance(float distance) {
    maxDistance_.store(std::max(0.0f, finiteOr(distance, 3.4e38f)), std::memory_order_relaxed);
}
float Sound::maxDistance() const {
    return maxDistance_.load(std::memory_order_relaxed);
}

void Sound::setRolloff(float rolloff) {
    rolloff_.store(std::max(0.0f, finiteOr(rolloff, 1.0f)), std::memory_order_relaxed);
}
float Sound::rolloff() const {
    return rolloff_.load(std::memory_order_relaxed);
}

void Sound::setMinGain(float gain) {
    minGain_.store(std::max(0.0f, finiteOr(gain, 0.0f)), std::memory_order_relaxed);
}

void Sound::setMaxGain(float gain) {
    maxGain_.store(std::max(0.0f, finiteOr(gain, 1.0f)), std::memory_order_relaxed);
}

void Sound::setDopplerFactor(float factor) {
    doppler_.store(std::max(0.0f, finiteOr(factor, 0.0f)), std::memory_order_relaxed);
}
float Sound::dopplerFactor() const {
    return doppler_.load(std::memory_order_relaxed);
}

// ---- mixing thread ----------------------------------------------------------------------------

Sound::Fetch Sound::fetchFrame(float* frame, uint64_t& index) {
    const uint32_t channels = format_.channels;
    if (chunkPosition_ == chunkCount_) {
        chunkPosition_ = chunkCount_ = 0;
        for (int attempt = 0; attempt < 2 && chunkCount_ == 0; ++attempt) {
            uint64_t got = 0;
            const Result result = source_->read(chunk_.data(), kChunkFrames, &got);
            if (got > 0) {
                chunkCount_ = static_cast<uint32_t>(std::min<uint64_t>(got, kChunkFrames));
                break;
            }
            if (result == Result::Busy) {
                return Fetch::Starved;
            }
            // At the end: a looping sound goes on from its start, once per fetch so that an
            // empty source cannot spin.
            if (attempt == 1 || !looping_.load(std::memory_order_relaxed) ||
                source_->seek(0) != Result::Success) {
                return Fetch::End;
            }
            sourcePosition_ = 0;
        }
        if (chunkCount_ == 0) {
            return Fetch::End;
        }
    }
    const float* from = chunk_.data() + size_t{chunkPosition_} * channels;
    for (uint32_t c = 0; c < channels; ++c) {
        frame[c] = from[c];
    }
    ++chunkPosition_;
    index = sourcePosition_++;
    return Fetch::Frame;
}

bool Sound::resample(float* out, uint32_t frames, double step, uint32_t& produced) {
    const uint32_t channels = format_.channels;
    produced = 0;
    auto ensureNext = [&]() -> Fetch {
        if (nextValid_ || nextEnd_) {
            return Fetch::Frame;
        }
        const Fetch fetch = fetchFrame(next_.data(), nextIndex_);
        if (fetch == Fetch::Frame) {
            nextValid_ = true;
        } else if (fetch == Fetch::End) {
            nextEnd_ = true;
        }
        return fetch == Fetch::Starved ? Fetch::Starved : Fetch::Frame;
    };
    while (produced < frames) {
        if (!primed_) {
            const Fetch fetch = fetchFrame(previous_.data(), previousIndex_);
            if (fetch != Fetch::Frame) {
                return fetch == Fetch::End;
            }
            primed_ = true;
            nextValid_ = nextEnd_ = false;
        }
        while (fraction_ >= 1.0) {
            if (ensureNext() == Fetch::Starved) {
                return false;
            }
            if (!nextValid_) {
                primed_ = false;
                return true;
            }
            previous_ = next_;
            previousIndex_ = nextIndex_;
            nextValid_ = false;
            fraction_ -= 1.0;
        }
        if (ensureNext() == Fetch::Starved) {
            return false;
        }
        float* frame = out + size_t{produced} * channels;
        if (nextValid_ && fraction_ > 0.0) {
            const float t = static_cast<float>(fraction_);
            for (uint32_t c = 0; c < channels; ++c) {
                frame[c] = previous_[c] + t * (next_[c] - previous_[c]);
            }
        } else {
            for (uint32_t c = 0; c < channels; ++c) {
                frame[c] = previous_[c];
            }
        }
        ++produced;
        fraction_ += step;
    }
    return false;
}

void Sound::computeGains(float* gains, double& dopplerPitch) const {
    const uint32_t channels = engine_->channels;
    const float volume = volume_.load(std::memory_order_relaxed);
    dopplerPitch = 1.0;
    if (!spatial_.load(std::memory_order_relaxed)) {
        for (uint32_t c = 0; c < channels; ++c) {
            gains[c] = volume;
        }
        const float pan = pan_.load(std::memory_order_relaxed);
        if (channels >= 2) {
            if (pan < 0.0f) {
                gains[1] *= 1.0f + pan;
            } else {
                gains[0] *= 1.0f - pan;
            }
        }
        return;
    }
    const core::Vec3 listener = engine_->listenerPosition.load();
    const core::Vec3 relative = position_.load() - listener;
    const float distance = core::length(relative);
    float gain = attenuate(
        attenuationModel(), distance, minDistance_.load(std::memory_order_relaxed),
        maxDistance_.load(std::memory_order_relaxed), rolloff_.load(std::memory_order_relaxed));
    gain = std::clamp(gain, minGain_.load(std::memory_order_relaxed),
                      std::max(minGain_.load(std::memory_order_relaxed),
                               maxGain_.load(std::memory_order_relaxed)));
    gain *= volume;
    if (channels == 1) {
        gains[0] = gain;
    } else {
        core::Vec3 local{0, 0, 0};
        if (distance > 1e-4f) {
            const core::Vec3 ahead = normalized(engine_->listenerDirection.load(), {0, 0, -1});
            const core::Vec3 right = normalized(
                core::cross(ahead, normalized(engine_->listenerUp.load(), {0, 1, 0})), {1, 0, 0});
            const core::Vec3 up = core::cross(right, ahead);
            const core::Vec3 toSource = relative * (1.0f / distance);
            local = {core::dot(toSource, right), core::dot(toSource, up),
                     -core::dot(toSource, ahead)};
        }
        float power = 0.0f;
        for (uint32_t c = 0; c < channels; ++c) {
            const core::Vec3 direction = channelDirection(channels, c);
            const bool lfe = direction == kLfe;
            gains[c] = lfe ? 0.0f : 0.5f * (1.0f + core::dot(local, direction));
            power += gains[c] * gains[c];
        }
        const float scale = power > 0.0f ? gain / std::sqrt(power) : 0.0f;
        for (uint32_t c = 0; c < channels; ++c) {
            gains[c] *= scale;
        }
    }
    const float factor = doppler_.load(std::memory_order_relaxed);
    if (factor > 0.0f && distance > 1e-4f) {
        const core::Vec3 toSource = relative * (1.0f / distance);
        constexpr float kLimit = 0.9f * kSpeedOfSound;
        const float towards = std::clamp(
            factor * core::dot(engine_->listenerVelocity.load(), toSource), -kLimit, kLimit);
        const float away =
            std::clamp(factor * core::dot(velocity_.load(), toSource), -kLimit, kLimit);
        dopplerPitch = (kSpeedOfSound + towards) / (kSpeedOfSound + away);
    }
}

void Sound::mix(const float* source, uint32_t frames, const float* targetGains, float* out) {
    const uint32_t in = format_.channels;
    const uint32_t outChannels = engine_->channels;
    const bool spatial = spatial_.load(std::memory_order_relaxed);
    std::array<float, kMaxChannels> start{};
    for (uint32_t c = 0; c < outChannels; ++c) {
        start[c] = gainsValid_ ? gains_[c] : targetGains[c];
    }
    const float inverseIn = 1.0f / static_cast<float>(in);
    const float inverseFrames = 1.0f / static_cast<float>(frames);
    for (uint32_t f = 0; f < frames; ++f) {
        const float* frame = source + size_t{f} * in;
        float* dst = out + size_t{f} * outChannels;
        const float t = static_cast<float>(f + 1) * inverseFrames;
        float mono = 0.0f;
        if (spatial || outChannels == 1) {
            for (uint32_t c = 0; c < in; ++c) {
                mono += frame[c];
            }
            mono = in == 1 ? frame[0] : mono * inverseIn;
        }
        for (uint32_t c = 0; c < outChannels; ++c) {
            float sample;
            if (spatial || outChannels == 1) {
                sample = mono;
            } else if (in == outChannels) {
                sample = frame[c];
            } else if (in == 1) {
                sample = c < 2 ? frame[0] : 0.0f;
            } else {
                sample = c < in ? frame[c] : 0.0f;
            }
            const float gain = start[c] + (targetGains[c] - start[c]) * t;
            dst[c] = sample * gain;
        }
    }
    for (uint32_t c = 0; c < outChannels; ++c) {
        gains_[c] = targetGains[c];
    }
    gainsValid_ = true;
}

void Sound::finishAtEnd(uint32_t observedState) {
    const uint32_t ended = (observedState & ~kPlaying) | kAtEnd;
    // Fails when the caller started, stopped or sought meanwhile: its change wins.
    if (state_.compare_exchange_strong(observedState, ended, std::memory_order_acq_rel)) {
        if (EndCallback callback = endCallback_.load(std::memory_order_acquire)) {
            callback(endUser_.load(std::memory_order_relaxed), *this);
        }
    }
}

bool Sound::process(const float* const*, uint32_t, float* const* outputs, uint32_t frames) {
    // The state first: a seek stored before a start that this block sees is seen as well.
    const uint32_t state = state_.load(std::memory_order_acquire);
    const uint64_t seek = pendingSeek_.exchange(kNoSeek, std::memory_order_acq_rel);
    if (seek != kNoSeek) {
        source_->seek(seek);
        sourcePosition_ = seek;
        chunkPosition_ = chunkCount_ = 0;
        primed_ = nextValid_ = nextEnd_ = false;
        fraction_ = 0.0;
        cursor_.store(seek, std::memory_order_release);
    }
    if ((state & kPlaying) == 0) {
        wasPlaying_ = false;
        return false;
    }
    if (!wasPlaying_) {
        gainsValid_ = false; // a sound that starts takes its gains at once instead of ramping
        wasPlaying_ = true;
    }
    std::array<float, kMaxChannels> gains{};
    double dopplerPitch = 1.0;
    computeGains(gains.data(), dopplerPitch);
    const double step = std::clamp(static_cast<double>(format_.sampleRate) / engine_->sampleRate *
                                       pitch_.load(std::memory_order_relaxed) * dopplerPitch,
                                   kMinStep, kMaxStep);
    float* resampled = engine_->scratch.data();
    uint32_t produced = 0;
    const bool ended = resample(resampled, frames, step, produced);
    std::fill(resampled + size_t{produced} * format_.channels,
              resampled + size_t{frames} * format_.channels, 0.0f);
    mix(resampled, frames, gains.data(), outputs[0]);
    // The next source frame to be heard.
    uint64_t cursor = primed_ ? previousIndex_ + static_cast<uint64_t>(fraction_) : sourcePosition_;
    if (length_ > 0 && cursor >= length_ && looping_.load(std::memory_order_relaxed)) {
        cursor %= length_;
    }
    cursor_.store(cursor, std::memory_order_release);
    if (ended) {
        finishAtEnd(state);
    }
    return true;
}

} // namespace quorlan::audio
