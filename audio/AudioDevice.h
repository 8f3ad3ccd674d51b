// Playback and capture devices of the operating system's sound output. A device calls its
// call-back on its own thread with interleaved frames in the format asked for; when the hardware
// differs, the platform layer converts.
#pragma once

#include "audio/AudioTypes.h"

#include <cstdint>

namespace quorlan::audio {

enum class DeviceType { Playback, Capture };
enum class SampleFormat { F32, S16 };

// Device thread. Playback fills `output`; capture reads `input`; the other pointer is null.
using DeviceCallback = void (*)(void* user, void* output, const void* input, uint32_t frames);

struct DeviceConfig {
    DeviceType type = DeviceType::Playback;
    SampleFormat format = SampleFormat::F32;
    uint32_t channels = 0;     // 0: the default device's own
    uint32_t sampleRate = 0;   // 0: the default device's own
    uint32_t periodFrames = 0; // 0: about 10 ms
    DeviceCallback callback = nullptr;
    void* user = nullptr;
};

class AudioDevice {
public:
    AudioDevice() = default;
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Opens the default device, stopped. NoBackend when the platform has no sound system,
    // NoDevice when no device opens.
    Result init(const DeviceConfig& config);
    // Closes the device; the call-back has returned for good once this returns. Safe after the
    // platform's sound system was shut down.
    void uninit();
    Result start();
    Result stop();
    bool isInitialized() const { return id_ != 0; }
    bool isStarted() const { return started_; }

    uint32_t channels() const { return channels_; }
    uint32_t sampleRate() const { return sampleRate_; }
    uint32_t periodFrames() const { return periodFrames_; }
    // Buffers the platform keeps queued; it does not tell, so this is its usual double buffer.
    uint32_t periodCount() const { return id_ != 0 ? 2 : 0; }

private:
    friend void closeAllDevices();
    static void onPlatformCallback(void* user, unsigned char* stream, int length);
    void closeLocked();

    uint32_t id_ = 0;
    bool started_ = false;
    DeviceConfig config_;
    uint32_t channels_ = 0;
    uint32_t sampleRate_ = 0;
    uint32_t periodFrames_ = 0;
    uint32_t frameBytes_ = 0;
};

// Closes every open device; for the program's shutdown, before the platform layer quits, so no
// device call-back runs into a half torn-down process. Owners may still call uninit afterwards.
void closeAllDevices();

} // namespace quorlan::audio
