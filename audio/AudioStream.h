// A ring of interleaved float frames from one writer thread (the video decoder) to up to eight
// readers (video voices on the mixing thread, the script-facing output on the main thread). The
// primary reader paces the writer and gives the playback clock; the other readers follow and
// skip ahead when overtaken. Reading, writing, restarting and the clock take no lock and
// allocate nothing; only opening and closing a reader lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace quorlan::audio {

class AudioStream {
public:
    static constexpr uint32_t kReaderSlots = 8;
    // Nanoseconds of a monotonic clock; tests pass their own.
    using SteadyClock = int64_t (*)();
    static int64_t steadyNow();

    // A rate or channel count of 0 counts as 1; the ring holds max(64, max(0.01, seconds) x
    // rate) frames.
    AudioStream(uint32_t sampleRate, uint32_t channels, double bufferSeconds,
                SteadyClock clock = &AudioStream::steadyNow);
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // While set every read yields silence without moving, and the clock does not extrapolate.
    std::atomic<bool> paused{false};

    uint32_t sampleRate() const;
    uint32_t channels() const;
    uint64_t capacity() const;

    void setOutputLatency(double seconds);
    // How many frames `write` would take now.
    uint64_t writableFrames() const;
    // Appends up to `count` frames; returns how many it took.
    uint64_t write(const float* frames, uint64_t count);
    // Starts a segment whose first frame shows `mediaTime`; every active reader moves to the
    // write position. The writer's owner serialises write and restart.
    void restart(double mediaTime);

    // The lowest free slot, or -1. With `primary` and no primary reader, the new one paces the
    // stream. A restart that runs while a reader opens is not lost: the new reader starts no
    // earlier than the segment that restart began.
    int32_t openReader(bool primary);
    void closeReader(uint32_t slot);
    // Fills exactly `frames` frames of `out`, delivered ones first and silence after them;
    // returns how many were delivered.
    uint64_t read(uint32_t slot, float* out, uint64_t frames);
    // The media time the listener hears now, as seen through the primary reader.
    double clock() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorlan::audio
