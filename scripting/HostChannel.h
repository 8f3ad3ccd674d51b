// The two ends of the channel over a ScriptHostBlock. The player creates the block and sends one
// message at a time, serving the engine calls that come back inside it; the host opens the block,
// waits for its turn and answers. Waits spin first, then sleep on a futex on the block's own turn
// word in short slices, checking after each slice whether the other process is still there.
#pragma once

#include "scripting/ScriptHostBlock.h"
#include "sdk/quorlan/CppProtocol.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::scripting {

// Serves one engine call: the opcode, a reader over its request bytes and the reply to fill.
// Runs on the thread that sent the message.
using EngineCallHandler = std::function<void(cppproto::Rpc, cppproto::Reader&, cppproto::Writer&)>;

// What a kind 200 reply carries.
struct HostReply {
    std::int32_t status = 0;
    std::string text;
    std::vector<std::uint8_t> extra;
};

// Reads a reply payload leniently: a status that does not fit is 0, a text that runs past the end
// is empty, and whatever follows the text (or its count, when the text did not fit) is extra.
HostReply parseReply(const std::uint8_t* data, std::size_t size);

// How a message ended.
enum class SendResult {
    Replied,  // the host answered; the reply is filled
    PeerGone, // the host process ended while the message was in flight
    TimedOut, // no answer within the time-out; the host still runs
    NotOpen,  // no block
};

class PlayerEnd {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    PlayerEnd();
    ~PlayerEnd();
    PlayerEnd(const PlayerEnd&) = delete;
    PlayerEnd& operator=(const PlayerEnd&) = delete;

    // Creates the block under a fresh name (it must not exist), readable only by this user, and
    // resets its fields. False with the reason when any step fails; nothing is left behind.
    bool create(std::string_view blockName, std::string* error = nullptr);
    // Removes the name; the mapping stays usable. Call it once the host has attached.
    void unlinkName();
    // Unmaps and closes everything, and removes the name if it is still there.
    void close();
    bool isOpen() const { return block_ != nullptr; }

    // Watches the host process so that waits end when it does. False when it cannot be watched.
    bool watchPeer(pid_t pid);
    // True while the watched process has not ended; false when none is watched.
    bool peerAlive() const;
    // The watched process as a pidfd (-1 when none), for the owner to reap or signal it.
    int peerFd() const { return peerFd_; }

    bool hostReady() const;
    // Sleeps until the host announces itself or the slice ends, whichever is first.
    void waitHostReady(std::chrono::milliseconds slice) const;

    // Sends one message and waits for its reply, serving engine calls as they come. The time-out
    // restarts whenever the host reports progress in a batch. An empty handler answers every
    // engine call with an empty reply.
    SendResult send(std::int32_t kind, const std::uint8_t* data, std::size_t size,
                    const EngineCallHandler& handler, std::chrono::milliseconds timeout,
                    HostReply& reply);

    // The batch event the host last reported running (1-based), 0 at rest.
    std::int32_t batchProgress() const;
    // What the host wrote before dying; at most the field's size, empty when nothing.
    std::string crashText() const;

    std::uint64_t engineCallsServed() const { return engineCallsServed_; }
    // Futex slices slept through so far, for tests of how fast a dead host is noticed.
    std::uint64_t slicesWaited() const { return slicesWaited_; }

    // Replaces the steady clock that time-outs are measured with (tests).
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // Tuning of the player's wait: spin passes before sleeping, and the sleep slice.
    static constexpr int kSpinPasses = 3000;
    static constexpr std::chrono::milliseconds kSlice{1};
    static constexpr int kClockEvery = 64;

private:
    void serveEngineCall(const EngineCallHandler& handler);
    void takeReply(HostReply& reply);

    host::ScriptHostBlock* block_ = nullptr;
    int fd_ = -1;
    int peerFd_ = -1;
    std::string shmName_; // while the name exists
    Clock clock_;
    std::vector<std::uint8_t> incoming_;
    cppproto::Writer outgoing_;
    std::uint64_t engineCallsServed_ = 0;
    std::uint64_t slicesWaited_ = 0;
};

// How a wait of the host ended.
enum class HostWait { Turn, PlayerGone };

class HostEnd {
public:
    HostEnd() = default;
    ~HostEnd();
    HostEnd(const HostEnd&) = delete;
    HostEnd& operator=(const HostEnd&) = delete;

    // Opens an existing block of exactly the expected size and watches the player process.
    bool open(std::string_view blockName, pid_t playerPid, std::string* error = nullptr);
    void close();
    bool isOpen() const { return block_ != nullptr; }

    // Stores hostReady and wakes the player.
    void announceReady();
    // Until a message or an engine-call reply waits for the host, or the player has ended.
    HostWait waitForTurn();
    // Copies the current message out: its kind, and `length` bytes (cut to the payload size).
    std::int32_t takeMessage(std::vector<std::uint8_t>& payload) const;
    // Sends [opcode][request] as an engine call and waits for its reply. False when the player
    // ended meanwhile; the reply is then empty.
    bool engineCall(std::int32_t opcode, const void* request, std::size_t size,
                    std::vector<std::uint8_t>& reply);
    // Answers the current message: [status][str text][extra]. One that does not fit the payload
    // is answered with status 3 and kReplyTooLargeText instead.
    void reply(std::int32_t status, std::string_view text, const void* extra = nullptr,
               std::size_t extraSize = 0);
    void setBatchProgress(std::int32_t k);
    // Leaves a last word for the player. Copies and terminates only, so a crash handler may use
    // it.
    void writeCrashText(const char* text);

    static constexpr int kSpinPasses = 2000;
    static constexpr std::chrono::milliseconds kSlice{100};
    static constexpr std::int32_t kReplyTooLargeStatus = 3;
    static constexpr const char* kReplyTooLargeText = "respuesta demasiado grande";

private:
    void hand(std::int32_t kind, const std::uint8_t* data, std::size_t size);

    host::ScriptHostBlock* block_ = nullptr;
    int fd_ = -1;
    int playerFd_ = -1;
};

} // namespace quorlan::scripting
