#include "core/CrashHandler.h"

#include "core/Fault.h"
#include "core/Folders.h"
#include "core/RawWrite.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <sys/types.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace quorlan::crash {
namespace {

constexpr int kMaxFrames = 48;
constexpr std::size_t kAltStackSize = 256 * 1024;
// If writing the report itself hangs or faults, the process still dies within this time.
constexpr unsigned kBackstopSeconds = 10;
constexpr std::size_t kLogTailBytes = 6000;
constexpr std::size_t kRecentLineCount = 80;
constexpr std::size_t kRecentLineMax = 400;
constexpr std::uintptr_t kNullPageEnd = 0x10000;
constexpr const char* kTerminateReason = "std::terminate (excepcion de C++ sin capturar)";
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Set once by install, before any handler can run; only read afterwards.
std::string gAppName = "Quorlan";
std::string gCrashDir;
long gCores = 1;
std::atomic<bool> gInstalled{false};

// The log path lives in a fixed buffer so the handler reads it without touching the heap.
char gLogPath[4096];
std::atomic<bool> gHasLogPath{false};

std::atomic<bool> gCrashing{false};
std::atomic<pid_t> gWriterThread{0};
std::atomic<int> gCrashSignal{SIGABRT};
std::atomic<MessageHook> gMessageHook{nullptr};

std::mutex gContextMutex;
std::vector<std::pair<std::string, std::string>> gContext;

std::mutex gRecentMutex;
std::array<std::string, kRecentLineCount> gRecent;
std::size_t gRecentNext = 0;
std::size_t gRecentCount = 0;

char gReason[1024];

struct Frame {
    std::uintptr_t pc = 0;
    std::uintptr_t offset = 0;
    char module[256] = "?";
    char symbol[512] = "";
    char source[256] = "";
};

// Static so the handler needs neither heap nor much of the (alternate) stack for them; only the
// one thread that wins `gCrashing` ever writes them.
Frame gFrames[kMaxFrames];
int gFrameCount = 0;

struct CrashInfo {
    std::uint32_t code = 0;
    const char* reason = nullptr;
    int signal = SIGABRT;
    std::uintptr_t pc = 0;
    bool hasAccess = false;
    int accessKind = 0; // 0 read, 1 write, 8 execute
    std::uintptr_t accessAddress = 0;
    std::uintptr_t returnAddress = 0; // the caller of a jump to a bad address
    char stamp[32] = "";
    char basePath[4352] = "";
};

struct AltStack {
    void* memory = nullptr;
    ~AltStack() {
        if (memory == nullptr) {
            return;
        }
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(memory, kAltStackSize);
    }
};
thread_local AltStack tAltStack;

// Buffered writes to a descriptor with nothing but write(2) underneath.
class Out {
public:
    explicit Out(int fd) : fd_(fd) {}
    ~Out() { flush(); }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    void put(const char* text) { put(text, std::strlen(text)); }
    void put(const char* text, std::size_t size) {
        while (size > 0) {
            if (used_ == sizeof(buffer_)) {
                flush();
            }
            std::size_t n = std::min(size, sizeof(buffer_) - used_);
            std::memcpy(buffer_ + used_, text, n);
            used_ += n;
            text += n;
            size -= n;
        }
    }
    __attribute__((format(printf, 2, 3))) void format(const char* pattern, ...) {
        char line[1024];
        va_list args;
        va_start(args, pattern);
        int n = std::vsnprintf(line, sizeof(line), pattern, args);
        va_end(args);
        if (n > 0) {
            put(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof(line) - 1));
        }
    }
    void flush() {
        if (fd_ >= 0) {
            core::writeAll(fd_, std::string_view(buffer_, used_));
        }
        used_ = 0;
    }

private:
    int fd_;
    char buffer_[4096];
    std::size_t used_ = 0;
};

void copyText(char* target, std::size_t size, const char* text) {
    std::snprintf(target, size, "%s", text ? text : "");
}

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::string sanitizeName(std::string_view name) {
    if (name.empty()) {
        return "Quorlan";
    }
    std::string out(name);
    for (char& c : out) {
        if (c == '\0' || std::strchr("\"*/:<>?\\|", c) != nullptr) {
            c = '_';
        }
    }
    return out;
}

[[noreturn]] void dieWith(int signal) {
    endBySignal(signal);
}

void onBackstop(int) {
    dieWith(gCrashSignal.load(std::memory_order_relaxed));
}

// Makes the calling thread the one report writer. Any other thread that crashes meanwhile waits
// for the writer to end the process; a fault inside the writer ends it at once.
void claimCrash(int signal) {
    pid_t self = gettid();
    bool expected = false;
    if (!gCrashing.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
        if (gWriterThread.load(std::memory_order_acquire) == self) {
            dieWith(gCrashSignal.load(std::memory_order_relaxed));
        }
        for (;;) {
            pause();
        }
    }
    gCrashSignal.store(signal, std::memory_order_relaxed);
    gWriterThread.store(self, std::memory_order_release);
    struct sigaction backstop {};
    backstop.sa_handler = onBackstop;
    sigemptyset(&backstop.sa_mask);
    sigaction(SIGALRM, &backstop, nullptr);
    alarm(kBackstopSeconds);
}

void captureFrames(const CrashInfo& info) {
    Fault fault;
    fault.pc = info.pc;
    fault.returnAddress = info.returnAddress;
    std::uintptr_t pcs[kMaxFrames];
    gFrameCount = captureFaultFrames(fault, pcs, kMaxFrames);
    for (int i = 0; i < gFrameCount; ++i) {
        Frame& frame = gFrames[i];
        frame.pc = pcs[i];
        // Return addresses point past the call; look up the call itself.
        std::uintptr_t lookup = i > 0 && frame.pc > 0 ? frame.pc - 1 : frame.pc;
        Dl_info found{};
        if (frame.pc != 0 && dladdr(reinterpret_cast<void*>(lookup), &found) != 0 &&
            found.dli_fname != nullptr) {
            const char* name = found.dli_fname[0] != '\0' ? baseName(found.dli_fname) : "?";
            copyText(frame.module, sizeof(frame.module), name);
            frame.offset = frame.pc - reinterpret_cast<std::uintptr_t>(found.dli_fbase);
        } else {
            copyText(frame.module, sizeof(frame.module), "?");
            frame.offset = frame.pc;
        }
        frame.symbol[0] = '\0';
        frame.source[0] = '\0';
    }
}

// Names and source lines need the debug information, which means heap memory; it runs after a
// first report without them is already on disk.
void symbolizeFrames() {
    std::uintptr_t pcs[kMaxFrames];
    for (int i = 0; i < gFrameCount; ++i) {
        pcs[i] = gFrames[i].pc;
    }
    const std::vector<CodeLocation> found = locateCode(pcs, gFrameCount);
    for (int i = 0; i < gFrameCount; ++i) {
        Frame& frame = gFrames[i];
        copyText(frame.symbol, sizeof(frame.symbol), found[i].function.c_str());
        if (!found[i].file.empty()) {
            std::snprintf(frame.source, sizeof(frame.source), "%s:%d", found[i].file.c_str(),
                          found[i].line);
        }
    }
}

const Frame* firstSymbolFrame() {
    for (int i = 0; i < gFrameCount; ++i) {
        if (gFrames[i].symbol[0] != '\0') {
            return &gFrames[i];
        }
    }
    return nullptr;
}

void putFunction(Out& out, const Frame& frame) {
    out.put(frame.symbol);
    if (frame.source[0] != '\0') {
        out.format(" (%s)", frame.source);
    }
}

void putStack(Out& out) {
    for (int i = 0; i < gFrameCount; ++i) {
        const Frame& f = gFrames[i];
        bool hasSource = f.source[0] != '\0';
        out.format("  #%-2d %s + 0x%llx  %s%s%s%s\n", i, f.module,
                   static_cast<unsigned long long>(f.offset), f.symbol, hasSource ? "  [" : "",
                   f.source, hasSource ? "]" : "");
    }
}

// One "Name: value kB" field of a /proc file, read without the heap; -1 when missing.
long long readKbField(const char* path, const char* field) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    char text[8192];
    ssize_t n = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (n <= 0) {
        return -1;
    }
    text[n] = '\0';
    std::size_t length = std::strlen(field);
    for (const char* line = text; line && *line; line = std::strchr(line, '\n')) {
        if (*line == '\n') {
            ++line;
        }
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            return std::strtoll(line + length + 1, nullptr, 10);
        }
    }
    return -1;
}

void putSystem(Out& out) {
    constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
    long long totalKb = readKbField("/proc/meminfo", "MemTotal");
    long long availableKb = readKbField("/proc/meminfo", "MemAvailable");
    double total = 0;
    double available = 0;
    if (totalKb > 0 && availableKb >= 0) {
        total = static_cast<double>(totalKb) * 1024.0;
        available = static_cast<double>(availableKb) * 1024.0;
    } else if (struct sysinfo info{}; sysinfo(&info) == 0) {
        total = static_cast<double>(info.totalram) * info.mem_unit;
        available = static_cast<double>(info.freeram + info.bufferram) * info.mem_unit;
    }
    unsigned long load =
        total > 0 ? static_cast<unsigned long>((total - available) * 100.0 / total) : 0;
    out.format("RAM: %.1f GB libres de %.1f GB (%lu%% en uso)\nNucleos: %lu\n", available / kGiB,
               total / kGiB, load, static_cast<unsigned long>(gCores));
    long long rssKb = readKbField("/proc/self/status", "VmRSS");
    long long peakKb = readKbField("/proc/self/status", "VmHWM");
    if (rssKb >= 0 && peakKb >= 0) {
        out.format("Memoria del proceso: %.0f MB (pico %.0f MB)\n", rssKb / 1024.0,
                   peakKb / 1024.0);
    }
}

void putLogTail(Out& out) {
    if (!gHasLogPath.load(std::memory_order_acquire)) {
        return;
    }
    int fd = open(gLogPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    off_t size = lseek(fd, 0, SEEK_END);
    off_t start =
        size > static_cast<off_t>(kLogTailBytes) ? size - static_cast<off_t>(kLogTailBytes) : 0;
    // The log may still grow while we read: stop at the size seen first.
    off_t left = size - start;
    if (size > 0 && lseek(fd, start, SEEK_SET) == start) {
        char chunk[2048];
        while (left > 0) {
            ssize_t n = read(fd, chunk, std::min<off_t>(left, sizeof(chunk)));
            if (n <= 0) {
                break;
            }
            out.put(chunk, static_cast<std::size_t>(n));
            left -= n;
        }
    }
    close(fd);
}

void putReport(Out& out, const CrashInfo& info) {
    const Frame* top = gFrameCount > 0 ? &gFrames[0] : nullptr;
    out.format("%s se cerro por un error\n", gAppName.c_str());
    out.format("Fecha: %s\n", info.stamp);
    out.format("Motivo: %s\n", info.reason ? info.reason : codeName(info.code));
    out.format("Codigo: 0x%llx\n", static_cast<unsigned long long>(info.code));
    out.format("Modulo: %s + 0x%llx\n", top ? top->module : "?",
               static_cast<unsigned long long>(top && top->pc ? top->offset : 0));
    if (const Frame* named = firstSymbolFrame()) {
        out.put("Funcion: ");
        putFunction(out, *named);
        out.put("\n");
    }
    if (info.code == kAccessViolation && info.hasAccess) {
        const char* kind = info.accessKind == 0   ? "lectura"
                           : info.accessKind == 1 ? "escritura"
                                                  : "ejecucion";
        out.format("Acceso: %s en 0x%llx%s\n", kind,
                   static_cast<unsigned long long>(info.accessAddress),
                   info.accessAddress < kNullPageEnd ? " (puntero nulo)" : "");
    }
    out.put("\n--- Contexto ---\n");
    if (gContextMutex.try_lock()) {
        for (const auto& [key, value] : gContext) {
            out.put(key.data(), key.size());
            out.put(": ");
            out.put(value.data(), value.size());
            out.put("\n");
        }
        gContextMutex.unlock();
    }
    putSystem(out);
    out.put("\n--- Pila ---\n");
    putStack(out);
    out.put("\n--- Ultimas lineas del registro ---\n");
    if (gRecentMutex.try_lock()) {
        std::size_t count = gRecentCount;
        std::size_t first = (gRecentNext + kRecentLineCount - count) % kRecentLineCount;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& line = gRecent[(first + i) % kRecentLineCount];
            out.put(line.data(), line.size());
            out.put("\n");
        }
        gRecentMutex.unlock();
        if (count == 0) {
            putLogTail(out);
        }
    }
}

bool writeReportFile(const char* path, const CrashInfo& info) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    {
        Out out(fd);
        putReport(out, info);
    }
    close(fd);
    return true;
}

void writePendingNote(const char* reportPath) {
    char pending[4352];
    char temporary[4400];
    std::snprintf(pending, sizeof(pending), "%s/%s.pending", gCrashDir.c_str(), gAppName.c_str());
    std::snprintf(temporary, sizeof(temporary), "%s.tmp", pending);
    int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    {
        Out out(fd);
        out.put(reportPath);
    }
    fsync(fd);
    close(fd);
    rename(temporary, pending);
}

void putSummary(const CrashInfo& info) {
    Out out(STDERR_FILENO);
    const Frame* top = gFrameCount > 0 ? &gFrames[0] : nullptr;
    out.format("[Crash] 0x%llx en %s + 0x%llx", static_cast<unsigned long long>(info.code),
               top ? top->module : "?",
               static_cast<unsigned long long>(top && top->pc ? top->offset : 0));
    if (const Frame* named = firstSymbolFrame()) {
        out.put(" (");
        putFunction(out, *named);
        out.put(")");
    }
    out.put("\n");
    putStack(out);
}

void describe(const CrashInfo& info, const char* reportPath) {
    MessageHook hook = gMessageHook.load(std::memory_order_acquire);
    if (hook == nullptr) {
        return;
    }
    static char text[6144];
    std::snprintf(text, sizeof(text),
                  "%s se cerro por un error (%s, 0x%08X).\n\nSe guardo un informe con la pila "
                  "en:\n%s\n\nAl volver a abrirlo podras verlo, copiarlo o abrir su carpeta.",
                  gAppName.c_str(), codeName(info.code), static_cast<unsigned>(info.code),
                  reportPath);
    // The report is safe on disk; a message box may wait for the player as long as it takes.
    alarm(0);
    hook("Quorlan", text);
}

void handleCrash(CrashInfo& info) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(info.stamp, sizeof(info.stamp), "%Y%m%d_%H%M%S", &local);
    std::snprintf(info.basePath, sizeof(info.basePath), "%s/%s_%s", gCrashDir.c_str(),
                  gAppName.c_str(), info.stamp);
    char reportPath[4400];
    std::snprintf(reportPath, sizeof(reportPath), "%s.txt", info.basePath);

    captureFrames(info);
    if (writeReportFile(reportPath, info)) {
        writePendingNote(reportPath);
    }
    symbolizeFrames();
    writeReportFile(reportPath, info);
    putSummary(info);
    describe(info, reportPath);
}

CrashInfo classifySignal(int signal, const siginfo_t* si, const ucontext_t* context) {
    CrashInfo info;
    info.signal = signal;
    const Fault fault = classifyFault(signal, si, context);
    info.code = fault.code;
    info.pc = fault.pc;
    info.hasAccess = fault.hasAccess;
    info.accessKind = fault.accessKind;
    info.accessAddress = fault.accessAddress;
    info.returnAddress = fault.returnAddress;
    return info;
}

void onSignal(int signal, siginfo_t* si, void* context) {
    int savedErrno = errno;
    claimCrash(signal);
    CrashInfo info = classifySignal(signal, si, static_cast<const ucontext_t*>(context));
    handleCrash(info);
    errno = savedErrno;
    dieWith(signal);
}

[[noreturn]] void reportAndDie(std::uint32_t code, const char* reason, std::uintptr_t pc) {
    CrashInfo info;
    info.code = code;
    info.reason = reason;
    info.pc = pc;
    handleCrash(info);
    dieWith(SIGABRT);
}

__attribute__((noinline)) void onTerminate() {
    // Claimed first, so the reason buffer belongs to the one thread that writes the report.
    claimCrash(SIGABRT);
    std::snprintf(gReason, sizeof(gReason), "%s", kTerminateReason);
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            std::snprintf(gReason, sizeof(gReason), "%s: %s", kTerminateReason, e.what());
        } catch (...) {
        }
    }
    reportAndDie(kTerminate, gReason,
                 reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

} // namespace

const char* codeName(std::uint32_t code) {
    switch (code) {
    case kAccessViolation:
        return "acceso a memoria no valida (ACCESS_VIOLATION)";
    case kPageError:
        return "error de pagina (disco o archivo mapeado)";
    case kIllegalInstruction:
        return "instruccion ilegal";
    case kArrayBounds:
        return "fuera de los limites de un array";
    case kIntegerDivideByZero:
        return "division entera por cero";
    case kStackOverflow:
        return "desbordamiento de pila (STACK_OVERFLOW)";
    case kFastFail:
        return "fallo rapido (__fastfail / pila corrupta)";
    case kCxxException:
        return "excepcion de C++ sin capturar";
    case kTerminate:
        return kTerminateReason;
    case kAbort:
        return "abort()";
    case kPureCall:
        return "llamada a una funcion virtual pura";
    case kInvalidParameter:
        return "parametro no valido en la biblioteca de C";
    default:
        return "excepcion";
    }
}

std::uint32_t codeForSignal(int signal) {
    switch (signal) {
    case SIGSEGV:
        return kAccessViolation;
    case SIGBUS:
        return kPageError;
    case SIGILL:
        return kIllegalInstruction;
    case SIGFPE:
        return kIntegerDivideByZero;
    case SIGABRT:
        return kAbort;
    default:
        return 0;
    }
}

void installThreadStack() {
    if (tAltStack.memory != nullptr) {
        return;
    }
    void* memory =
        mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return;
    }
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kAltStackSize);
        return;
    }
    tAltStack.memory = memory;
}

void install(std::string_view name) {
    gAppName = sanitizeName(name);
    gCrashDir = core::engineDataDir("Crashes").string();
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    gCores = cores > 0 ? cores : 1;

    // The first backtrace loads the unwinder and the first localtime reads the time zone: both
    // allocate, so they happen here rather than in a signal handler.
    warmUpStackWalk();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);

    installThreadStack();
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    // SA_NODEFER: a fault inside the writer re-enters the handler, which then ends the process
    // by the first signal instead of whatever the writer tripped on.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) {
        sigaction(signal, &action, nullptr);
    }
    std::set_terminate(onTerminate);
    gInstalled.store(true, std::memory_order_release);
    setContext("Aplicacion", gAppName);
}

std::string appName() {
    return gAppName;
}

std::filesystem::path crashDir() {
    return gInstalled.load(std::memory_order_acquire) ? std::filesystem::path(gCrashDir)
                                                      : core::engineDataDir("Crashes");
}

void setLogFilePath(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.size() >= sizeof(gLogPath)) {
        gHasLogPath.store(false, std::memory_order_release);
        return;
    }
    gHasLogPath.store(false, std::memory_order_release);
    std::memcpy(gLogPath, text.c_str(), text.size() + 1);
    gHasLogPath.store(!text.empty(), std::memory_order_release);
}

void setContext(std::string_view key, std::string_view value) {
    std::lock_guard lock(gContextMutex);
    for (auto& entry : gContext) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    gContext.emplace_back(key, value);
}

void addRecentLine(std::string_view text) {
    std::string line(text.substr(0, kRecentLineMax));
    if (text.size() > kRecentLineMax) {
        line += "...";
    }
    std::lock_guard lock(gRecentMutex);
    gRecent[gRecentNext] = std::move(line);
    gRecentNext = (gRecentNext + 1) % kRecentLineCount;
    gRecentCount = std::min(gRecentCount + 1, kRecentLineCount);
}

void setMessageHook(MessageHook hook) {
    gMessageHook.store(hook, std::memory_order_release);
}

__attribute__((noinline)) void crashNow(std::uint32_t code, const char* reason) {
    claimCrash(SIGABRT);
    reportAndDie(code, reason, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

std::filesystem::path reportPendingCrash(std::string_view name) {
    std::string app = name.empty() ? gAppName : sanitizeName(name);
    std::filesystem::path note = crashDir() / (app + ".pending");
    std::ifstream in(note, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string line;
    std::getline(in, line);
    in.close();
    std::error_code ec;
    std::filesystem::remove(note, ec);
    if (line.empty() || !std::filesystem::exists(line, ec)) {
        return {};
    }
    return line;
}

std::string readTextFile(const std::filesystem::path& path, std::size_t maxBytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    std::streamoff size = in.tellg();
    if (size < 0) {
        return {};
    }
    std::streamoff start = static_cast<std::size_t>(size) > maxBytes
                               ? size - static_cast<std::streamoff>(maxBytes)
                               : 0;
    in.seekg(start);
    std::string text(static_cast<std::size_t>(size - start), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

void raiseTestCrash(int kind) {
    if (kind == 2) {
        std::terminate();
    }
    if (kind == 1) {
        std::abort();
    }
    // Read through a volatile so the compiler cannot see the null and turn the store into a trap.
    static volatile std::uintptr_t null = 0;
    *reinterpret_cast<volatile int*>(null) = 1;
    std::abort();
}

} // namespace quorlan::crash

// The runtime calls this for a call through a pure virtual slot.
extern "C" void __cxa_pure_virtual() {
    if (quorlan::crash::gInstalled.load(std::memory_order_acquire)) {
        quorlan::crash::crashNow(quorlan::crash::kPureCall, nullptr);
    }
    static const char message[] = "pure virtual method called\n";
    (void)!::write(STDERR_FILENO, message, sizeof(message) - 1);
    std::terminate();
}
