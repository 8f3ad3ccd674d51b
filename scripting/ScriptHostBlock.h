// The shared block between the player and QuorlanScriptHost: its exact layout, the message kinds
// that travel in it and the names under which both sides find it. Both programs include this
// header; neither may change an offset without the other.
#pragma once

#include "sdk/quorlan/CppProtocol.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorlan::host {

// Kinds 1 to 11 and 101 are written by the player (the host's turn follows); 100 and 200 by the
// host (the player's turn follows).
enum class MessageKind : std::int32_t {
    Load = 1,
    Create = 2,
    Destroy = 3,
    Event = 4,
    Quit = 5,
    Describe = 6,
    Callback = 7,
    Message = 8,
    Snapshot = 9,
    Restore = 10,
    EventBatch = 11,
    EngineCall = 100,
    EngineCallReply = 101,
    Reply = 200,
};

// Values of ScriptHostBlock::state.
inline constexpr std::int32_t kStateIdle = 0;
inline constexpr std::int32_t kStateHostTurn = 1;
inline constexpr std::int32_t kStatePlayerTurn = 2;

inline constexpr std::size_t kCrashTextBytes = 4096;
// The host's exit status when an allocation failed under its memory limit.
inline constexpr int kHostExitOutOfMemory = 4;
inline constexpr std::uint32_t kPayloadBytes = cppproto::kChannelPayloadBytes;

// The turn words are waited on with futexes from two processes, so they must be plain 32-bit
// words with nothing hidden in the atomic.
static_assert(std::atomic<std::int32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::int32_t>) == 4);

struct ScriptHostBlock {
    // Whose turn it is; the side that stores it publishes type, length and payload (release).
    std::atomic<std::int32_t> state;
    std::int32_t type;
    std::int32_t length;
    // Set to 1 by the host once it has attached.
    std::atomic<std::int32_t> hostReady;
    // The 1-based event of a batch the host is running; 0 at rest.
    std::atomic<std::int32_t> batchProgress;
    char crashText[kCrashTextBytes];
    std::uint8_t payload[kPayloadBytes];
};

static_assert(offsetof(ScriptHostBlock, state) == 0x0000);
static_assert(offsetof(ScriptHostBlock, type) == 0x0004);
static_assert(offsetof(ScriptHostBlock, length) == 0x0008);
static_assert(offsetof(ScriptHostBlock, hostReady) == 0x000C);
static_assert(offsetof(ScriptHostBlock, batchProgress) == 0x0010);
static_assert(offsetof(ScriptHostBlock, crashText) == 0x0014);
static_assert(offsetof(ScriptHostBlock, payload) == 0x1014);
static_assert(sizeof(ScriptHostBlock) == 4198420);

// "Local\QuorlanScripts_<pid>_<link>", both numbers unsigned decimal.
std::string makeBlockName(std::uint32_t processId, std::uint32_t linkNumber);

// The shared-memory object name both sides open for a block name: "/" and the part after the
// last backslash. Empty when that part is empty, holds a "/" or is too long for a name.
std::string sharedMemoryName(std::string_view blockName);

} // namespace quorlan::host
