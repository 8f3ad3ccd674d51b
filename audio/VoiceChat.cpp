// Voice chat: capture and playback devices of its own (16 kHz mono, 16-bit), a capture ring and
// per-player queues under one mutex that the device call-backs share with the main thread.
#include "audio/VoiceChat.h"

#include "core/FrameBudget.h"

#include "audio/AudioDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace quorlan::audio {

namespace {

constexpr int kBias = 132;
constexpr int kClip = 32635;
constexpr size_t kMaxMuted = 1024;

std::atomic<VoiceChat*> gInstance{nullptr};

// A fixed ring of samples: no allocation once built, so the call-backs never allocate or free.
class SampleRing {
public:
    explicit SampleRing(size_t capacity) : samples_(capacity) {}
    size_t size() const { return count_; }
    void clear() { head_ = count_ = 0; }
    // Appends, dropping the oldest samples beyond the capacity.
    void push(const int16_t* data, size_t n) {
        const size_t capacity = samples_.size();
        if (n >= capacity) {
            data += n - capacity;
            n = capacity;
        }
        const size_t overflow = count_ + n > capacity ? count_ + n - capacity : 0;
        drop(overflow);
        for (size_t i = 0; i < n; ++i) {
            samples_[(head_ + count_ + i) % capacity] = data[i];
        }
        count_ += n;
    }
    int16_t at(size_t i) const { return samples_[(head_ + i) % samples_.size()]; }
    void drop(size_t n) {
        n = std::min(n, count_);
        head_ = (head_ + n) % samples_.size();
        count_ -= n;
    }

private:
    std::vector<int16_t> samples_;
    size_t head_ = 0;
    size_t count_ = 0;
};

struct Peer {
    SampleRing queue{VoiceChat::kPeerQueueLimit};
    bool playing = false;
    float gain = 1.0f;
    bool muted = false;
    core::Vec3 position{};
    bool hasPosition = false;
    int64_t lastHeard = 0;
    int64_t lastActivity = 0; // heard or placed
};

float distance(const core::Vec3& a, const core::Vec3& b) {
    return core::length(a - b);
}

} // namespace

uint8_t muLawEncode(int16_t sample) {
    int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    int magnitude = std::min(value < 0 ? -value : value, kClip) + kBias;
    int exponent = 0;
    for (int bit = 14, e = 7; bit >= 8; --bit, --e) {
        if ((magnitude >> bit) & 1) {
            exponent = e;
            break;
        }
    }
    const int mantissa = (magnitude >> (exponent + 3)) & 15;
    return static_cast<uint8_t>(~(sign | exponent << 4 | mantissa));
}

int16_t muLawDecode(uint8_t code) {
    const int inverted = static_cast<uint8_t>(~code);
    const int t = (((inverted & 15) << 3) | kBias) << ((inverted >> 4) & 7);
    return static_cast<int16_t>((code & 0x80) != 0 ? t - kBias : kBias - t);
}

struct VoiceChat::Impl {
    VoiceChat* owner = nullptr;
    Clock clock = nullptr;
    AudioDevice capture;
    AudioDevice playback;
    bool captureRunning = false;
    bool playbackRunning = false;
    bool started = false;

    mutable std::mutex mutex; // guards captured, peers and muted
    SampleRing captured{kCaptureLimit};
    std::map<uint32_t, std::unique_ptr<Peer>> peers;
    std::set<uint32_t> muted;

    std::atomic<float> micLevel{0.0f};
    int64_t lastSent = 0; // main thread only

    static void onCaptureDevice(void* user, void*, const void* input, uint32_t frames) {
        auto* impl = static_cast<Impl*>(user);
        impl->owner->onCapture(static_cast<const int16_t*>(input), frames);
    }
    static void onPlaybackDevice(void* user, void* output, const void*, uint32_t frames) {
        auto* impl = static_cast<Impl*>(user);
        impl->owner->onPlayback(static_cast<int16_t*>(output), frames);
    }

    bool openDevice(AudioDevice& device, DeviceType type) {
        DeviceConfig config;
        config.type = type;
        config.format = SampleFormat::S16;
        config.channels = 1;
        config.sampleRate = kSampleRate; // SDL converts when the hardware differs
        config.periodFrames = 256;
        config.callback = type == DeviceType::Capture ? &onCaptureDevice : &onPlaybackDevice;
        config.user = this;
        if (device.init(config) != Result::Success) {
            return false;
        }
        if (device.start() != Result::Success) {
            device.uninit();
            return false;
        }
        return true;
    }

    void openCapture() {
        captureRunning = openDevice(capture, DeviceType::Capture);
        if (!captureRunning) {
            std::fputs("[Voz] No hay microfono (solo se escucha)\n", stderr);
        }
    }

    void closeCapture() {
        capture.uninit();
        captureRunning = false;
        {
            std::lock_guard lock(mutex);
            captured.clear();
        }
        micLevel.store(0.0f, std::memory_order_relaxed);
    }

    // Forgets players neither heard nor placed for a while; with `room`, also makes room for
    // one more by forgetting the least recently active. Under the mutex.
    void pruneLocked(int64_t now, bool room) {
        for (auto it = peers.begin(); it != peers.end();) {
            const bool stale = now - it->second->lastActivity > kPeerTimeoutNs;
            it = stale ? peers.erase(it) : std::next(it);
        }
        if (room && peers.size() >= kMaxPeers) {
            auto oldest = std::min_element(peers.begin(), peers.end(), [](auto& a, auto& b) {
                return a.second->lastActivity < b.second->lastActivity;
            });
            peers.erase(oldest);
        }
    }

    Peer& peerLocked(uint32_t id, int64_t now) {
        auto it = peers.find(id);
        if (it != peers.end()) {
            return *it->second;
        }
        pruneLocked(now, true);
        auto peer = std::make_unique<Peer>();
        peer->muted = muted.count(id) != 0;
        peer->lastActivity = now;
        return *peers.emplace(id, std::move(peer)).first->second;
    }
};

int64_t VoiceChat::steadyNow() {
    return jobs::FrameBudget::steadyNowNs();
}

VoiceChat* VoiceChat::instance() {
    return gInstance.load(std::memory_order_acquire);
}

void VoiceChat::setInstance(VoiceChat* chat) {
    gInstance.store(chat, std::memory_order_release);
}

VoiceChat::VoiceChat(Clock clock) : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    impl_->clock = clock != nullptr ? clock : &VoiceChat::steadyNow;
}

VoiceChat::~VoiceChat() {
    stop();
    VoiceChat* self = this;
    gInstance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void VoiceChat::setMode(int32_t mode) {
    mode_ = mode;
    if (!impl_->started) {
        return;
    }
    if (mode_ != 0 && !impl_->captureRunning) {
        impl_->openCapture();
    } else if (mode_ == 0 && impl_->captureRunning) {
        impl_->closeCapture();
    }
}

bool VoiceChat::start(std::string* error) {
    if (impl_->captureRunning || impl_->playbackRunning) {
        return true;
    }
    impl_->started = true;
    if (mode_ != 0) {
        impl_->openCapture();
    }
    impl_->playbackRunning = impl_->openDevice(impl_->playback, DeviceType::Playback);
    if (!impl_->playbackRunning && error != nullptr) {
        *error = "no se pudo abrir la salida de audio";
    }
    return impl_->playbackRunning;
}

void VoiceChat::stop() {
    impl_->capture.uninit();
    impl_->playback.uninit();
    impl_->captureRunning = impl_->playbackRunning = false;
    impl_->started = false;
    std::lock_guard lock(impl_->mutex);
    impl_->captured.clear();
    impl_->peers.clear();
    impl_->muted.clear();
}

bool VoiceChat::isActive() const {
    return impl_->captureRunning || impl_->playbackRunning;
}

bool VoiceChat::isCapturing() const {
    return impl_->captureRunning;
}

std::vector<VoiceChat::Packet> VoiceChat::takeCaptured() {
    std::vector<int16_t> samples;
    const int64_t now = impl_->clock();
    {
        std::lock_guard lock(impl_->mutex);
        const size_t whole = impl_->captured.size() / kFrameSamples * kFrameSamples;
        samples.resize(whole);
        for (size_t i = 0; i < whole; ++i) {
            samples[i] = impl_->captured.at(i);
        }
        impl_->captured.drop(whole);
        impl_->pruneLocked(now, false);
    }
    std::vector<Packet> packets;
    for (size_t offset = 0; offset < samples.size(); offset += kFrameSamples) {
        const int16_t* frame = samples.data() + offset;
        double sum = 0.0;
        for (uint32_t i = 0; i < kFrameSamples; ++i) {
            const double x = frame[i] * static_cast<double>(micGain) / 32768.0;
            sum += x * x;
        }
        const double rms = std::sqrt(sum / kFrameSamples);
        impl_->micLevel.store(static_cast<float>(std::min(1.0, 4.0 * rms)),
                              std::memory_order_relaxed);
        const bool send = (mode_ == 1 && talking) || (mode_ == 2 && rms >= threshold);
        if (!send) {
            continue;
        }
        impl_->lastSent = now;
        Packet packet(kFrameSamples);
        for (uint32_t i = 0; i < kFrameSamples; ++i) {
            const double scaled =
                std::clamp(frame[i] * static_cast<double>(micGain), -32768.0, 32767.0);
            packet[i] = muLawEncode(static_cast<int16_t>(std::isfinite(scaled) ? scaled : 0.0));
        }
        packets.push_back(std::move(packet));
    }
    return packets;
}

void VoiceChat::pushRemote(uint32_t peerId, const uint8_t* data, size_t size) {
    if (peerId == 0 || data == nullptr || size == 0) {
        return;
    }
    // Decoded outside the lock: only the append holds up the playback thread.
    std::vector<int16_t> samples(std::min<size_t>(size, kPeerQueueLimit));
    const uint8_t* tail = data + (size - samples.size()); // older samples would be dropped anyway
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = muLawDecode(tail[i]);
    }
    const int64_t now = impl_->clock();
    std::lock_guard lock(impl_->mutex);
    Peer& peer = impl_->peerLocked(peerId, now);
    peer.lastHeard = now;
    peer.lastActivity = now;
    peer.gain = 1.0f;
    if (proximity > 0.0f && peer.hasPosition) {
        const float g =
            std::clamp(1.0f - distance(peer.position, listenerPosition) / proximity, 0.0f, 1.0f);
        peer.gain = g * g;
    }
    peer.queue.push(samples.data(), samples.size());
}

void VoiceChat::setPeerPosition(uint32_t peerId, const core::Vec3& position) {
    const int64_t now = impl_->clock();
    std::lock_guard lock(impl_->mutex);
    Peer& peer = impl_->peerLocked(peerId, now);
    peer.position = position;
    peer.hasPosition = true;
    peer.lastActivity = now;
}

void VoiceChat::setMuted(uint32_t peerId, bool muted) {
    std::lock_guard lock(impl_->mutex);
    if (muted) {
        if (impl_->muted.size() < kMaxMuted) {
            impl_->muted.insert(peerId);
        }
    } else {
        impl_->muted.erase(peerId);
    }
    auto it = impl_->peers.find(peerId);
    if (it != impl_->peers.end()) {
        it->second->muted = impl_->muted.count(peerId) != 0;
    }
}

bool VoiceChat::isMuted(uint32_t peerId) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->muted.count(peerId) != 0;
}

bool VoiceChat::isSpeaking() const {
    return impl_->lastSent != 0 && impl_->clock() - impl_->lastSent < kSpeakingNs;
}

bool VoiceChat::isSpeaking(uint32_t peerId) const {
    const int64_t now = impl_->clock();
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->peers.find(peerId);
    return it != impl_->peers.end() && it->second->lastHeard != 0 &&
           now - it->second->lastHeard < kSpeakingNs;
}

float VoiceChat::micLevel() const {
    return impl_->micLevel.load(std::memory_order_relaxed);
}

size_t VoiceChat::peerCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->peers.size();
}

void VoiceChat::onCapture(const int16_t* samples, uint32_t count) {
    if (samples == nullptr || count == 0) {
        return;
    }
    std::lock_guard lock(impl_->mutex);
    impl_->captured.push(samples, count);
}

void VoiceChat::onPlayback(int16_t* out, uint32_t frames) {
    if (out == nullptr) {
        return;
    }
    std::fill(out, out + frames, int16_t{0});
    const float gainAll = volume.load(std::memory_order_relaxed);
    std::lock_guard lock(impl_->mutex);
    for (auto& [id, peerPtr] : impl_->peers) {
        Peer& peer = *peerPtr;
        if (!peer.playing) {
            if (peer.queue.size() < kJitterSamples) {
                continue;
            }
            peer.playing = true;
        }
        if (peer.queue.size() == 0) {
            peer.playing = false;
            continue;
        }
        // The volume comes from scripts: keep the product inside what an int can hold.
        const float raw = gainAll * peer.gain;
        const float c =
            peer.muted || !std::isfinite(raw) ? 0.0f : std::clamp(raw, -1000.0f, 1000.0f);
        const size_t n = std::min<size_t>(frames, peer.queue.size());
        for (size_t i = 0; i < n; ++i) {
            const int sum = out[i] + static_cast<int>(c * static_cast<float>(peer.queue.at(i)));
            out[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
        }
        peer.queue.drop(n);
    }
}

} // namespace quorlan::audio
