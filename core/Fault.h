// What a fatal signal says about the fault behind it, and where code addresses of this process
// come from. The crash handler and the script host's guard both read faults this way.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::crash {

struct Fault {
    std::uint32_t code = 0; // the code of crash::codeName
    std::uintptr_t pc = 0;  // the faulting instruction
    bool hasAccess = false; // an access violation with a known address
    int accessKind = 0;     // 0 read, 1 write, 8 execute
    std::uintptr_t accessAddress = 0;
    std::uintptr_t returnAddress = 0; // the caller of a jump to a bad address
};

// Classifies a signal from its handler's arguments. Async-signal-safe.
Fault classifyFault(int signal, const siginfo_t* info, const void* context);

// Ends the process by `signal` with its default action, so a parent sees what ended it.
// Async-signal-safe.
[[noreturn]] void endBySignal(int signal);

// Makes the first stack walk happen outside any signal handler (it loads the unwinder).
void warmUpStackWalk();

// The faulting instruction then the return addresses of its callers, at most `max`; walked from
// inside the signal handler of `fault`. Async-signal-safe once warmUpStackWalk has run.
int captureFaultFrames(const Fault& fault, std::uintptr_t* frames, int max);

// One code address named: module file name, offset in it, demangled function, source file name
// and line (empty and 0 where the debug information has none).
struct CodeLocation {
    std::string module = "?";
    std::uintptr_t offset = 0;
    std::string function;
    std::string file;
    int line = 0;
};

// Names addresses of this process; entry 0 is taken as the faulting instruction, the others as
// return addresses (looked up one byte back, so the call itself is named). Allocates: never
// inside a signal handler unless the process is about to end anyway.
std::vector<CodeLocation> locateCode(const std::uintptr_t* frames, int count);

} // namespace quorlan::crash
