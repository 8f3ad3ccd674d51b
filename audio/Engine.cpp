// The engine: owns the graph, the playback device (or none), the stream loader and the cache of
// decoded files that its sounds share.
#include "audio/Engine.h"

#include "audio/AudioDevice.h"
#include "audio/Decoder.h"
#include "audio/detail/AtomicVec3.h"
#include "audio/detail/EngineState.h"

#include <cmath>

namespace quorlan::audio {

namespace {

core::Vec3 finiteOr(const core::Vec3& v, const core::Vec3& fallback) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : fallback;
}

} // namespace

struct Engine::Impl {
    detail::EngineState state;
    std::unique_ptr<NodeGraph> graph;
    AudioDevice device;
    bool initialized = false;
    bool hasDevice = false;
    std::atomic<uint64_t> time{0};

    static void onDevice(void* user, void* output, const void*, uint32_t frames) {
        auto* impl = static_cast<Impl*>(user);
        impl->graph->read(static_cast<float*>(output), frames);
        impl->time.fetch_add(frames, std::memory_order_relaxed);
    }
};

Engine::Engine() : impl_(std::make_unique<Impl>()) {}

Engine::~Engine() {
    uninit();
}

Result Engine::init(const EngineConfig& config) {
    uninit();
    if (config.channels > kMaxChannels) {
        return Result::InvalidArgs;
    }
    uint32_t channels = config.channels != 0 ? config.channels : 2;
    uint32_t sampleRate = config.sampleRate != 0 ? config.sampleRate : 48000;
    if (!config.noDevice) {
        DeviceConfig device;
        device.type = DeviceType::Playback;
        device.format = SampleFormat::F32;
        device.channels = config.channels;
        device.sampleRate = config.sampleRate;
        device.periodFrames = config.periodFrames;
        device.callback = &Impl::onDevice;
        device.user = impl_.get();
        const Result result = impl_->device.init(device);
        if (result != Result::Success) {
            return result;
        }
        channels = impl_->device.channels();
        sampleRate = impl_->device.sampleRate();
    }
    impl_->graph = std::make_unique<NodeGraph>(channels);
    impl_->state.init(channels, sampleRate, !config.noDevice);
    impl_->hasDevice = !config.noDevice;
    impl_->time.store(0, std::memory_order_relaxed);
    impl_->initialized = true;
    if (impl_->hasDevice && !config.noAutoStart) {
        impl_->device.start();
    }
    return Result::Success;
}

void Engine::uninit() {
    if (!impl_->initialized) {
        return;
    }
    // The device thread is gone once the device is closed; only then may the graph go.
    impl_->device.uninit();
    impl_->state.shutdown();
    impl_->graph.reset();
    impl_->initialized = false;
    impl_->hasDevice = false;
}

detail::EngineState& Engine::state() {
    return impl_->state;
}

bool Engine::isInitialized() const {
    return impl_->initialized;
}
bool Engine::hasDevice() const {
    return impl_->hasDevice;
}

Result Engine::start() {
    if (!impl_->initialized) {
        return Result::InvalidOperation;
    }
    return impl_->hasDevice ? impl_->device.start() : Result::Success;
}

Result Engine::stop() {
    if (!impl_->initialized) {
        return Result::InvalidOperation;
    }
    return impl_->hasDevice ? impl_->device.stop() : Result::Success;
}

uint32_t Engine::channels() const {
    return impl_->state.channels;
}
uint32_t Engine::sampleRate() const {
    return impl_->state.sampleRate;
}
NodeGraph& Engine::graph() {
    return *impl_->graph;
}
Node& Engine::endpoint() {
    return impl_->graph->endpoint();
}

Result Engine::readPcmFrames(float* out, uint64_t frames) {
    if (out == nullptr) {
        return Result::InvalidArgs;
    }
    if (!impl_->initialized || impl_->hasDevice) {
        const uint32_t channels = impl_->initialized ? impl_->state.channels : 1;
        std::fill(out, out + frames * channels, 0.0f);
        return Result::InvalidOperation;
    }
    impl_->graph->read(out, frames);
    impl_->time.fetch_add(frames, std::memory_order_relaxed);
    return Result::Success;
}

uint64_t Engine::timeInFrames() const {
    return impl_->time.load(std::memory_order_relaxed);
}

void Engine::setVolume(float volume) {
    if (impl_->graph) {
        impl_->graph->setVolume(std::isfinite(volume) ? volume : 0.0f);
    }
}

float Engine::volume() const {
    return impl_->graph ? impl_->graph->volume() : 0.0f;
}

void Engine::setListenerPosition(const core::Vec3& position) {
    impl_->state.listenerPosition.store(finiteOr(position, {}));
}
core::Vec3 Engine::listenerPosition() const {
    return impl_->state.listenerPosition.load();
}

void Engine::setListenerDirection(const core::Vec3& direction) {
    impl_->state.listenerDirection.store(finiteOr(direction, {0, 0, -1}));
}
core::Vec3 Engine::listenerDirection() const {
    return impl_->state.listenerDirection.load();
}

void Engine::setListenerWorldUp(const core::Vec3& up) {
    impl_->state.listenerUp.store(finiteOr(up, {0, 1, 0}));
}
core::Vec3 Engine::listenerWorldUp() const {
    return impl_->state.listenerUp.load();
}

void Engine::setListenerVelocity(const core::Vec3& velocity) {
    impl_->state.listenerVelocity.store(finiteOr(velocity, {}));
}
core::Vec3 Engine::listenerVelocity() const {
    return impl_->state.listenerVelocity.load();
}

uint32_t Engine::devicePeriodFrames() const {
    return impl_->hasDevice ? impl_->device.periodFrames() : 0;
}
uint32_t Engine::devicePeriodCount() const {
    return impl_->hasDevice ? impl_->device.periodCount() : 0;
}
uint32_t Engine::deviceSampleRate() const {
    return impl_->hasDevice ? impl_->device.sampleRate() : 0;
}

} // namespace quorlan::audio
