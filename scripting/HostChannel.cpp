#include "scripting/HostChannel.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>

namespace quorlan::host {

std::string makeBlockName(std::uint32_t processId, std::uint32_t linkNumber) {
    return "Local\\QuorlanScripts_" + std::to_string(processId) + "_" + std::to_string(linkNumber);
}

std::string sharedMemoryName(std::string_view blockName) {
    const std::size_t slash = blockName.rfind('\\');
    const std::string_view last =
        slash == std::string_view::npos ? blockName : blockName.substr(slash + 1);
    // NAME_MAX less the leading slash; a "/" would make it a path.
    if (last.empty() || last.size() > 254 || last.find('/') != std::string_view::npos ||
        last.find('\0') != std::string_view::npos) {
        return {};
    }
    return "/" + std::string(last);
}

} // namespace quorlan::host

namespace quorlan::scripting {
namespace {

using host::ScriptHostBlock;
constexpr std::size_t kBlockBytes = sizeof(ScriptHostBlock);

void cpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The block lives in a mapping shared between processes, so the futex must not be private.
int* futexWord(const std::atomic<std::int32_t>& word) {
    return reinterpret_cast<int*>(const_cast<std::atomic<std::int32_t>*>(&word));
}

void futexWait(const std::atomic<std::int32_t>& word, std::int32_t expected,
               std::chrono::nanoseconds timeout) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(timeout.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(timeout.count() % 1'000'000'000);
    // A wake, a changed value, a signal or the end of the slice all just end the wait: callers
    // re-read the word.
    syscall(SYS_futex, futexWord(word), FUTEX_WAIT, expected, &ts, nullptr, 0);
}

void futexWake(const std::atomic<std::int32_t>& word) {
    syscall(SYS_futex, futexWord(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

int openPidFd(pid_t pid) {
    if (pid <= 0) {
        return -1;
    }
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// A pidfd becomes readable when its process ends.
bool processEnded(int pidFd) {
    if (pidFd < 0) {
        return true;
    }
    pollfd p{pidFd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    return r != 0;
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void setError(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
}

std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

ScriptHostBlock* mapBlock(int fd) {
    void* view = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return view == MAP_FAILED ? nullptr : static_cast<ScriptHostBlock*>(view);
}

void unmapBlock(ScriptHostBlock*& block) {
    if (block != nullptr) {
        munmap(block, kBlockBytes);
        block = nullptr;
    }
}

// The other side may have written any number; only the payload's bytes are ever read.
std::size_t boundedLength(std::int32_t length) {
    if (length <= 0) {
        return 0;
    }
    return std::min<std::size_t>(static_cast<std::size_t>(length), host::kPayloadBytes);
}

} // namespace

HostReply parseReply(const std::uint8_t* data, std::size_t size) {
    HostReply reply;
    cppproto::Reader reader(data, size);
    reply.status = reader.readI32();
    reply.text = reader.readStr();
    reply.extra.assign(reader.pos, reader.end);
    return reply;
}

// ---- player's end ----

PlayerEnd::PlayerEnd() : clock_([] { return std::chrono::steady_clock::now(); }) {}

PlayerEnd::~PlayerEnd() {
    close();
}

bool PlayerEnd::create(std::string_view blockName, std::string* error) {
    close();
    const std::string name = host::sharedMemoryName(blockName);
    if (name.empty()) {
        setError(error, "nombre de bloque no valido: " + std::string(blockName));
        return false;
    }
    fd_ = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        setError(error, systemError("shm_open"));
        return false;
    }
    shmName_ = name;
    // The umask may have narrowed the mode; widen it to exactly owner read/write.
    if (fchmod(fd_, 0600) != 0) {
        setError(error, systemError("fchmod"));
        close();
        return false;
    }
    if (ftruncate(fd_, static_cast<off_t>(kBlockBytes)) != 0) {
        setError(error, systemError("ftruncate"));
        close();
        return false;
    }
    block_ = mapBlock(fd_);
    if (block_ == nullptr) {
        setError(error, systemError("mmap"));
        close();
        return false;
    }
    block_->state.store(host::kStateIdle, std::memory_order_relaxed);
    block_->batchProgress.store(0, std::memory_order_relaxed);
    block_->hostReady.store(0, std::memory_order_relaxed);
    block_->type = 0;
    block_->length = 0;
    block_->crashText[0] = '\0';
    return true;
}

void PlayerEnd::unlinkName() {
    if (!shmName_.empty()) {
        shm_unlink(shmName_.c_str());
        shmName_.clear();
    }
}

void PlayerEnd::close() {
    unlinkName();
    unmapBlock(block_);
    closeFd(fd_);
    closeFd(peerFd_);
}

bool PlayerEnd::watchPeer(pid_t pid) {
    closeFd(peerFd_);
    peerFd_ = openPidFd(pid);
    return peerFd_ >= 0;
}

bool PlayerEnd::peerAlive() const {
    return peerFd_ >= 0 && !processEnded(peerFd_);
}

bool PlayerEnd::hostReady() const {
    return block_ != nullptr && block_->hostReady.load(std::memory_order_acquire) != 0;
}

void PlayerEnd::waitHostReady(std::chrono::milliseconds slice) const {
    if (block_ != nullptr && !hostReady()) {
        futexWait(block_->hostReady, 0, slice);
    }
}

std::int32_t PlayerEnd::batchProgress() const {
    return block_ == nullptr ? 0 : block_->batchProgress.load(std::memory_order_acquire);
}

std::string PlayerEnd::crashText() const {
    if (block_ == nullptr) {
        return {};
    }
    // The host may have left no terminator; never look past the field.
    const char* text = block_->crashText;
    return std::string(text, strnlen(text, host::kCrashTextBytes));
}

SendResult PlayerEnd::send(std::int32_t kind, const std::uint8_t* data, std::size_t size,
                           const EngineCallHandler& handler, std::chrono::milliseconds timeout,
                           HostReply& reply) {
    if (block_ == nullptr) {
        return SendResult::NotOpen;
    }
    ScriptHostBlock& b = *block_;
    const std::size_t length = std::min<std::size_t>(size, host::kPayloadBytes);
    if (length > 0) {
        std::memcpy(b.payload, data, length);
    }
    b.type = kind;
    b.length = static_cast<std::int32_t>(length);
    b.batchProgress.store(0, std::memory_order_relaxed);
    b.state.store(host::kStateHostTurn, std::memory_order_release);
    futexWake(b.state);

    auto start = clock_();
    std::int32_t lastProgress = 0;
    int pass = 0;
    // After the host has ended: a reply it wrote just before still counts.
    auto hostEnded = [&] {
        if (b.state.load(std::memory_order_acquire) == host::kStatePlayerTurn &&
            b.type == static_cast<std::int32_t>(host::MessageKind::Reply)) {
            takeReply(reply);
            return SendResult::Replied;
        }
        return SendResult::PeerGone;
    };
    for (;;) {
        const std::int32_t state = b.state.load(std::memory_order_acquire);
        if (state == host::kStatePlayerTurn) {
            const std::int32_t type = b.type;
            if (type == static_cast<std::int32_t>(host::MessageKind::EngineCall)) {
                serveEngineCall(handler);
                // A chain of engine calls stays in the spinning phase.
                pass = 0;
            } else if (type == static_cast<std::int32_t>(host::MessageKind::Reply)) {
                takeReply(reply);
                return SendResult::Replied;
            } else {
                // Not a kind the player answers: wait for the host to write something else,
                // without spinning on a word that will not change.
                futexWait(b.state, host::kStatePlayerTurn, kSlice);
                ++slicesWaited_;
                if (!peerAlive()) {
                    return hostEnded();
                }
            }
        } else if (++pass < kSpinPasses) {
            cpuPause();
            // Reading the clock can cost more than the pause itself; while spinning it is read
            // every few passes, which moves a time-out by microseconds at most.
            if (pass % kClockEvery != 0 &&
                b.batchProgress.load(std::memory_order_relaxed) == lastProgress) {
                continue;
            }
        } else {
            futexWait(b.state, state, kSlice);
            ++slicesWaited_;
            if (!peerAlive()) {
                return hostEnded();
            }
        }
        const auto now = clock_();
        const std::int32_t progress = b.batchProgress.load(std::memory_order_acquire);
        if (progress != lastProgress) {
            // The time-out applies to each event of a batch, not to the whole batch.
            lastProgress = progress;
            start = now;
        }
        if (now - start > timeout) {
            return SendResult::TimedOut;
        }
    }
}

void PlayerEnd::takeReply(HostReply& reply) {
    ScriptHostBlock& b = *block_;
    incoming_.assign(b.payload, b.payload + boundedLength(b.length));
    reply = parseReply(incoming_.data(), incoming_.size());
    b.state.store(host::kStateIdle, std::memory_order_release);
}

void PlayerEnd::serveEngineCall(const EngineCallHandler& handler) {
    ScriptHostBlock& b = *block_;
    // Copied out first: the host could change the block while the handler reads it.
    const std::size_t n = boundedLength(b.length);
    incoming_.assign(b.payload, b.payload + n);
    cppproto::Reader reader(incoming_.data(), incoming_.size());
    const std::int32_t opcode = reader.readI32();
    outgoing_.clear();
    if (handler) {
        try {
            handler(static_cast<cppproto::Rpc>(opcode), reader, outgoing_);
        } catch (const std::exception& e) {
            outgoing_.clear();
            std::fprintf(stderr, "[C++] %s: %s\n", cppproto::rpcLabel(opcode), e.what());
        } catch (...) {
            outgoing_.clear();
            std::fprintf(stderr, "[C++] %s: excepcion desconocida\n", cppproto::rpcLabel(opcode));
        }
    }
    ++engineCallsServed_;
    const std::size_t out = std::min<std::size_t>(outgoing_.size(), host::kPayloadBytes);
    if (out > 0) {
        std::memcpy(b.payload, outgoing_.data(), out);
    }
    b.type = static_cast<std::int32_t>(host::MessageKind::EngineCallReply);
    b.length = static_cast<std::int32_t>(out);
    b.state.store(host::kStateHostTurn, std::memory_order_release);
    futexWake(b.state);
}

// ---- host's end ----

HostEnd::~HostEnd() {
    close();
}

bool HostEnd::open(std::string_view blockName, pid_t playerPid, std::string* error) {
    close();
    const std::string name = host::sharedMemoryName(blockName);
    if (name.empty()) {
        setError(error, "nombre de bloque no valido: " + std::string(blockName));
        return false;
    }
    fd_ = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd_ < 0) {
        setError(error, systemError("shm_open"));
        return false;
    }
    struct stat info {};
    // Only a block of this user, as the player makes it, is taken.
    if (fstat(fd_, &info) != 0 || static_cast<std::size_t>(info.st_size) != kBlockBytes ||
        info.st_uid != geteuid()) {
        setError(error, "el bloque " + std::string(blockName) + " no tiene el tamano esperado");
        close();
        return false;
    }
    block_ = mapBlock(fd_);
    if (block_ == nullptr) {
        setError(error, systemError("mmap"));
        close();
        return false;
    }
    playerFd_ = openPidFd(playerPid);
    if (playerFd_ < 0) {
        setError(error, systemError("pidfd_open"));
        close();
        return false;
    }
    return true;
}

void HostEnd::close() {
    unmapBlock(block_);
    closeFd(fd_);
    closeFd(playerFd_);
}

void HostEnd::announceReady() {
    block_->hostReady.store(1, std::memory_order_release);
    futexWake(block_->hostReady);
}

HostWait HostEnd::waitForTurn() {
    int pass = 0;
    for (;;) {
        const std::int32_t state = block_->state.load(std::memory_order_acquire);
        if (state == host::kStateHostTurn) {
            return HostWait::Turn;
        }
        if (++pass <= kSpinPasses) {
            cpuPause();
            continue;
        }
        futexWait(block_->state, state, kSlice);
        if (processEnded(playerFd_)) {
            return HostWait::PlayerGone;
        }
    }
}

std::int32_t HostEnd::takeMessage(std::vector<std::uint8_t>& payload) const {
    const std::size_t n = boundedLength(block_->length);
    payload.assign(block_->payload, block_->payload + n);
    return block_->type;
}

void HostEnd::hand(std::int32_t kind, const std::uint8_t* data, std::size_t size) {
    const std::size_t n = std::min<std::size_t>(size, host::kPayloadBytes);
    if (n > 0 && data != block_->payload) {
        std::memmove(block_->payload, data, n);
    }
    block_->type = kind;
    block_->length = static_cast<std::int32_t>(n);
    block_->state.store(host::kStatePlayerTurn, std::memory_order_release);
    futexWake(block_->state);
}

bool HostEnd::engineCall(std::int32_t opcode, const void* request, std::size_t size,
                         std::vector<std::uint8_t>& reply) {
    const std::size_t n = std::min<std::size_t>(size, host::kPayloadBytes - 4);
    std::memcpy(block_->payload, &opcode, 4);
    if (n > 0) {
        std::memcpy(block_->payload + 4, request, n);
    }
    hand(static_cast<std::int32_t>(host::MessageKind::EngineCall), block_->payload, n + 4);
    reply.clear();
    if (waitForTurn() != HostWait::Turn) {
        return false;
    }
    takeMessage(reply);
    return true;
}

void HostEnd::reply(std::int32_t status, std::string_view text, const void* extra,
                    std::size_t extraSize) {
    // A cut reply would be read as a whole one with other contents: refuse it instead.
    if (8 + text.size() + extraSize > host::kPayloadBytes) {
        status = kReplyTooLargeStatus;
        text = kReplyTooLargeText;
        extra = nullptr;
        extraSize = 0;
    }
    // Built in place; each piece is cut to what is left of the payload.
    std::uint8_t* out = block_->payload;
    std::size_t room = host::kPayloadBytes;
    auto put = [&](const void* bytes, std::size_t count) {
        const std::size_t n = std::min(count, room);
        if (n > 0) {
            std::memcpy(out, bytes, n);
        }
        out += n;
        room -= n;
    };
    const auto count = static_cast<std::uint32_t>(text.size());
    put(&status, 4);
    put(&count, 4);
    put(text.data(), text.size());
    put(extra, extraSize);
    hand(static_cast<std::int32_t>(host::MessageKind::Reply), block_->payload,
         host::kPayloadBytes - room);
}

void HostEnd::setBatchProgress(std::int32_t k) {
    block_->batchProgress.store(k, std::memory_order_release);
}

void HostEnd::writeCrashText(const char* text) {
    if (block_ == nullptr || text == nullptr) {
        return;
    }
    std::size_t n = 0;
    while (n + 1 < host::kCrashTextBytes && text[n] != '\0') {
        block_->crashText[n] = text[n];
        ++n;
    }
    block_->crashText[n] = '\0';
}

} // namespace quorlan::scripting
