// Taking files back out of packs: one entry into memory, or every entry into a folder on several
// threads.
#include "assets/PackFile.h"

#include "assets/detail/PackLayout.h"
#include "assets/detail/SafeFs.h"
#include "assets/detail/Text.h"
#include "assets/detail/Zstd.h"
#include "core/RawWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

namespace quorlan::assets {

namespace fs = std::filesystem;
using detail::UniqueFd;

namespace {

std::string damaged(const std::string& name, const char* detail = nullptr) {
    std::string text = "Paquete danado (" + name;
    if (detail) {
        text += detail;
    }
    return text + ")";
}

// The state one extractAll call shares with its workers; it lives on the caller's stack.
struct ExtractJob {
    fs::path packPath;
    fs::path destDir;
    std::uint64_t start = 0;
    std::vector<PackIndexEntry> index; // read-only once the workers run
    UniqueFd dest;                     // destDir, opened once; entries are created below it
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> bytesDone{0};
    std::atomic<bool> cancel{false};
    std::atomic<std::uint32_t> running{0};
    std::mutex errorMutex;
    std::string error; // the first failure; guarded by errorMutex

    void fail(const std::string& text) {
        std::lock_guard lock(errorMutex);
        if (error.empty()) {
            error = text;
        }
        cancel.store(true, std::memory_order_relaxed);
    }
};

// Buffers of one decompressing thread, sized as zstd recommends for streaming.
struct Decompressor {
    detail::DCtxPtr dctx{ZSTD_createDCtx()};
    std::vector<char> in = std::vector<char>(ZSTD_DStreamInSize());
    std::vector<char> out = std::vector<char>(ZSTD_DStreamOutSize());
};

// Decompresses one entry into `target`; returns the failure text, empty on success.
std::string extractEntry(ExtractJob& job, const PackIndexEntry& entry, int pack, Decompressor& z) {
    std::string name = entry.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::string target = (job.destDir / name).string();
    auto parts = detail::splitRelative(entry.name);
    if (!job.dest || !parts || parts->empty()) {
        return "No se pudo escribir " + target;
    }
    UniqueFd folder = detail::openSubfolder(job.dest.get(), *parts, parts->size() - 1, true);
    UniqueFd out = folder ? detail::createFile(folder.get(), parts->back(), false) : UniqueFd();
    if (!out) {
        return "No se pudo escribir " + target;
    }
    ZSTD_DCtx_reset(z.dctx.get(), ZSTD_reset_session_only);
    std::uint64_t position = job.start + entry.offset;
    std::uint64_t remaining = entry.storedSize;
    std::uint64_t written = 0;
    bool writeFailed = false;
    std::size_t last = 1;
    std::string message;
    auto emit = [&](const ZSTD_outBuffer& output) {
        if (output.pos == 0) {
            return;
        }
        written += output.pos;
        // Never more than the index promised: a frame that decodes to more is a bomb.
        if (written > entry.uncompressedSize) {
            message = damaged(entry.name, ", tamano");
            return;
        }
        if (!core::writeAll(out.get(),
                            std::string_view(static_cast<const char*>(output.dst), output.pos))) {
            writeFailed = true;
            message = damaged(entry.name, ", tamano");
            return;
        }
        // Progress only: nothing is published through it.
        job.bytesDone.fetch_add(output.pos, std::memory_order_relaxed);
    };
    while (remaining > 0 && message.empty()) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(z.in.size(), remaining));
        if (detail::readAt(pack, z.in.data(), n, position) != static_cast<long long>(n)) {
            message = damaged(entry.name);
            break;
        }
        position += n;
        remaining -= n;
        ZSTD_inBuffer input{z.in.data(), n, 0};
        while (input.pos < input.size && message.empty()) {
            ZSTD_outBuffer output{z.out.data(), z.out.size(), 0};
            last = ZSTD_decompressStream(z.dctx.get(), &output, &input);
            if (ZSTD_isError(last)) {
                message = damaged(entry.name) + ": " + ZSTD_getErrorName(last);
                break;
            }
            emit(output);
        }
    }
    // All stored bytes are in; what zstd still holds must come out now and end the frame.
    while (message.empty() && last != 0) {
        ZSTD_inBuffer input{nullptr, 0, 0};
        ZSTD_outBuffer output{z.out.data(), z.out.size(), 0};
        last = ZSTD_decompressStream(z.dctx.get(), &output, &input);
        if (ZSTD_isError(last) || output.pos == 0) {
            message = damaged(entry.name, ", incompleto");
            break;
        }
        emit(output);
    }
    if (!out.reset()) {
        writeFailed = true;
    }
    if (message.empty() && (written != entry.uncompressedSize || writeFailed)) {
        message = damaged(entry.name, ", tamano");
    }
    return message;
}

void worker(ExtractJob& job) {
    UniqueFd pack(::open(job.packPath.c_str(), O_RDONLY | O_CLOEXEC));
    Decompressor z;
    if (!pack || !z.dctx) {
        job.fail("No se pudo abrir " + job.packPath.string());
    } else {
        for (;;) {
            if (job.cancel.load(std::memory_order_relaxed)) {
                break;
            }
            std::uint64_t i = job.next.fetch_add(1, std::memory_order_relaxed);
            if (i >= job.index.size()) {
                break;
            }
            std::string message = extractEntry(job, job.index[i], pack.get(), z);
            if (!message.empty()) {
                job.fail(message);
            }
        }
    }
    // Release: the poller that sees 0 also sees every byte count this worker added.
    job.running.fetch_sub(1, std::memory_order_release);
}

} // namespace

bool PackFile::extract(const fs::path& packPath, std::string_view name, std::string& bytes,
                       std::string* error) {
    std::vector<PackIndexEntry> index;
    if (!readIndex(packPath, index, error, 0, 0)) {
        return false;
    }
    auto found = std::find_if(index.begin(), index.end(),
                              [&](const PackIndexEntry& e) { return e.name == name; });
    if (found == index.end()) {
        detail::setError(error, "El paquete no tiene " + std::string(name));
        return false;
    }
    const PackIndexEntry& entry = *found;
    UniqueFd pack(::open(packPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!pack) {
        detail::setError(error, "No se pudo abrir " + packPath.string());
        return false;
    }
    if (entry.uncompressedSize > kMaxPackEntryInMemory) {
        detail::setError(error, "Entrada demasiado grande para leerla en memoria: " + entry.name);
        return false;
    }
    Decompressor z;
    if (!z.dctx) {
        detail::setError(error, "zstd: sin memoria");
        return false;
    }
    bytes.clear();
    if (bytes.capacity() < entry.uncompressedSize) {
        bytes.reserve(static_cast<std::size_t>(entry.uncompressedSize));
    }
    std::uint64_t position = entry.offset;
    std::uint64_t remaining = entry.storedSize;
    while (remaining > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(z.in.size(), remaining));
        if (detail::readAt(pack.get(), z.in.data(), n, position) != static_cast<long long>(n)) {
            detail::setError(error, damaged(entry.name));
            return false;
        }
        position += n;
        remaining -= n;
        ZSTD_inBuffer input{z.in.data(), n, 0};
        while (input.pos < input.size) {
            ZSTD_outBuffer output{z.out.data(), z.out.size(), 0};
            std::size_t result = ZSTD_decompressStream(z.dctx.get(), &output, &input);
            if (ZSTD_isError(result)) {
                detail::setError(error, damaged(entry.name) + ": " + ZSTD_getErrorName(result));
                return false;
            }
            if (bytes.size() + output.pos > entry.uncompressedSize) {
                detail::setError(error, damaged(entry.name, ", tamano"));
                return false;
            }
            bytes.append(z.out.data(), output.pos);
        }
    }
    if (bytes.size() != entry.uncompressedSize) {
        detail::setError(error, damaged(entry.name, ", tamano"));
        return false;
    }
    return true;
}

bool PackFile::extractAll(const fs::path& packPath, const fs::path& destDir,
                          const PackProgress& progress, std::string* error, std::uint64_t start,
                          std::uint64_t length) {
    ExtractJob job;
    job.packPath = packPath;
    job.destDir = destDir;
    job.start = start;
    if (!readIndex(packPath, job.index, error, start, length)) {
        return false;
    }
    std::stable_sort(job.index.begin(), job.index.end(),
                     [](const PackIndexEntry& a, const PackIndexEntry& b) {
                         return a.uncompressedSize > b.uncompressedSize;
                     });
    if (!job.index.empty()) {
        std::error_code ec;
        fs::create_directories(destDir, ec);
        job.dest = detail::openFolder(destDir);
    }
    unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    std::size_t count =
        std::min<std::size_t>({hardware, 8, std::max<std::size_t>(job.index.size(), 1)});
    job.running.store(static_cast<std::uint32_t>(count), std::memory_order_relaxed);

    std::size_t threadCount = progress ? count : count - 1;
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) {
        try {
            threads.emplace_back(worker, std::ref(job));
        } catch (const std::system_error&) {
            // Fewer threads than hoped: the ones that started (or this one) do all the work.
            job.running.fetch_sub(static_cast<std::uint32_t>(threadCount - i),
                                  std::memory_order_relaxed);
            break;
        }
    }
    bool callerWorks = !progress || threads.empty();
    if (progress && threads.empty()) {
        job.running.fetch_add(1, std::memory_order_relaxed);
    }
    if (callerWorks) {
        worker(job);
    }
    if (progress) {
        for (;;) {
            std::uint32_t running = job.running.load(std::memory_order_acquire);
            if (!progress(job.bytesDone.load(std::memory_order_relaxed), "")) {
                job.cancel.store(true, std::memory_order_relaxed);
                std::lock_guard lock(job.errorMutex);
                if (job.error.empty()) {
                    job.error = "Cancelado";
                }
            }
            if (running == 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (!job.error.empty()) {
        detail::setError(error, job.error);
        return false;
    }
    if (progress) {
        progress(job.bytesDone.load(std::memory_order_relaxed), "");
    }
    return true;
}

} // namespace quorlan::assets
