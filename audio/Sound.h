// A playing sound: a source node of the engine's graph that reads a file (decoded into memory or
// streamed) or a custom DataSource, resamples it for pitch, rate and Doppler, and spatialises it
// around the engine's listener. Attached to the endpoint when created; its setters are
// thread-safe and take effect at the next mixed block.
#pragma once

#include "audio/AudioTypes.h"
#include "audio/NodeGraph.h"
#include "audio/detail/AtomicVec3.h"
#include "core/Math.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace quorlan::audio {

namespace detail {
struct EngineState;
}
class Engine;
struct DecodedAudio;

// Flags of Sound::initFromFile and initFromDataSource.
inline constexpr uint32_t kSoundStream = 1u << 0; // stream from disk instead of decoding whole
inline constexpr uint32_t kSoundNoSpatialization = 1u << 1;

enum class AttenuationModel { None, Inverse, Linear, Exponential };

class Sound final : public Node {
public:
    Sound() = default;
    ~Sound() override;

    // Decoded files are shared by every sound of the engine that has the same path open.
    Result initFromFile(Engine& engine, const std::filesystem::path& path, uint32_t flags);
    // `source` must outlive the sound; the mixer calls it once the sound plays.
    Result initFromDataSource(Engine& engine, DataSource& source, uint32_t flags);
    // Stops the sound and detaches it; the mixer is done with it when this returns.
    void uninit();

    Result start();
    Result stop();
    bool isPlaying() const;
    // A sound that is not looping stopped at its end. Seeking clears it; starting a sound at its
    // end rewinds it first.
    bool atEnd() const;

    // In frames of the source's rate.
    Result seekToPcmFrame(uint64_t frame);
    uint64_t cursorInPcmFrames() const;
    // 0 when the length is not known.
    uint64_t lengthInPcmFrames() const { return length_; }
    uint32_t sampleRate() const { return format_.sampleRate; }
    uint32_t sourceChannels() const { return format_.channels; }

    // Called on the mixing thread when the sound stops at its end (never while looping).
    using EndCallback = void (*)(void* user, Sound& sound);
    void setEndCallback(EndCallback callback, void* user);

    void setVolume(float volume);
    float volume() const;
    // Playback rate factor; clamped to [0.01, 16].
    void setPitch(float pitch);
    float pitch() const;
    // Balance of a sound without spatialisation: -1 left, 0 centre, 1 right.
    void setPan(float pan);
    float pan() const;
    void setLooping(bool looping);
    bool isLooping() const;
    void setSpatializationEnabled(bool enabled);
    bool isSpatializationEnabled() const;

    void setPosition(const core::Vec3& position);
    core::Vec3 position() const;
    void setVelocity(const core::Vec3& velocity);
    core::Vec3 velocity() const;
    void setAttenuationModel(AttenuationModel model);
    AttenuationModel attenuationModel() const;
    void setMinDistance(float distance);
    float minDistance() const;
    void setMaxDistance(float distance);
    float maxDistance() const;
    void setRolloff(float rolloff);
    float rolloff() const;
    void setMinGain(float gain);
    void setMaxGain(float gain);
    void setDopplerFactor(float factor);
    float dopplerFactor() const;

protected:
    bool process(const float* const* inputs, uint32_t inputFrames, float* const* outputs,
                 uint32_t frames) override;

private:
    enum class Fetch { Frame, End, Starved };

    Result initCommon(Engine& engine, uint32_t flags);
    Fetch fetchFrame(float* frame, uint64_t& index);
    // Fills up to `frames` resampled source frames; true when the data ended (not looping).
    bool resample(float* out, uint32_t frames, double step, uint32_t& produced);
    void computeGains(float* gains, double& dopplerPitch) const;
    void mix(const float* source, uint32_t frames, const float* targetGains, float* out);
    void finishAtEnd(uint32_t observedState);

    detail::EngineState* engine_ = nullptr;
    DataSource* source_ = nullptr;
    std::unique_ptr<DataSource> ownedSource_;
    void* streamed_ = nullptr; // the owned source when it streams (for the loop hint)
    std::shared_ptr<const DecodedAudio> decoded_;
    DataFormat format_;
    uint64_t length_ = 0;

    // Bit 0 playing, bit 1 at end, the rest counts changes made by the caller so that the mixer
    // never overwrites a start or seek that raced with the end of the data.
    std::atomic<uint32_t> state_{0};
    std::atomic<uint64_t> pendingSeek_{~uint64_t{0}};
    std::atomic<uint64_t> cursor_{0};
    std::atomic<EndCallback> endCallback_{nullptr};
    std::atomic<void*> endUser_{nullptr};

    std::atomic<float> volume_{1.0f};
    std::atomic<float> pitch_{1.0f};
    std::atomic<float> pan_{0.0f};
    std::atomic<bool> looping_{false};
    std::atomic<bool> spatial_{true};
    detail::AtomicVec3 position_;
    detail::AtomicVec3 velocity_;
    std::atomic<int> attenuation_{static_cast<int>(AttenuationModel::Inverse)};
    std::atomic<float> minDistance_{1.0f};
    std::atomic<float> maxDistance_{3.4e38f};
    std::atomic<float> rolloff_{1.0f};
    std::atomic<float> minGain_{0.0f};
    std::atomic<float> maxGain_{1.0f};
    std::atomic<float> doppler_{1.0f};

    // Mixer-only.
    std::vector<float> chunk_; // source frames read ahead
    uint32_t chunkPosition_ = 0;
    uint32_t chunkCount_ = 0;
    uint64_t sourcePosition_ = 0; // source frame of the next fetched frame
    std::array<float, kMaxChannels> previous_{};
    std::array<float, kMaxChannels> next_{};
    uint64_t previousIndex_ = 0;
    uint64_t nextIndex_ = 0;
    bool primed_ = false;
    bool nextValid_ = false;
    bool nextEnd_ = false;
    double fraction_ = 0.0;
    std::array<float, kMaxChannels> gains_{};
    bool gainsValid_ = false;
    bool wasPlaying_ = false;
};

} // namespace quorlan::audio
