// The stream ring. Samples are relaxed atomics: a follower may copy frames while the writer
// overwrites them, and throws such a copy away afterwards; with atomics that race is defined.
#include "audio/AudioStream.h"

#include "core/FrameBudget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace quorlan::audio {

struct AudioStream::Impl {
    struct ReaderSlot {
        std::atomic<bool> active{false};
        std::atomic<uint64_t> position{0};
    };

    uint32_t sampleRate = 1;
    uint32_t channels = 1;
    uint64_t capacity = 64;
    std::unique_ptr<std::atomic<float>[]> samples;
    SteadyClock clock = nullptr;

    // Published with release after the samples it covers.
    std::atomic<uint64_t> writePosition{0};
    // The end of the frames being written, announced before their samples are stored: a
    // follower that checks only writePosition after copying would miss a write in progress.
    std::atomic<uint64_t> writeIntent{0};
    std::array<ReaderSlot, kReaderSlots> readers;
    // Published with release after lastReadFrames was reset.
    std::atomic<int32_t> primaryReader{-1};
    std::mutex mutex; // serialises openReader and closeReader
    // Sequence counter of the segment pair: odd while restart changes it.
    std::atomic<uint32_t> segmentSequence{0};
    std::atomic<uint64_t> segmentStartFrame{0};
    std::atomic<double> segmentStartTime{0.0};
    std::atomic<int64_t> lastReadTimeNs{0};
    std::atomic<uint32_t> lastReadFrames{0}; // 0 switches the clock's extrapolation off
    std::atomic<double> outputLatency{0.0};

    struct Segment {
        uint64_t startFrame;
        double startTime;
    };
    Segment segment() const {
        for (;;) {
            const uint32_t before = segmentSequence.load(std::memory_order_seq_cst);
            const uint64_t frame = segmentStartFrame.load(std::memory_order_relaxed);
            const double time = segmentStartTime.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if ((before & 1) == 0 && segmentSequence.load(std::memory_order_relaxed) == before) {
                return {frame, time};
            }
        }
    }

    // Copies n frames between the ring (from ring position p) and a flat buffer, in at most two
    // pieces.
    void copyOut(uint64_t position, float* out, uint64_t n) const {
        const uint64_t slot = position % capacity;
        const uint64_t first = std::min(n, capacity - slot);
        const std::atomic<float>* src = samples.get() + slot * channels;
        for (uint64_t i = 0; i < first * channels; ++i) {
            out[i] = src[i].load(std::memory_order_relaxed);
        }
        src = samples.get();
        for (uint64_t i = 0; i < (n - first) * channels; ++i) {
            out[first * channels + i] = src[i].load(std::memory_order_relaxed);
        }
    }
    void copyIn(uint64_t position, const float* in, uint64_t n) {
        const uint64_t slot = position % capacity;
        const uint64_t first = std::min(n, capacity - slot);
        std::atomic<float>* dst = samples.get() + slot * channels;
        for (uint64_t i = 0; i < first * channels; ++i) {
            dst[i].store(in[i], std::memory_order_relaxed);
        }
        dst = samples.get();
        for (uint64_t i = 0; i < (n - first) * channels; ++i) {
            dst[i].store(in[first * channels + i], std::memory_order_relaxed);
        }
    }
};

int64_t AudioStream::steadyNow() {
    return jobs::FrameBudget::steadyNowNs();
}

AudioStream::AudioStream(uint32_t sampleRate, uint32_t channels, double bufferSeconds,
                         SteadyClock clock)
    : impl_(std::make_unique<Impl>()) {
    impl_->sampleRate = std::max<uint32_t>(1, sampleRate);
    impl_->channels = std::max<uint32_t>(1, channels);
    const double seconds = std::isfinite(bufferSeconds) ? std::max(0.01, bufferSeconds) : 0.01;
    // Capped so that a wild argument cannot ask for an absurd allocation (about an hour).
    const double frames = std::min(seconds * impl_->sampleRate, 3600.0 * impl_->sampleRate);
    impl_->capacity = std::max<uint64_t>(64, static_cast<uint64_t>(frames));
    const uint64_t total = impl_->capacity * impl_->channels;
    impl_->samples = std::make_unique<std::atomic<float>[]>(total);
    for (uint64_t i = 0; i < total; ++i) {
        impl_->samples[i].store(0.0f, std::memory_order_relaxed);
    }
    impl_->clock = clock != nullptr ? clock : &AudioStream::steadyNow;
}

AudioStream::~AudioStream() = default;

uint32_t AudioStream::sampleRate() const {
    return impl_->sampleRate;
}
uint32_t AudioStream::channels() const {
    return impl_->channels;
}
uint64_t AudioStream::capacity() const {
    return impl_->capacity;
}

void AudioStream::setOutputLatency(double seconds) {
    impl_->outputLatency.store(std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0,
                               std::memory_order_relaxed);
}

uint64_t AudioStream::writableFrames() const {
    const int32_t primary = impl_->primaryReader.load(std::memory_order_acquire);
    if (primary < 0) {
        return impl_->capacity;
    }
    const uint64_t written = impl_->writePosition.load(std::memory_order_relaxed);
    const uint64_t read = impl_->readers[primary].position.load(std::memory_order_acquire);
    const uint64_t lag = written > read ? written - read : 0;
    return lag > impl_->capacity ? 0 : impl_->capacity - lag;
}

uint64_t AudioStream::write(const float* frames, uint64_t count) {
    if (frames == nullptr || count == 0) {
        return 0;
    }
    const uint64_t n = std::min(count, writableFrames());
    if (n == 0) {
        return 0;
    }
    const uint64_t position = impl_->writePosition.load(std::memory_order_relaxed);
    impl_->writeIntent.store(position + n, std::memory_order_relaxed);
    // Pairs with the acquire fence in read: a follower that sees any of the new samples also
    // sees this intent.
    std::atomic_thread_fence(std::memory_order_release);
    impl_->copyIn(position, frames, n);
    impl_->writePosition.store(position + n, std::memory_order_release);
    return n;
}

void AudioStream::restart(double mediaTime) {
    const uint64_t written = impl_->writePosition.load(std::memory_order_acquire);
    const uint32_t sequence = impl_->segmentSequence.load(std::memory_order_relaxed);
    impl_->segmentSequence.store(sequence + 1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_release);
    impl_->segmentStartFrame.store(written, std::memory_order_relaxed);
    impl_->segmentStartTime.store(std::isfinite(mediaTime) ? mediaTime : 0.0,
                                  std::memory_order_relaxed);
    impl_->segmentSequence.store(sequence + 2, std::memory_order_seq_cst);
    for (Impl::ReaderSlot& reader : impl_->readers) {
        // Sequentially consistent with openReader's activation: either this loop sees a reader
        // that is opening, or that reader sees the new segment.
        if (reader.active.load(std::memory_order_seq_cst)) {
            reader.position.store(written, std::memory_order_release);
        }
    }
    impl_->lastReadFrames.store(0, std::memory_order_relaxed);
}

int32_t AudioStream::openReader(bool primary) {
    std::lock_guard lock(impl_->mutex);
    int32_t slot = -1;
    for (uint32_t i = 0; i < kReaderSlots; ++i) {
        if (!impl_->readers[i].active.load(std::memory_order_acquire)) {
            slot = static_cast<int32_t>(i);
            break;
        }
    }
    if (slot < 0) {
        return -1;
    }
    const int32_t current = impl_->primaryReader.load(std::memory_order_acquire);
    const uint64_t written = impl_->writePosition.load(std::memory_order_acquire);
    uint64_t start;
    if (current >= 0) {
        start = impl_->readers[current].position.load(std::memory_order_acquire);
    } else if (primary) {
        const uint64_t oldest = written > impl_->capacity ? written - impl_->capacity : 0;
        start = std::max(impl_->segment().startFrame, oldest);
    } else {
        start = written;
    }
    Impl::ReaderSlot& reader = impl_->readers[slot];
    reader.position.store(start, std::memory_order_relaxed);
    reader.active.store(true, std::memory_order_seq_cst);
    if (primary && current < 0) {
        impl_->lastReadFrames.store(0, std::memory_order_relaxed);
        impl_->primaryReader.store(slot, std::memory_order_release);
    }
    // The narrow window: a restart between choosing `start` and the activation above did not
    // move this slot. No frame of the current segment lies before its start, so a reader left
    // behind it is moved there, unless a restart or read already moved it.
    const uint64_t segmentStart = impl_->segment().startFrame;
    if (start < segmentStart) {
        uint64_t expected = start;
        reader.position.compare_exchange_strong(expected, segmentStart, std::memory_order_acq_rel);
    }
    return slot;
}

void AudioStream::closeReader(uint32_t slot) {
    if (slot >= kReaderSlots) {
        return;
    }
    std::lock_guard lock(impl_->mutex);
    impl_->readers[slot].active.store(false, std::memory_order_release);
    if (impl_->primaryReader.load(std::memory_order_acquire) == static_cast<int32_t>(slot)) {
        impl_->lastReadFrames.store(0, std::memory_order_relaxed);
        int32_t next = -1;
        for (uint32_t i = 0; i < kReaderSlots; ++i) {
            if (impl_->readers[i].active.load(std::memory_order_acquire)) {
                next = static_cast<int32_t>(i);
                break;
            }
        }
        impl_->primaryReader.store(next, std::memory_order_release);
    }
}

uint64_t AudioStream::read(uint32_t slot, float* out, uint64_t frames) {
    if (out == nullptr || frames == 0) {
        return 0;
    }
    const uint32_t channels = impl_->channels;
    if (slot >= kReaderSlots) {
        std::fill(out, out + frames * channels, 0.0f);
        return 0;
    }
    const bool isPrimary =
        impl_->primaryReader.load(std::memory_order_acquire) == static_cast<int32_t>(slot);
    Impl::ReaderSlot& reader = impl_->readers[slot];
    if (!reader.active.load(std::memory_order_acquire) || paused.load(std::memory_order_acquire)) {
        std::fill(out, out + frames * channels, 0.0f);
        if (isPrimary) {
            impl_->lastReadFrames.store(0, std::memory_order_release);
        }
        return 0;
    }
    uint64_t loaded = reader.position.load(std::memory_order_acquire);
    uint64_t start = loaded;
    const uint64_t written = impl_->writePosition.load(std::memory_order_acquire);
    uint64_t n = 0;
    if (written > start && written - start > impl_->capacity) {
        start = written; // overwritten: skip to live sound
    } else if (written > start) {
        n = std::min(written - start, frames);
        impl_->copyOut(start, out, n);
        // The primary is checked too: a restart during its copy moves it to the write position,
        // and the writer may then overwrite what it is copying.
        if (n > 0) {
            std::atomic_thread_fence(std::memory_order_acquire);
            const uint64_t reach = impl_->writeIntent.load(std::memory_order_relaxed);
            if (reach > start + impl_->capacity) {
                // The writer overwrote, or was overwriting, what was being copied.
                n = 0;
                start = impl_->writePosition.load(std::memory_order_acquire);
            }
        }
    }
    // A restart that moved the position meanwhile wins. When it moved it inside the frames just
    // copied, those from its position on belong to the new segment and come again with the next
    // read: they are cut here so that nothing is heard twice.
    if (!reader.position.compare_exchange_strong(loaded, start + n, std::memory_order_acq_rel) &&
        loaded > start && loaded < start + n) {
        n = loaded - start;
    }
    std::fill(out + n * channels, out + frames * channels, 0.0f);
    if (isPrimary) {
        impl_->lastReadTimeNs.store(impl_->clock(), std::memory_order_relaxed);
        impl_->lastReadFrames.store(static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX)),
                                    std::memory_order_release);
    }
    return n;
}

double AudioStream::clock() const {
    const Impl::Segment segment = impl_->segment();
    const int32_t primary = impl_->primaryReader.load(std::memory_order_acquire);
    if (primary < 0) {
        return segment.startTime;
    }
    const uint64_t position = impl_->readers[primary].position.load(std::memory_order_acquire);
    const double rate = impl_->sampleRate;
    double t =
        segment.startTime +
        (position > segment.startFrame ? static_cast<double>(position - segment.startFrame) : 0.0) /
            rate;
    const uint32_t lastFrames = impl_->lastReadFrames.load(std::memory_order_acquire);
    if (lastFrames != 0 && !paused.load(std::memory_order_acquire)) {
        const double elapsed =
            static_cast<double>(impl_->clock() -
                                impl_->lastReadTimeNs.load(std::memory_order_relaxed)) *
            1e-9;
        t += std::clamp(elapsed, 0.0, lastFrames / rate);
    }
    t -= impl_->outputLatency.load(std::memory_order_relaxed);
    return std::max(t, segment.startTime);
}

} // namespace quorlan::audio
