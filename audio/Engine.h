// The sound engine: a node graph mixed either by the default playback device or, without a
// device, by whoever calls readPcmFrames (tests, headless runs, offline renders); one listener
// that spatialised sounds are heard from.
#pragma once

#include "audio/AudioTypes.h"
#include "audio/NodeGraph.h"
#include "core/Math.h"

#include <cstdint>
#include <memory>

namespace quorlan::audio {

namespace detail {
struct EngineState;
}

struct EngineConfig {
    // Mix into memory through readPcmFrames instead of a device.
    bool noDevice = false;
    uint32_t channels = 0;     // 0: the device's own, 2 without a device
    uint32_t sampleRate = 0;   // 0: the device's own, 48000 without a device
    uint32_t periodFrames = 0; // 0: about 10 ms
    // Leave the device stopped until start().
    bool noAutoStart = false;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // NoBackend or NoDevice when no playback device opens.
    Result init(const EngineConfig& config);
    // Every sound and node of the engine must be uninitialised first.
    void uninit();
    bool isInitialized() const;
    bool hasDevice() const;
    Result start();
    Result stop();

    uint32_t channels() const;
    uint32_t sampleRate() const;
    NodeGraph& graph();
    Node& endpoint();

    // Device-less engines only: mixes `frames` interleaved frames into `out`. InvalidOperation
    // (and silence) on an engine that has a device, whose mix belongs to the device thread.
    Result readPcmFrames(float* out, uint64_t frames);
    // Frames mixed since init.
    uint64_t timeInFrames() const;

    void setVolume(float volume);
    float volume() const;

    // The listener; thread-safe, read by the mixer once per block.
    void setListenerPosition(const core::Vec3& position);
    core::Vec3 listenerPosition() const;
    // Where the listener looks; (0, 0, -1) at first.
    void setListenerDirection(const core::Vec3& direction);
    core::Vec3 listenerDirection() const;
    void setListenerWorldUp(const core::Vec3& up);
    core::Vec3 listenerWorldUp() const;
    // Metres per second, for the Doppler shift.
    void setListenerVelocity(const core::Vec3& velocity);
    core::Vec3 listenerVelocity() const;

    // The device's buffer, for latency estimates; 0 without a device.
    uint32_t devicePeriodFrames() const;
    uint32_t devicePeriodCount() const;
    uint32_t deviceSampleRate() const;

private:
    friend class Sound;
    detail::EngineState& state();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorlan::audio
