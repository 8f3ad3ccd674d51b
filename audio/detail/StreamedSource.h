// Sounds streamed from disk: a loader thread decodes each file into two pages ahead of the mixer,
// which only swaps pages through atomics. Without a device (offline mixing) the mixer fills a
// missing page itself, so offline renders never depend on a thread's timing.
#pragma once

#include "audio/AudioTypes.h"
#include "audio/Decoder.h"

#include <semaphore.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace quorlan::audio::detail {

class StreamedSource;

class StreamLoader {
public:
    // Without a thread every fill runs on the thread that needs it.
    explicit StreamLoader(bool threaded);
    ~StreamLoader();
    StreamLoader(const StreamLoader&) = delete;
    StreamLoader& operator=(const StreamLoader&) = delete;

    bool threaded() const { return threaded_; }
    void add(StreamedSource& source);
    // Once this returns the loader no longer touches `source`.
    void remove(StreamedSource& source);
    // Any thread, the mixer's included: only posts a semaphore.
    void wake();
    // Fills the free pages of `source` now, on the calling thread.
    void fillNow(StreamedSource& source);

private:
    void run();

    bool threaded_;
    sem_t wakeup_{};
    std::atomic<bool> quit_{false};
    std::mutex mutex_; // guards sources_ and every fill
    std::vector<StreamedSource*> sources_;
    std::thread thread_;
};

class StreamedSource final : public DataSource {
public:
    StreamedSource() = default;
    ~StreamedSource() override;

    // Opens the file and fills both pages before the first read.
    Result open(const std::filesystem::path& path, StreamLoader& loader);
    void close();
    // Whether the loader should continue from the start when it reaches the end of the file.
    void setLoopHint(bool looping) { loopHint_.store(looping, std::memory_order_relaxed); }

    Result read(float* out, uint64_t frames, uint64_t* framesRead) override;
    Result seek(uint64_t frame) override;
    Result getDataFormat(DataFormat* format) override;
    Result getCursor(uint64_t* frame) override;
    Result getLength(uint64_t* frames) override;

private:
    friend class StreamLoader;

    enum PageState : int { kFree = 0, kReady = 1 };
    struct Page {
        std::vector<float> samples;
        uint64_t first = 0;  // source frame of samples[0]
        uint64_t frames = 0; // valid frames
        uint64_t order = 0;  // position in decoding order
        uint32_t serial = 0; // seek request it belongs to
        bool endsAtEof = false;
        // kFree: the loader's to fill; kReady: the mixer's to read. Each side hands a page over
        // with a release store after its last access.
        std::atomic<int> state{kFree};
    };

    // Loader side, under the loader's mutex.
    void fillFreePages();
    // Mixer side.
    void release(Page& page);
    int findPage(uint64_t frame) const;

    StreamLoader* loader_ = nullptr;
    FileDecoder decoder_;
    DataFormat format_;
    uint64_t length_ = 0;
    uint64_t pageFrames_ = 0;
    std::array<Page, 2> pages_;
    std::atomic<bool> loopHint_{false};
    // Seek requests from the mixer to the loader: the target is stored before the serial.
    std::atomic<uint64_t> requestTarget_{0};
    std::atomic<uint32_t> requestSerial_{0};
    // Loader-only.
    uint32_t loaderSerial_ = 0;
    uint64_t decodePosition_ = 0;
    uint64_t nextOrder_ = 0;
    bool decoderAtEnd_ = false;
    // Mixer-only.
    uint32_t serial_ = 0;
    uint64_t cursor_ = 0;
    int current_ = -1;
};

} // namespace quorlan::audio::detail
