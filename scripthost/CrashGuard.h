// How QuorlanScriptHost survives the game module: every call into an export runs under a guard
// that turns a fault (or an escaping C++ exception) into a description the player can show, and
// last-resort handlers leave one line in the block for what the guard cannot catch.
#pragma once

#include "sdk/quorlan/CppProtocol.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quorlan::scripting {
class HostEnd;
}

namespace quorlan::host {

enum class ExportKind : std::int32_t {
    Create = 0,
    Event = 1,
    Destroy = 2,
    Describe = 3,
    Callback = 4,
    Message = 5,
    Snapshot = 6,
    Restore = 7,
};

// One call of an export, filled by the message service and run by callExport.
struct ExportCall {
    ExportKind kind = ExportKind::Callback;
    const char* name = "";
    std::uint64_t id = 0;
    const char* json = "";
    char* buffer = nullptr;
    std::int32_t bufferSize = 0;
    void* handle = nullptr;
    std::int32_t event = 0;
    const cppproto::EventArgs* args = nullptr;
    char* error = nullptr;
    std::int32_t errorSize = 0;
    void* created = nullptr;
    std::int32_t result = 0;
};

// Makes the call the kind names (the message service owns the module's entry points).
void callExport(ExportCall& call);

// What the guard recorded of the last fault it caught.
struct CrashInfo {
    std::uint32_t code = 0;
    std::uint64_t address = 0;
    std::uint64_t accessKind = 0;
    std::uint64_t accessAddress = 0;
    bool hasAccess = false;
    std::uint64_t frames[12] = {};
    std::int32_t frameCount = 0;
    char exceptionText[512] = ""; // what() of an escaping C++ exception
};

inline constexpr int kMaxCrashFrames = 12;
inline constexpr int kMaxCallerLines = 6;

// Installs the fault handlers (with an alternate stack for the calling thread, which becomes the
// one thread whose calls are guarded), the terminate, abort and out-of-memory handlers. Last
// words go to the block of `end` once it is open.
void installCrashHandlers(scripting::HostEnd* end);

// Runs callExport under the guard: true when it returned, false when a fault or an exception
// ended it (crashInfo() then says which).
bool guardedCall(ExportCall& call);
const CrashInfo& crashInfo();

// The description of the fault in crashInfo(): kind, code, access, place and callers.
std::string describeException();
// One code address as "<module>+0x<offset>[ <function>][ (<file>:<line>)]".
std::string symbolize(std::uint64_t address);
// The kind text of an exception code.
const char* kindText(std::uint32_t code);

// The operation quoted by the last-resort handlers; kept in a buffer of the host's own.
void setCurrentOperation(std::string_view text);

} // namespace quorlan::host
