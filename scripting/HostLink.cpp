#include "scripting/HostLink.h"

#include "core/CrashHandler.h"
#include "scripting/CppScriptCVars.h"
#include "scripting/ModuleExports.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unordered_map>

extern char** environ;

namespace quorlan::scripting {
namespace {

using cppproto::Reader;
using cppproto::Writer;
using host::MessageKind;

constexpr std::size_t kErrorBytes = 2048;
constexpr std::size_t kFirstSnapshotBytes = 0x10000;
constexpr std::size_t kEventRecordBytes = 80;
constexpr int kCloseWaitMs = 2000;
constexpr std::chrono::milliseconds kReadySlice{5};
constexpr std::uint32_t kNoMemoryCode = 0xC0000017;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORLAN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORLAN_SANITIZED 1
#endif
#endif
#ifdef QUORLAN_SANITIZED
// Sanitizer runtimes reserve terabytes of shadow memory up front; a data limit stops them cold.
constexpr bool kLimitMemory = false;
#else
constexpr bool kLimitMemory = true;
#endif

std::atomic<std::uint32_t> gNextLinkNumber{1};

void setError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// dlopen searches the library path for a name without a slash; modules are opened by where
// they are.
std::filesystem::path absolutePath(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full;
}

bool isFile(const std::filesystem::path& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

rlim_t megabytes(std::int32_t mb) {
    return static_cast<rlim_t>(std::max(mb, 32)) * 1024 * 1024;
}

// ---- the module in this process ----

struct InProcessModule {
    void* module = nullptr;
    std::string path;
    ModuleExports x;
    std::unordered_map<std::uint32_t, void*> instances;
    // The handler of the request in progress and its counter; null between requests.
    const EngineCallHandler* handler = nullptr;
    std::uint64_t* counter = nullptr;
    // Engine calls are served on the thread that drives the module, never on another.
    std::thread::id scriptThread;
    Writer reply;
};

// Created on first use and kept until the process ends: the module never unloads.
InProcessModule& inProcessModule() {
    static auto* m = new InProcessModule();
    return *m;
}

std::uint32_t inProcessRpc(std::int32_t opcode, const std::uint8_t* data, std::uint32_t length,
                           const std::uint8_t** reply) {
    InProcessModule& m = inProcessModule();
    if (std::this_thread::get_id() != m.scriptThread) {
        // The handlers are not thread-safe; the SDK reports such calls itself.
        if (reply != nullptr) {
            *reply = nullptr;
        }
        return 0;
    }
    m.reply.clear();
    if (m.handler != nullptr && *m.handler) {
        Reader in(data, data != nullptr ? length : 0);
        try {
            (*m.handler)(static_cast<cppproto::Rpc>(opcode), in, m.reply);
        } catch (const std::exception& e) {
            m.reply.clear();
            std::fprintf(stderr, "[C++] %s: %s\n", cppproto::rpcLabel(opcode), e.what());
        } catch (...) {
            m.reply.clear();
            std::fprintf(stderr, "[C++] %s: excepcion desconocida\n", cppproto::rpcLabel(opcode));
        }
        if (m.counter != nullptr) {
            ++*m.counter;
        }
    }
    if (reply != nullptr) {
        *reply = m.reply.empty() ? nullptr : m.reply.data();
    }
    return static_cast<std::uint32_t>(m.reply.size());
}

const cppproto::HostApi kInProcessApi{cppproto::kAbiVersion, &inProcessRpc};

// Makes a request's handler current and puts the previous one back, also on an exception.
class CurrentHandler {
public:
    CurrentHandler(const EngineCallHandler* handler, std::uint64_t* counter)
        : m_(inProcessModule()), handler_(m_.handler), counter_(m_.counter) {
        m_.handler = handler;
        m_.counter = counter;
    }
    ~CurrentHandler() {
        m_.handler = handler_;
        m_.counter = counter_;
    }
    CurrentHandler(const CurrentHandler&) = delete;
    CurrentHandler& operator=(const CurrentHandler&) = delete;

private:
    InProcessModule& m_;
    const EngineCallHandler* handler_;
    std::uint64_t* counter_;
};

// Requests made while the instances go see an empty table.
void inProcessQuit() {
    InProcessModule& m = inProcessModule();
    std::unordered_map<std::uint32_t, void*> old;
    old.swap(m.instances);
    for (const auto& [id, handle] : old) {
        m.x.destroy(handle);
    }
}

std::string bufferText(const char* buffer, std::size_t size) {
    return std::string(buffer, strnlen(buffer, size));
}

} // namespace

// ---- link numbers, state ----

std::uint32_t HostLink::takeLinkNumber() {
    return gNextLinkNumber.fetch_add(1, std::memory_order_relaxed);
}

HostLink::~HostLink() {
    close();
}

bool HostLink::running() const {
    if (mode_ == 1) {
        return inProcessModule().module != nullptr;
    }
    return end_.isOpen() && pid_ > 0 && !reaped_ && end_.peerAlive();
}

std::uint64_t HostLink::engineCallsServed() const {
    return mode_ == 1 ? inProcessCalls_ : end_.engineCallsServed();
}

void readClassLists(const std::vector<std::uint8_t>& extra, std::vector<std::string>& names,
                    std::vector<std::uint32_t>& masks) {
    Reader in(extra.data(), extra.size());
    names.clear();
    const std::uint32_t count = in.readU32();
    // Every name takes at least its count's four bytes; a larger count is a lie.
    for (std::uint32_t i = 0; i < count && in.remaining() >= 4; ++i) {
        std::string name = in.readStr();
        if (!in.ok) {
            break;
        }
        names.push_back(std::move(name));
    }
    masks.assign(names.size(), 0xFFFFFFFFu);
    const std::uint32_t maskCount = in.readU32();
    for (std::uint32_t i = 0; i < maskCount && i < names.size() && in.remaining() >= 4; ++i) {
        masks[i] = in.readU32();
    }
}

// ---- host process ----

bool HostLink::startHost(const std::filesystem::path& hostProgram,
                         const std::filesystem::path& module, std::uint32_t linkNumber,
                         std::string* error, std::vector<std::string>* classNames,
                         const EngineCallHandler& handler) {
    close();
    linkNumber_ = linkNumber;
    if (!isFile(module)) {
        setError(error, "no hay DLL de scripts de C++ compilada");
        return false;
    }
    if (!isFile(hostProgram)) {
        setError(error, "falta " + utf8(hostProgram.filename()) + " junto al ejecutable");
        return false;
    }
    const std::string blockName =
        host::makeBlockName(static_cast<std::uint32_t>(getpid()), linkNumber);
    if (!end_.create(blockName)) {
        setError(error, "no se pudo crear el canal con el proceso de scripts");
        close();
        return false;
    }
    if (!spawnHost(hostProgram, module, blockName, error)) {
        close();
        return false;
    }
    end_.watchPeer(pid_);
    const auto started = std::chrono::steady_clock::now();
    while (!end_.hostReady()) {
        if (!end_.peerAlive() || std::chrono::steady_clock::now() - started > kStartLimit) {
            setError(error, "el proceso de scripts no arranco");
            close();
            return false;
        }
        end_.waitHostReady(kReadySlice);
    }
    // Attached: nobody else may open the block from now on.
    end_.unlinkName();

    Writer load;
    // The host works in the module's folder: a relative path would name another file there.
    load.writeStr(utf8(absolutePath(module)));
    load.writeU32(linkNumber);
    std::string text;
    std::vector<std::uint8_t> extra;
    const std::int32_t result =
        request(static_cast<std::int32_t>(MessageKind::Load), load.bytes(), &text, &extra,
                std::max(cppvars::timeoutMs.value(), kLoadTimeoutFloorMs), handler);
    if (result != kDone) {
        setError(error, "no se pudo cargar la DLL de scripts: " + text);
        close();
        return false;
    }
    std::vector<std::string> names;
    readClassLists(extra, names, classEventMasks_);
    if (classNames != nullptr) {
        *classNames = std::move(names);
    }
    return true;
}

// Everything the child needs is built before fork: between fork and exec only async-signal-safe
// calls run, and the limits are in place before any code of the host does.
bool HostLink::spawnHost(const std::filesystem::path& hostProgram,
                         const std::filesystem::path& module, const std::string& blockName,
                         std::string* error) {
    const std::string program = hostProgram.string();
    const std::string pidText = std::to_string(getpid());
    std::vector<std::string> argText{program, blockName, pidText};
    std::vector<char*> argv;
    for (std::string& arg : argText) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        envp.push_back(*entry);
    }
    envp.push_back(nullptr);
    const std::string workDir = module.parent_path().string();
    struct rlimit limit {};
    const bool limitMemory = kLimitMemory && getrlimit(RLIMIT_DATA, &limit) == 0;
    if (limitMemory) {
        limit.rlim_cur = std::min(megabytes(cppvars::memoryLimitMB.value()), limit.rlim_max);
    }
    // exec closes the write end; an errno arriving on it says exec failed.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        setError(error, "no se pudo arrancar " + utf8(hostProgram.filename()) + " (error " +
                            std::to_string(errno) + ")");
        return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The player may have ended before the death signal was asked for.
        if (getppid() != parent) {
            _exit(127);
        }
        if (limitMemory) {
            setrlimit(RLIMIT_DATA, &limit);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
            // The host opens the module by absolute path; the folder is a courtesy.
        }
        if (report[1] > 3) {
            syscall(SYS_close_range, 3u, static_cast<unsigned>(report[1] - 1), 0u);
        }
        syscall(SYS_close_range, static_cast<unsigned>(report[1] + 1), ~0u, 0u);
        execve(argv[0], argv.data(), envp.data());
        const int failure = errno;
        ssize_t ignored = write(report[1], &failure, sizeof(failure));
        (void)ignored;
        _exit(127);
    }
    ::close(report[1]);
    if (pid < 0) {
        const int failure = errno;
        ::close(report[0]);
        setError(error, "no se pudo arrancar " + utf8(hostProgram.filename()) + " (error " +
                            std::to_string(failure) + ")");
        return false;
    }
    int failure = 0;
    ssize_t got;
    do {
        got = read(report[0], &failure, sizeof(failure));
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    pid_ = pid;
    reaped_ = false;
    killedByPlayer_ = false;
    if (got == static_cast<ssize_t>(sizeof(failure))) {
        reap(true);
        setError(error, "no se pudo arrancar " + utf8(hostProgram.filename()) + " (error " +
                            std::to_string(failure) + ")");
        return false;
    }
    return true;
}

bool HostLink::reap(bool wait) {
    if (pid_ <= 0 || reaped_) {
        return reaped_;
    }
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid_, &status, wait ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == pid_) {
        reaped_ = true;
        waitStatus_ = status;
    }
    return reaped_;
}

void HostLink::killHost() {
    if (pid_ <= 0 || reaped_) {
        return;
    }
    killedByPlayer_ = true;
    // The whole group: anything the module started goes too.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
}

// A host's end as the player reports it. Exit statuses have 8 bits here, so a death by signal is
// mapped back to the codes the texts use:
//   SIGSEGV -> 0xC0000005, SIGBUS -> 0xC0000006, SIGILL -> 0xC000001D, SIGFPE -> 0xC0000094,
//   SIGTRAP -> 0x80000003;
//   SIGABRT -> 0xE0000002, worded "abort(), __fastfail ..." when the host left no crash text
//   (its own abort handler always leaves one and exits with 3);
//   SIGKILL the player did not send -> 0xC0000017 with the out-of-memory note (the kernel's
//   out-of-memory killer is what sends it);
//   exit status 4 (host::kHostExitOutOfMemory: an allocation failed under the memory limit)
//   -> 0xC0000017 with the same note;
//   any other signal -> 128 + the signal, as a shell shows it.
// A normal exit keeps its status (0 to 255).
HostLink::HostEndText HostLink::mapExitStatus(int waitStatus, bool killedByPlayer) {
    HostEndText out;
    if (WIFEXITED(waitStatus)) {
        out.code = static_cast<std::uint32_t>(WEXITSTATUS(waitStatus));
        if (WEXITSTATUS(waitStatus) == host::kHostExitOutOfMemory) {
            out.code = kNoMemoryCode;
            out.outOfMemory = true;
        }
        return out;
    }
    if (!WIFSIGNALED(waitStatus)) {
        return out;
    }
    const int signal = WTERMSIG(waitStatus);
    switch (signal) {
    case SIGKILL:
        if (killedByPlayer) {
            out.code = 128 + SIGKILL;
        } else {
            out.code = kNoMemoryCode;
            out.outOfMemory = true;
        }
        break;
    case SIGABRT:
        out.code = crash::kAbort;
        out.abortWithoutText = true;
        break;
    case SIGTRAP:
        out.code = crash::kBreakpoint;
        break;
    default:
        out.code = crash::codeForSignal(signal);
        if (out.code == 0) {
            out.code = 128 + static_cast<std::uint32_t>(signal);
        }
        break;
    }
    return out;
}

std::string HostLink::lostHostText() {
    const HostEndText end = mapExitStatus(waitStatus_, killedByPlayer_);
    const std::string crashText = end_.crashText();
    std::string text = crashText.empty() ? "el proceso de scripts se cerro" : crashText;
    if (end.outOfMemory) {
        text += " (sin memoria: sube script.cpp.MemoryLimitMB)";
    }
    if (end.abortWithoutText && crashText.empty()) {
        text = "abort(), __fastfail o pila corrompida (fallo grave del script)";
    }
    char code[32];
    std::snprintf(code, sizeof(code), " [codigo 0x%08X]", end.code);
    return text + code;
}

std::int32_t HostLink::request(std::int32_t kind, const std::vector<std::uint8_t>& payload,
                               std::string* error, std::vector<std::uint8_t>* replyExtra,
                               std::int32_t timeoutMs, const EngineCallHandler& handler) {
    if (mode_ == 1) {
        return requestInProcess(kind, payload, error, replyExtra, handler);
    }
    if (!running()) {
        setError(error, "el proceso de scripts no esta en marcha");
        return kNotRunning;
    }
    // An engine call served inside a message must not send one of its own: the block holds one
    // message at a time, and a second would overwrite the first.
    if (inRequest_) {
        setError(error, "no se puede enviar un mensaje al proceso de scripts desde una llamada al "
                        "motor (mensaje anidado)");
        return kRefused;
    }
    applyPendingMemoryLimit();
    const std::int32_t given = timeoutMs < 1 ? cppvars::timeoutMs.value() : timeoutMs;
    const std::int32_t effective = std::max(given, kTimeoutFloorMs);
    ++requestsSent_;
    HostReply reply;
    inRequest_ = true;
    const SendResult sent = end_.send(kind, payload.data(), payload.size(), handler,
                                      std::chrono::milliseconds(effective), reply);
    inRequest_ = false;
    switch (sent) {
    case SendResult::Replied:
        setError(error, reply.text);
        if (replyExtra != nullptr) {
            *replyExtra = std::move(reply.extra);
        }
        return reply.status == 0 ? kDone : reply.status == 3 ? kRefused : kScriptFailed;
    case SendResult::TimedOut:
        killHost();
        reap(true);
        setError(error, "tardo mas de " + std::to_string(given) +
                            " ms (bucle infinito?): se corto (script.cpp.TimeoutMs)");
        return kTimedOut;
    case SendResult::PeerGone:
        reap(true);
        setError(error, lostHostText());
        return kNotRunning;
    case SendResult::NotOpen:
    default:
        setError(error, "el proceso de scripts no esta en marcha");
        return kNotRunning;
    }
}

void HostLink::setMemoryLimitMB(std::int32_t megabytesWanted) {
    pendingMemoryLimitMB_.store(std::max(megabytesWanted, 32), std::memory_order_release);
}

void HostLink::applyPendingMemoryLimit() {
    const std::int32_t wanted = pendingMemoryLimitMB_.exchange(0, std::memory_order_acq_rel);
    if (wanted <= 0 || mode_ != 0 || pid_ <= 0 || reaped_ || !kLimitMemory) {
        return;
    }
    struct rlimit limit {};
    if (prlimit(pid_, RLIMIT_DATA, nullptr, &limit) != 0) {
        return;
    }
    limit.rlim_cur = std::min(megabytes(wanted), limit.rlim_max);
    prlimit(pid_, RLIMIT_DATA, &limit, nullptr);
}

void HostLink::close() {
    if (mode_ == 1) {
        mode_ = 0;
        if (inProcessModule().module != nullptr) {
            inProcessQuit();
        }
    }
    if (pid_ > 0) {
        killHost();
        if (!reaped_ && end_.peerFd() >= 0) {
            pollfd ended{end_.peerFd(), POLLIN, 0};
            while (poll(&ended, 1, kCloseWaitMs) < 0 && errno == EINTR) {
            }
        }
        reap(false);
    }
    end_.close();
    pid_ = 0;
    reaped_ = false;
    killedByPlayer_ = false;
    waitStatus_ = 0;
    inRequest_ = false;
}

// ---- in process ----

bool HostLink::loadInProcess(const std::filesystem::path& module, std::uint32_t linkNumber,
                             std::string* error, std::vector<std::string>* classNames,
                             const EngineCallHandler& handler) {
    close();
    linkNumber_ = linkNumber;
    if (!isFile(module)) {
        setError(error, "no hay DLL de scripts de C++ compilada");
        return false;
    }
    InProcessModule& m = inProcessModule();
    const std::string path = utf8(absolutePath(module));
    auto fail = [&](const std::string& why) {
        setError(error, "no se pudo cargar la DLL de scripts: " + why);
        return false;
    };
    if (m.module != nullptr && m.path != path) {
        return fail("ya hay otra DLL de scripts cargada en el juego (" + m.path + ")");
    }
    if (m.module == nullptr) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            return fail("no se pudo cargar " + path + " (" + (why != nullptr ? why : "?") + ")");
        }
        const ModuleExports found = findModuleExports(handle);
        if (!found.abi || !found.init || !found.classCount || !found.className || !found.create ||
            !found.call || !found.destroy || !found.callback) {
            dlclose(handle);
            return fail("la DLL no es de scripts de Quorlan (faltan exportaciones del SDK)");
        }
        if (found.abi() != cppproto::kAbiVersion) {
            dlclose(handle);
            return fail("la DLL se compilo con otra version del SDK: vuelve a exportar el juego");
        }
        m.x = found;
        m.module = handle;
        m.path = path;
    }
    inProcessQuit();
    m.scriptThread = std::this_thread::get_id();
    {
        CurrentHandler current(&handler, &inProcessCalls_);
        m.x.init(&kInProcessApi, linkNumber);
    }
    std::vector<std::string> names;
    classEventMasks_.clear();
    const std::int32_t count = std::max(m.x.classCount(), 0);
    for (std::int32_t i = 0; i < count; ++i) {
        const char* name = m.x.className(i);
        names.emplace_back(name != nullptr ? name : "");
        classEventMasks_.push_back(m.x.classEvents != nullptr
                                       ? static_cast<std::uint32_t>(m.x.classEvents(i))
                                       : 0xFFFFFFFFu);
    }
    if (classNames != nullptr) {
        *classNames = std::move(names);
    }
    mode_ = 1;
    return true;
}

std::int32_t HostLink::requestInProcess(std::int32_t kind, const std::vector<std::uint8_t>& payload,
                                        std::string* error, std::vector<std::uint8_t>* replyExtra,
                                        const EngineCallHandler& handler) {
    setError(error, "");
    if (replyExtra != nullptr) {
        replyExtra->clear();
    }
    InProcessModule& m = inProcessModule();
    if (m.module == nullptr) {
        setError(error, "la DLL de scripts no esta cargada");
        return kNotRunning;
    }
    ++requestsSent_;
    CurrentHandler current(&handler, &inProcessCalls_);
    char err[kErrorBytes] = {};
    Reader in(payload.data(), payload.size());
    auto instance = [&](std::uint32_t id) -> void* {
        const auto it = m.instances.find(id);
        return it == m.instances.end() ? nullptr : it->second;
    };
    auto resultOf = [&](std::int32_t returned) {
        if (returned != 0) {
            setError(error, bufferText(err, sizeof(err)));
            return kScriptFailed;
        }
        return kDone;
    };
    switch (static_cast<MessageKind>(kind)) {
    case MessageKind::Create: {
        const std::uint32_t id = in.readU32();
        const std::string className = in.readStr();
        const std::uint64_t entity = in.readU64();
        const std::string properties = in.readStr();
        void* handle = m.x.create(className.c_str(), entity, properties.c_str(), err, sizeof(err));
        if (handle != nullptr) {
            m.instances[id] = handle;
            return kDone;
        }
        if (err[0] != '\0') {
            setError(error, bufferText(err, sizeof(err)));
            return kScriptFailed;
        }
        setError(error, "no hay ninguna clase " + className + " (QUORLAN_SCRIPT)");
        return kRefused;
    }
    case MessageKind::Destroy: {
        const std::uint32_t id = in.readU32();
        const auto it = m.instances.find(id);
        if (it != m.instances.end()) {
            void* handle = it->second;
            m.instances.erase(it);
            m.x.destroy(handle);
        }
        return kDone;
    }
    case MessageKind::Event: {
        const std::uint32_t id = in.readU32();
        const std::int32_t event = in.readI32();
        cppproto::EventArgs args{};
        if (in.remaining() >= sizeof(args)) {
            std::memcpy(static_cast<void*>(&args), in.pos, sizeof(args));
        }
        void* handle = instance(id);
        if (handle == nullptr) {
            setError(error, "no existe la instancia");
            return kRefused;
        }
        return resultOf(m.x.call(handle, event, &args, err, sizeof(err)));
    }
    case MessageKind::Quit:
        inProcessQuit();
        return kDone;
    case MessageKind::Callback: {
        const std::uint64_t id = in.readU64();
        const std::string arguments = in.readStr();
        return resultOf(m.x.callback(id, arguments.c_str(), err, sizeof(err)));
    }
    case MessageKind::Message: {
        const std::uint32_t id = in.readU32();
        const std::string name = in.readStr();
        const std::string body = in.readStr();
        void* handle = instance(id);
        if (handle == nullptr) {
            setError(error, "no existe la instancia");
            return kRefused;
        }
        return m.x.message != nullptr
                   ? resultOf(m.x.message(handle, name.c_str(), body.c_str(), err, sizeof(err)))
                   : kDone;
    }
    case MessageKind::Snapshot: {
        void* handle = instance(in.readU32());
        std::string state = "{}";
        if (handle != nullptr && m.x.snapshot != nullptr) {
            std::vector<char> buffer(kFirstSnapshotBytes, 0);
            for (int attempt = 0; attempt < 2; ++attempt) {
                const std::int32_t n =
                    m.x.snapshot(handle, buffer.data(), static_cast<std::int32_t>(buffer.size()),
                                 err, sizeof(err));
                if (n <= static_cast<std::int32_t>(buffer.size())) {
                    if (n >= 1) {
                        state = bufferText(buffer.data(), buffer.size());
                    }
                    break;
                }
                buffer.assign(static_cast<std::size_t>(n) + 16, 0);
            }
        }
        if (replyExtra != nullptr) {
            Writer extra;
            extra.writeStr(state);
            *replyExtra = std::move(extra.bytes());
        }
        if (err[0] != '\0') {
            setError(error, bufferText(err, sizeof(err)));
            return kScriptFailed;
        }
        return kDone;
    }
    case MessageKind::Restore: {
        const std::uint32_t id = in.readU32();
        const std::string state = in.readStr();
        void* handle = instance(id);
        if (handle == nullptr) {
            setError(error, "no existe la instancia");
            return kRefused;
        }
        return m.x.restore != nullptr
                   ? resultOf(m.x.restore(handle, state.c_str(), err, sizeof(err)))
                   : kDone;
    }
    case MessageKind::EventBatch: {
        const std::uint32_t count = in.readU32();
        Writer failures;
        std::uint32_t failed = 0;
        std::vector<std::uint32_t> failedIds;
        cppproto::EventArgs args{};
        for (std::uint32_t i = 0; i < count && in.remaining() >= kEventRecordBytes; ++i) {
            const std::uint32_t id = in.readU32();
            const std::int32_t event = in.readI32();
            std::memcpy(static_cast<void*>(&args), in.pos, sizeof(args));
            in.pos += sizeof(args);
            if (std::find(failedIds.begin(), failedIds.end(), id) != failedIds.end()) {
                continue;
            }
            void* handle = instance(id);
            if (handle == nullptr) {
                continue;
            }
            err[0] = '\0';
            if (m.x.call(handle, event, &args, err, sizeof(err)) != 0) {
                failedIds.push_back(id);
                failures.writeU32(i);
                failures.writeU32(1);
                failures.writeStr(bufferText(err, sizeof(err)));
                ++failed;
            }
        }
        if (replyExtra != nullptr) {
            Writer extra;
            extra.writeU32(failed);
            extra.writeBytes(failures.data(), failures.size());
            *replyExtra = std::move(extra.bytes());
        }
        return kDone;
    }
    case MessageKind::Load:
    case MessageKind::Describe:
    default:
        setError(error, "no disponible con los scripts en el mismo proceso");
        return kRefused;
    }
}

} // namespace quorlan::scripting
