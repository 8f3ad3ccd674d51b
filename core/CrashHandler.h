// The crash handler: every way the process can die (a fatal signal, std::terminate, abort, a
// pure virtual call) leaves a text report with the stack in the engine's Crashes folder, a note
// of the report for the next start, and a summary on standard error; then the process ends by
// the signal it died of, so a parent sees what happened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorlan::crash {

// Codes in reports and messages. Signals map onto the first ones; the last four are the
// handler's own.
inline constexpr std::uint32_t kAccessViolation = 0xC0000005;
inline constexpr std::uint32_t kPageError = 0xC0000006;
inline constexpr std::uint32_t kIllegalInstruction = 0xC000001D;
inline constexpr std::uint32_t kArrayBounds = 0xC000008C;
inline constexpr std::uint32_t kIntegerDivideByZero = 0xC0000094;
inline constexpr std::uint32_t kStackOverflow = 0xC00000FD;
inline constexpr std::uint32_t kFastFail = 0xC0000409;
inline constexpr std::uint32_t kCxxException = 0xE06D7363;
inline constexpr std::uint32_t kBreakpoint = 0x80000003;
inline constexpr std::uint32_t kTerminate = 0xE0000001;
inline constexpr std::uint32_t kAbort = 0xE0000002;
inline constexpr std::uint32_t kPureCall = 0xE0000003;
inline constexpr std::uint32_t kInvalidParameter = 0xE0000004;

// The Spanish name of a code ("excepcion" for codes not in the table).
const char* codeName(std::uint32_t code);

// The code a parent reports for a child that a signal ended (WTERMSIG); 0 for signals that are
// not crashes.
std::uint32_t codeForSignal(int signal);

// Installs the handlers for the whole process and the alternate signal stack of the calling
// thread. `appName` names the report files (characters that file names may not hold become
// '_'; empty gives "Quorlan"). Called once, first thing at start-up.
void install(std::string_view appName);

// Gives the calling thread its own alternate signal stack, so a stack overflow on it can still
// be reported. Threads that the engine starts call it first; it is released when they end.
void installThreadStack();

// The name `install` stored, and the folder reports go to.
std::string appName();
std::filesystem::path crashDir();

// The log file whose last part ends a report.
void setLogFilePath(const std::filesystem::path& path);

// A key and value printed in the report's context section (an existing key is replaced).
void setContext(std::string_view key, std::string_view value);

// One line for the report's recent-lines section (the last 80 are kept). With none, the report
// ends with the tail of the log file instead.
void addRecentLine(std::string_view text);

// Called with the title and text of the crash message after the report is written; the player
// shows it in a message box when a display can show one. Runs on the crashing thread.
using MessageHook = void (*)(const char* title, const char* text);
void setMessageHook(MessageHook hook);

// Writes the report for `code` from the calling thread's stack and ends the process (by SIGABRT).
// `reason` replaces the code's name on the report's "Motivo" line when given.
[[noreturn]] void crashNow(std::uint32_t code, const char* reason);

// The report an earlier run left behind for `appName` (the installed name when empty): reads and
// deletes the pending note; empty when there is none or the report it names is gone.
std::filesystem::path reportPendingCrash(std::string_view appName = {});

// The last `maxBytes` bytes of a file (all of it when smaller); empty when it cannot be read.
std::string readTextFile(const std::filesystem::path& path, std::size_t maxBytes = 65536);

// Crashes on purpose: 2 std::terminate, 1 abort, anything else a write through a null pointer.
[[noreturn]] void raiseTestCrash(int kind);

} // namespace quorlan::crash
