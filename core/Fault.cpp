#include "core/Fault.h"

#include "core/CrashHandler.h"

#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quorlan::crash {
namespace {

// A fault this close to the stack pointer is the stack running out, not a bad pointer.
constexpr std::uintptr_t kStackOverflowReach = 64 * 1024;
constexpr int kWalkExtra = 32;
constexpr int kMaxWalk = 96;

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The source file and line of an address. The quick lookup goes through .debug_aranges, which
// clang does not emit; without it the compile units are searched one by one.
const char* sourceOf(Dwfl_Module* module, Dwarf_Addr address, int* lineNumber) {
    if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
        return dwfl_lineinfo(line, nullptr, lineNumber, nullptr, nullptr, nullptr);
    }
    Dwarf_Addr bias = 0;
    Dwarf* dwarf = dwfl_module_getdwarf(module, &bias);
    if (dwarf == nullptr) {
        return nullptr;
    }
    Dwarf_Addr local = address - bias;
    Dwarf_Off offset = 0;
    Dwarf_Off next = 0;
    std::size_t headerSize = 0;
    while (dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
        Dwarf_Die unit;
        if (dwarf_offdie(dwarf, offset + headerSize, &unit) != nullptr &&
            dwarf_haspc(&unit, local) > 0) {
            Dwarf_Line* line = dwarf_getsrc_die(&unit, local);
            if (line == nullptr || dwarf_lineno(line, lineNumber) != 0) {
                return nullptr;
            }
            return dwarf_linesrc(line, nullptr, nullptr);
        }
        offset = next;
    }
    return nullptr;
}

} // namespace

Fault classifyFault(int signal, const siginfo_t* si, const void* context) {
    Fault fault;
    const greg_t* regs = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    fault.pc = static_cast<std::uintptr_t>(regs[REG_RIP]);
    auto address = reinterpret_cast<std::uintptr_t>(si->si_addr);
    switch (signal) {
    case SIGSEGV: {
        auto sp = static_cast<std::uintptr_t>(regs[REG_RSP]);
        std::uintptr_t distance = address > sp ? address - sp : sp - address;
        if (distance <= kStackOverflowReach) {
            fault.code = kStackOverflow;
            break;
        }
        fault.code = kAccessViolation;
        fault.hasAccess = true;
        fault.accessAddress = address;
        // Page-fault error code: bit 1 a write, bit 4 an instruction fetch.
        greg_t error = regs[REG_ERR];
        fault.accessKind = (error & 16) ? 8 : (error & 2) ? 1 : 0;
        if (fault.accessKind == 8 && address == fault.pc) {
            fault.returnAddress = *reinterpret_cast<const std::uintptr_t*>(sp);
        }
        break;
    }
    case SIGBUS:
        fault.code = kPageError;
        break;
    case SIGILL:
        fault.code = kIllegalInstruction;
        break;
    case SIGTRAP:
        fault.code = kBreakpoint;
        break;
    case SIGFPE:
        // Floating-point traps are off in the engine; only integer division gets here in
        // practice, anything else is reported as a plain exception.
        fault.code = (si->si_code == FPE_INTDIV || si->si_code == FPE_INTOVF) ? kIntegerDivideByZero
                                                                              : 0xC0000090;
        break;
    default:
        fault.code = kAbort;
        break;
    }
    return fault;
}

void endBySignal(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void warmUpStackWalk() {
    void* raw[4];
    backtrace(raw, 4);
}

int captureFaultFrames(const Fault& fault, std::uintptr_t* frames, int max) {
    void* raw[kMaxWalk];
    int count = backtrace(raw, std::min(max + kWalkExtra, kMaxWalk));
    int start = -1;
    for (int i = 0; i < count; ++i) {
        if (reinterpret_cast<std::uintptr_t>(raw[i]) == fault.pc) {
            start = i;
            break;
        }
    }
    int n = 0;
    if (start < 0) {
        // The unwinder cannot step out of a jump to a bad address; its caller is what the
        // pushed return address names.
        if (n < max) {
            frames[n++] = fault.pc;
        }
        if (fault.returnAddress != 0 && n < max) {
            frames[n++] = fault.returnAddress;
        }
        return n;
    }
    for (int i = start; i < count && n < max; ++i) {
        frames[n++] = reinterpret_cast<std::uintptr_t>(raw[i]);
    }
    return n;
}

std::vector<CodeLocation> locateCode(const std::uintptr_t* frames, int count) {
    std::vector<CodeLocation> out(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const std::uintptr_t pc = frames[i];
        const std::uintptr_t lookup = i > 0 && pc > 0 ? pc - 1 : pc;
        Dl_info found{};
        if (pc != 0 && dladdr(reinterpret_cast<void*>(lookup), &found) != 0 &&
            found.dli_fname != nullptr) {
            out[i].module = found.dli_fname[0] != '\0' ? baseName(found.dli_fname) : "?";
            out[i].offset = pc - reinterpret_cast<std::uintptr_t>(found.dli_fbase);
        } else {
            out[i].offset = pc;
        }
    }
    // Names and source lines need the debug information, which means heap memory.
    static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo,
                                             nullptr, nullptr};
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (dwfl == nullptr) {
        return out;
    }
    if (dwfl_linux_proc_report(dwfl, getpid()) == 0 &&
        dwfl_report_end(dwfl, nullptr, nullptr) == 0) {
        for (int i = 0; i < count; ++i) {
            if (frames[i] == 0) {
                continue;
            }
            Dwarf_Addr lookup = i > 0 ? frames[i] - 1 : frames[i];
            Dwfl_Module* module = dwfl_addrmodule(dwfl, lookup);
            if (module == nullptr) {
                continue;
            }
            if (const char* name = dwfl_module_addrname(module, lookup)) {
                int status = 0;
                char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
                out[i].function = status == 0 && readable != nullptr ? readable : name;
                std::free(readable);
            }
            int lineNumber = 0;
            if (const char* file = sourceOf(module, lookup, &lineNumber)) {
                out[i].file = baseName(file);
                out[i].line = lineNumber;
            }
        }
    }
    dwfl_end(dwfl);
    return out;
}

} // namespace quorlan::crash
