// Devices over SDL2 audio. SDL's audio subsystem is reference-counted: each open device holds
// one reference, so devices work whether or not the window layer initialised SDL.
#include "audio/AudioDevice.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace quorlan::audio {

namespace {

// Open devices, for closeAllDevices. Never touched by device threads.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<AudioDevice*>& registry() {
    static std::vector<AudioDevice*> devices;
    return devices;
}

uint32_t defaultPeriod(uint32_t sampleRate) {
    // SDL wants a power of two: the smallest one of at least 10 ms.
    uint32_t frames = 64;
    while (frames < sampleRate / 100 && frames < 8192) {
        frames *= 2;
    }
    return frames;
}

} // namespace

AudioDevice::~AudioDevice() {
    uninit();
}

Result AudioDevice::init(const DeviceConfig& config) {
    uninit();
    if (config.callback == nullptr || config.channels > kMaxChannels) {
        return Result::InvalidArgs;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return Result::NoBackend;
    }
    const int capture = config.type == DeviceType::Capture ? 1 : 0;
    SDL_AudioSpec native{};
    const bool haveNative = SDL_GetDefaultAudioInfo(nullptr, &native, capture) == 0;
    SDL_AudioSpec desired{};
    desired.format = config.format == SampleFormat::F32 ? AUDIO_F32SYS : AUDIO_S16SYS;
    desired.channels = static_cast<Uint8>(
        config.channels != 0 ? config.channels
                             : std::clamp<int>(haveNative ? native.channels : 2, 1, kMaxChannels));
    desired.freq = static_cast<int>(config.sampleRate != 0          ? config.sampleRate
                                    : haveNative && native.freq > 0 ? native.freq
                                                                    : 48000);
    desired.samples = static_cast<Uint16>(config.periodFrames != 0
                                              ? std::min<uint32_t>(config.periodFrames, 32768)
                                              : defaultPeriod(static_cast<uint32_t>(desired.freq)));
    desired.callback = &AudioDevice::onPlatformCallback;
    desired.userdata = this;
    // Only what the caller left open may differ; anything else SDL converts.
    int allowed = 0;
    if (config.channels == 0) {
        allowed |= SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
    }
    if (config.sampleRate == 0) {
        allowed |= SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
    }
    config_ = config;
    SDL_AudioSpec obtained{};
    std::lock_guard lock(registryMutex());
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(nullptr, capture, &desired, &obtained, allowed);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return Result::NoDevice;
    }
    if (obtained.channels == 0 || obtained.channels > kMaxChannels || obtained.freq <= 0) {
        SDL_CloseAudioDevice(id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return Result::FormatNotSupported;
    }
    id_ = id;
    channels_ = obtained.channels;
    sampleRate_ = static_cast<uint32_t>(obtained.freq);
    periodFrames_ = obtained.samples;
    frameBytes_ = channels_ * (config.format == SampleFormat::F32 ? 4u : 2u);
    started_ = false;
    registry().push_back(this);
    return Result::Success;
}

void AudioDevice::closeLocked() {
    if (id_ == 0) {
        return;
    }
    // After SDL_Quit the subsystem has already closed every device; touching ids then is unsafe.
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) {
        SDL_CloseAudioDevice(id_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    id_ = 0;
    started_ = false;
    auto& devices = registry();
    devices.erase(std::remove(devices.begin(), devices.end(), this), devices.end());
}

void AudioDevice::uninit() {
    std::lock_guard lock(registryMutex());
    closeLocked();
}

Result AudioDevice::start() {
    std::lock_guard lock(registryMutex());
    if (id_ == 0 || SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        return Result::DeviceNotInitialized;
    }
    SDL_PauseAudioDevice(id_, 0);
    started_ = true;
    return Result::Success;
}

Result AudioDevice::stop() {
    std::lock_guard lock(registryMutex());
    if (id_ == 0 || SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        return Result::DeviceNotInitialized;
    }
    SDL_PauseAudioDevice(id_, 1);
    started_ = false;
    return Result::Success;
}

void AudioDevice::onPlatformCallback(void* user, unsigned char* stream, int length) {
    auto* device = static_cast<AudioDevice*>(user);
    const uint32_t frames = length > 0 ? static_cast<uint32_t>(length) / device->frameBytes_ : 0;
    if (device->config_.type == DeviceType::Capture) {
        device->config_.callback(device->config_.user, nullptr, stream, frames);
    } else {
        device->config_.callback(device->config_.user, stream, nullptr, frames);
    }
}

void closeAllDevices() {
    std::lock_guard lock(registryMutex());
    while (!registry().empty()) {
        registry().back()->closeLocked();
    }
}

} // namespace quorlan::audio
