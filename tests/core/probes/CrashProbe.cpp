// A program that installs the crash handler and then dies in the way its first argument names,
// so tests can look at the report it leaves and the signal that ended it.
//   core_crash_probe <kind> [app name] [log file]
#include "core/CrashHandler.h"
#include "core/Jobs.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>

namespace {

volatile std::uintptr_t gNull = 0;
volatile int gForever = 1;

__attribute__((noinline)) void probeNullRead() {
    volatile int value = *reinterpret_cast<volatile int*>(gNull + 0x18);
    (void)value;
    asm volatile("");
}

__attribute__((noinline)) void probeHighWrite() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    asm volatile("");
}

__attribute__((noinline)) void probeExecute() {
    auto function = reinterpret_cast<void (*)()>(gNull);
    function();
    asm volatile("");
}

__attribute__((noinline)) int probeOverflow(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (gForever) {
        return probeOverflow(depth + 1) + pad[0];
    }
    return pad[0];
}

__attribute__((noinline)) void probeDeep(int depth) {
    if (depth > 0) {
        probeDeep(depth - 1);
        asm volatile("");
        return;
    }
    probeNullRead();
}

__attribute__((noinline)) void probeThrow() {
    throw std::runtime_error("fallo de prueba");
}

__attribute__((noinline)) void throwFrom(const char* text) {
    throw std::runtime_error(text);
}

// Blocks the main thread without helping with jobs (as jobs::wait would), so a job surely runs
// on a worker; the job ends the process.
void waitForever() {
    std::promise<void> never;
    never.get_future().wait();
}

// An exception leaving a noexcept function ends in std::terminate with it still current.
void throwThroughNoexcept(const char* text) noexcept {
    throwFrom(text);
}

} // namespace

struct PureBase;
PureBase* volatile gUnderConstruction = nullptr;
void callHook();

// The call goes through a global, and the classes are visible outside this file, so the compiler
// can neither see that the object is still a base nor assume the only override is the one here.
struct PureBase {
    PureBase() {
        gUnderConstruction = this;
        callHook();
    }
    virtual ~PureBase() = default;
    virtual void hook() = 0;
};
struct PureDerived : PureBase {
    void hook() override {}
};
__attribute__((noinline)) void callHook() {
    gUnderConstruction->hook();
    asm volatile(""); // keeps this frame on the stack: no tail call
}

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    std::string kind = argv[1];
    quorlan::crash::install(argc > 2 ? argv[2] : "Sonda");
    if (argc > 3) {
        // A log of 10,000 bytes: lines "linea 0000" ... whose last 6,000 bytes end the report.
        if (std::FILE* log = std::fopen(argv[3], "wb")) {
            for (int i = 0; i < 1000; ++i) {
                std::fprintf(log, "linea %04d\n", i);
            }
            std::fclose(log);
        }
        quorlan::crash::setLogFilePath(argv[3]);
    }
    quorlan::crash::setContext("Escena", "Pruebas");
    if (kind == "null-read") {
        probeNullRead();
    } else if (kind == "high-write") {
        probeHighWrite();
    } else if (kind == "execute") {
        probeExecute();
    } else if (kind == "abort") {
        quorlan::crash::raiseTestCrash(1);
    } else if (kind == "terminate") {
        probeThrow();
    } else if (kind == "overflow") {
        return probeOverflow(0);
    } else if (kind == "pure") {
        delete new PureDerived;
    } else if (kind == "deep") {
        probeDeep(100);
    } else if (kind == "job-terminate") {
        quorlan::jobs::submit([] { throwThroughNoexcept("fallo en tarea"); }, nullptr, 1,
                              "explota");
        waitForever();
    } else if (kind == "main-terminate") {
        // The job pool runs, so its terminate handler is in place for the whole process.
        quorlan::jobs::wait(quorlan::jobs::submit([] {}));
        throwThroughNoexcept("fallo en el hilo principal");
    } else if (kind == "job-overflow") {
        quorlan::jobs::submit([] { probeOverflow(0); });
        waitForever();
    } else if (kind == "recent") {
        quorlan::crash::addRecentLine("primera");
        quorlan::crash::addRecentLine(std::string(500, 'x'));
        probeNullRead();
    }
    return 0;
}
