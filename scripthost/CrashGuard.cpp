#include "scripthost/CrashGuard.h"

#include "core/CrashHandler.h"
#include "core/Fault.h"
#include "scripting/HostChannel.h"
#include "scripting/ScriptHostBlock.h"

#include <cxxabi.h>

#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

namespace quorlan::host {
namespace {

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr std::uint64_t kNullPageEnd = 0x10000;
constexpr std::size_t kOperationBytes = 1024;

scripting::HostEnd* gEnd = nullptr;
pid_t gGuardedThread = 0;
// Armed only while the guarded thread is inside an export.
volatile sig_atomic_t gArmed = 0;
sigjmp_buf gJump;
CrashInfo gCrash;
char gOperation[kOperationBytes] = "";

// Formatting with nothing that allocates or locks, for the last-resort handlers.
class RawLine {
public:
    RawLine& put(const char* text) {
        for (; text != nullptr && *text != '\0' && used_ + 1 < sizeof(text_); ++text) {
            text_[used_++] = *text;
        }
        text_[used_] = '\0';
        return *this;
    }
    RawLine& hex8(std::uint32_t value) {
        char digits[11] = "0x";
        for (int i = 0; i < 8; ++i) {
            digits[2 + i] = "0123456789ABCDEF"[(value >> (28 - 4 * i)) & 0xF];
        }
        digits[10] = '\0';
        return put(digits);
    }
    const char* text() const { return text_; }

private:
    char text_[kCrashTextBytes] = "";
    std::size_t used_ = 0;
};

// The handlers' one buffer; only the first thread to die uses it.
RawLine gLastWord;
std::atomic<bool> gDying{false};

void leaveLastWord(const RawLine& line) {
    if (gEnd != nullptr && gEnd->isOpen()) {
        gEnd->writeCrashText(line.text());
    }
}

// Only one thread writes the last word; any other that dies meanwhile waits for the end.
bool claimLastWord() {
    bool expected = false;
    if (gDying.compare_exchange_strong(expected, true)) {
        return true;
    }
    for (;;) {
        pause();
    }
}

void onFault(int signal, siginfo_t* info, void* context) {
    const crash::Fault fault = crash::classifyFault(signal, info, context);
    if (gArmed != 0 && gettid() == gGuardedThread) {
        gArmed = 0;
        gCrash = CrashInfo{};
        gCrash.code = fault.code;
        gCrash.address = fault.pc;
        gCrash.hasAccess = fault.hasAccess;
        gCrash.accessKind = static_cast<std::uint64_t>(fault.accessKind);
        gCrash.accessAddress = fault.accessAddress;
        if (fault.code == crash::kStackOverflow) {
            // Walking an exhausted stack tells nothing; the faulting place is enough.
            gCrash.frames[0] = fault.pc;
            gCrash.frameCount = 1;
        } else {
            std::uintptr_t frames[kMaxCrashFrames];
            gCrash.frameCount = crash::captureFaultFrames(fault, frames, kMaxCrashFrames);
            for (int i = 0; i < gCrash.frameCount; ++i) {
                gCrash.frames[i] = frames[i];
            }
        }
        // The saved mask unblocks this signal again; the jump leaves the alternate stack.
        siglongjmp(gJump, 1);
    }
    claimLastWord();
    leaveLastWord(gLastWord.put(kindText(fault.code))
                      .put(" [")
                      .hex8(fault.code)
                      .put("] durante ")
                      .put(gOperation));
    crash::endBySignal(signal);
}

[[noreturn]] void endWithText(const char* what) {
    claimLastWord();
    leaveLastWord(gLastWord.put(what).put(" durante ").put(gOperation));
    _exit(3);
}

void onAbort(int) {
    endWithText("abort()");
}

void onTerminate() {
    endWithText("std::terminate");
}

// Past the memory limit nothing can be trusted to finish: the host ends, and the player words
// the status as running out of memory.
void onOutOfMemory() {
    _exit(kHostExitOutOfMemory);
}

void recordException(const char* mangledType, const char* what) {
    gCrash = CrashInfo{};
    gCrash.code = crash::kCxxException;
    int status = 0;
    char* type = abi::__cxa_demangle(mangledType, nullptr, nullptr, &status);
    std::snprintf(gCrash.exceptionText, sizeof(gCrash.exceptionText), "%s%s%s",
                  status == 0 && type != nullptr ? type : mangledType, what[0] != '\0' ? ": " : "",
                  what);
    std::free(type);
}

// SA_RESETHAND: a fault inside the handler itself ends the process by the default action. So
// the handlers are set again after every fault the guard caught.
void armFaultHandlers() {
    struct sigaction action {};
    action.sa_sigaction = onFault;
    // SA_NODEFER leaves the signal mask untouched, so the jump out needs no mask restore.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kGuardedSignals) {
        sigaction(signal, &action, nullptr);
    }
}

std::string describeLocation(const crash::CodeLocation& place) {
    char head[320];
    std::snprintf(head, sizeof(head), "%s+0x%llx", place.module.c_str(),
                  static_cast<unsigned long long>(place.offset));
    std::string text = head;
    if (!place.function.empty()) {
        text += ' ';
        text += place.function;
    }
    if (!place.file.empty()) {
        text += " (" + place.file + ":" + std::to_string(place.line) + ")";
    }
    return text;
}

} // namespace

const char* kindText(std::uint32_t code) {
    switch (code) {
    case 0x80000002:
        return "dato desalineado";
    case 0xC0000005:
        return "acceso a memoria invalido";
    case 0xC0000006:
        return "error de pagina";
    case 0xC000001D:
        return "instruccion ilegal";
    case 0xC000008C:
        return "fuera de los limites de un array";
    case 0xC000008E:
        return "division de coma flotante por cero";
    case 0xC0000094:
        return "division entera por cero";
    case 0xC0000096:
        return "instruccion privilegiada";
    case 0xC00000FD:
        return "desbordamiento de pila (recursion infinita?)";
    case 0xC0000374:
        return "heap corrompido";
    case 0xC0000409:
        return "comprobacion de seguridad (pila corrompida / abort)";
    case 0xE06D7363:
        return "excepcion de C++ sin atrapar";
    default:
        return "excepcion";
    }
}

void installCrashHandlers(scripting::HostEnd* end) {
    gEnd = end;
    gGuardedThread = gettid();
    crash::warmUpStackWalk();
    crash::installThreadStack();
    armFaultHandlers();
    struct sigaction abortAction {};
    abortAction.sa_handler = onAbort;
    sigemptyset(&abortAction.sa_mask);
    sigaction(SIGABRT, &abortAction, nullptr);
    std::set_terminate(onTerminate);
    std::set_new_handler(onOutOfMemory);
}

bool guardedCall(ExportCall& call) {
    if (sigsetjmp(gJump, 0) != 0) {
        armFaultHandlers();
        return false;
    }
    gArmed = 1;
    try {
        callExport(call);
    } catch (const std::exception& e) {
        gArmed = 0;
        recordException(typeid(e).name(), e.what());
        return false;
    } catch (...) {
        gArmed = 0;
        recordException("", "");
        return false;
    }
    gArmed = 0;
    return true;
}

const CrashInfo& crashInfo() {
    return gCrash;
}

std::string symbolize(std::uint64_t address) {
    const std::uintptr_t pc = address;
    return describeLocation(crash::locateCode(&pc, 1).front());
}

std::string describeException() {
    const CrashInfo& c = gCrash;
    char head[160];
    std::snprintf(head, sizeof(head), "%s [0x%08X]", kindText(c.code), c.code);
    std::string text = head;
    if (c.code == crash::kCxxException) {
        if (c.exceptionText[0] != '\0') {
            text += ": ";
            text += c.exceptionText;
        }
        return text;
    }
    if (c.hasAccess) {
        const char* verb = c.accessKind == 0 ? "leer" : c.accessKind == 1 ? "escribir" : "ejecutar";
        char access[96];
        std::snprintf(access, sizeof(access), " al %s 0x%llx%s", verb,
                      static_cast<unsigned long long>(c.accessAddress),
                      c.accessAddress < kNullPageEnd ? " (puntero nulo)" : "");
        text += access;
    }
    std::uintptr_t frames[kMaxCrashFrames];
    int count = c.frameCount;
    for (int i = 0; i < count; ++i) {
        frames[i] = c.frames[i];
    }
    if (count == 0) {
        frames[0] = c.address;
        count = 1;
    }
    const std::vector<crash::CodeLocation> places = crash::locateCode(frames, count);
    text += " en ";
    text += describeLocation(places[0]);
    for (int i = 1; i < count && i <= kMaxCallerLines; ++i) {
        const std::string place = describeLocation(places[i]);
        // The host's own frames say nothing about the script.
        if (place.size() > 16 && place.rfind("QuorlanScriptHost", 0) == 0) {
            break;
        }
        text += "\n    llamado desde ";
        text += place;
    }
    return text;
}

void setCurrentOperation(std::string_view text) {
    const std::size_t n = std::min(text.size(), kOperationBytes - 1);
    // Written while no handler can read it concurrently: handlers run on the thread that dies,
    // and a module thread reading a half-written name only gets a shorter one.
    std::memcpy(gOperation, text.data(), n);
    gOperation[n] = '\0';
}

} // namespace quorlan::host
