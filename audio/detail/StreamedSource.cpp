// Page hand-over between the loader and the mixer for streamed sounds.
#include "audio/detail/StreamedSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorlan::audio::detail {

// ---- StreamLoader -----------------------------------------------------------------------------

StreamLoader::StreamLoader(bool threaded) : threaded_(threaded) {
    sem_init(&wakeup_, 0, 0);
    if (threaded_) {
        thread_ = std::thread([this] { run(); });
    }
}

StreamLoader::~StreamLoader() {
    if (thread_.joinable()) {
        quit_.store(true, std::memory_order_release);
        sem_post(&wakeup_);
        thread_.join();
    }
    sem_destroy(&wakeup_);
}

void StreamLoader::add(StreamedSource& source) {
    std::lock_guard lock(mutex_);
    sources_.push_back(&source);
}

void StreamLoader::remove(StreamedSource& source) {
    std::lock_guard lock(mutex_);
    sources_.erase(std::remove(sources_.begin(), sources_.end(), &source), sources_.end());
}

void StreamLoader::wake() {
    if (threaded_) {
        sem_post(&wakeup_); // async-signal-safe: no lock, fine on the mixing thread
    }
}

void StreamLoader::fillNow(StreamedSource& source) {
    std::lock_guard lock(mutex_);
    source.fillFreePages();
}

void StreamLoader::run() {
    for (;;) {
        while (sem_wait(&wakeup_) != 0 && errno == EINTR) {
        }
        if (quit_.load(std::memory_order_acquire)) {
            return;
        }
        std::lock_guard lock(mutex_);
        for (StreamedSource* source : sources_) {
            source->fillFreePages();
        }
    }
}

// ---- StreamedSource ---------------------------------------------------------------------------

StreamedSource::~StreamedSource() {
    close();
}

Result StreamedSource::open(const std::filesystem::path& path, StreamLoader& loader) {
    close();
    const Result result = decoder_.open(path);
    if (result != Result::Success) {
        return result;
    }
    format_ = decoder_.format();
    length_ = decoder_.length();
    pageFrames_ = std::max<uint64_t>(4096, format_.sampleRate / 2);
    for (Page& page : pages_) {
        page.samples.assign(pageFrames_ * format_.channels, 0.0f);
        page.state.store(kFree, std::memory_order_relaxed);
    }
    loaderSerial_ = serial_ = 0;
    requestSerial_.store(0, std::memory_order_relaxed);
    decodePosition_ = cursor_ = 0;
    nextOrder_ = 0;
    decoderAtEnd_ = false;
    current_ = -1;
    // Not registered yet, so no loader thread can race this first fill.
    fillFreePages();
    loader_ = &loader;
    loader.add(*this);
    return Result::Success;
}

void StreamedSource::close() {
    if (loader_ != nullptr) {
        loader_->remove(*this);
        loader_ = nullptr;
    }
    decoder_.close();
    for (Page& page : pages_) {
        page.samples.clear();
        page.samples.shrink_to_fit();
    }
}

void StreamedSource::fillFreePages() {
    if (!decoder_.isOpen()) {
        return;
    }
    const uint32_t serial = requestSerial_.load(std::memory_order_acquire);
    if (serial != loaderSerial_) {
        loaderSerial_ = serial;
        const uint64_t target = requestTarget_.load(std::memory_order_relaxed);
        decoder_.seek(target);
        decodePosition_ = target;
        decoderAtEnd_ = false;
    }
    for (;;) {
        Page* page = nullptr;
        for (Page& candidate : pages_) {
            if (candidate.state.load(std::memory_order_acquire) == kFree) {
                page = &candidate;
                break;
            }
        }
        if (page == nullptr) {
            return;
        }
        if (decoderAtEnd_) {
            if (!loopHint_.load(std::memory_order_relaxed)) {
                return;
            }
            decoder_.seek(0);
            decodePosition_ = 0;
            decoderAtEnd_ = false;
        }
        const uint64_t got = decoder_.read(page->samples.data(), pageFrames_);
        page->first = decodePosition_;
        page->frames = got;
        page->order = nextOrder_++;
        page->serial = loaderSerial_;
        page->endsAtEof = got < pageFrames_;
        decodePosition_ += got;
        decoderAtEnd_ = page->endsAtEof;
        page->state.store(kReady, std::memory_order_release);
    }
}

void StreamedSource::release(Page& page) {
    page.state.store(kFree, std::memory_order_release);
    if (loader_ != nullptr) {
        loader_->wake();
    }
}

int StreamedSource::findPage(uint64_t frame) const {
    int best = -1;
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
        const Page& page = pages_[i];
        if (page.state.load(std::memory_order_acquire) != kReady || page.serial != serial_) {
            continue;
        }
        const uint64_t end = page.first + page.frames;
        const bool inside =
            frame >= page.first && (frame < end || (page.endsAtEof && frame == end));
        if (inside && (best < 0 || page.order < pages_[best].order)) {
            best = i;
        }
    }
    return best;
}

Result StreamedSource::read(float* out, uint64_t frames, uint64_t* framesRead) {
    uint64_t produced = 0;
    auto finish = [&](Result result) {
        if (framesRead != nullptr) {
            *framesRead = produced;
        }
        return result;
    };
    if (out == nullptr || !decoder_.isOpen()) {
        return finish(out == nullptr ? Result::InvalidArgs : Result::InvalidOperation);
    }
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
        Page& page = pages_[i];
        if (page.state.load(std::memory_order_acquire) == kReady && page.serial != serial_) {
            if (current_ == i) {
                current_ = -1;
            }
            release(page);
        }
    }
    const uint32_t channels = format_.channels;
    while (produced < frames) {
        if (current_ < 0) {
            current_ = findPage(cursor_);
            if (current_ < 0 && loader_ != nullptr && !loader_->threaded()) {
                loader_->fillNow(*this);
                current_ = findPage(cursor_);
            }
            if (current_ < 0) {
                return finish(Result::Busy);
            }
        }
        Page& page = pages_[current_];
        const uint64_t end = page.first + page.frames;
        if (cursor_ >= end) {
            if (page.endsAtEof) {
                return finish(Result::AtEnd);
            }
            current_ = -1;
            release(page);
            continue;
        }
        const uint64_t n = std::min(end - cursor_, frames - produced);
        std::memcpy(out + produced * channels,
                    page.samples.data() + (cursor_ - page.first) * channels,
                    sizeof(float) * n * channels);
        cursor_ += n;
        produced += n;
    }
    return finish(Result::Success);
}

Result StreamedSource::seek(uint64_t frame) {
    if (!decoder_.isOpen()) {
        return Result::InvalidOperation;
    }
    const int found = findPage(frame);
    if (found >= 0) {
        // Already decoded: drop only the pages that lie behind it.
        for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
            Page& page = pages_[i];
            if (i != found && page.state.load(std::memory_order_acquire) == kReady &&
                page.order < pages_[found].order) {
                release(page);
            }
        }
        current_ = found;
        cursor_ = frame;
        return Result::Success;
    }
    for (Page& page : pages_) {
        if (page.state.load(std::memory_order_acquire) == kReady) {
            release(page);
        }
    }
    current_ = -1;
    cursor_ = frame;
    ++serial_;
    requestTarget_.store(frame, std::memory_order_relaxed);
    requestSerial_.store(serial_, std::memory_order_release);
    if (loader_ != nullptr) {
        loader_->wake();
    }
    return Result::Success;
}

Result StreamedSource::getDataFormat(DataFormat* format) {
    if (format == nullptr) {
        return Result::InvalidArgs;
    }
    *format = format_;
    return decoder_.isOpen() ? Result::Success : Result::InvalidOperation;
}

Result StreamedSource::getCursor(uint64_t* frame) {
    if (frame == nullptr) {
        return Result::InvalidArgs;
    }
    *frame = cursor_;
    return Result::Success;
}

Result StreamedSource::getLength(uint64_t* frames) {
    if (frames == nullptr) {
        return Result::InvalidArgs;
    }
    *frames = length_;
    return length_ > 0 ? Result::Success : Result::NotImplemented;
}

} // namespace quorlan::audio::detail
