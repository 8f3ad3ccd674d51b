#include "scripthost/ScriptHost.h"

#include "scripthost/CrashGuard.h"
#include "scripting/HostChannel.h"
#include "scripting/ModuleExports.h"
#include "scripting/ScriptHostBlock.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorlan::host {
namespace {

using cppproto::Reader;
using cppproto::Writer;

constexpr std::int32_t kStatusOk = 0;
constexpr std::int32_t kStatusFailed = 1;
constexpr std::int32_t kStatusCrashed = 2;
constexpr std::int32_t kStatusRefused = 3;
constexpr std::size_t kErrorBytes = 2048;
constexpr std::size_t kFirstBuffer = 0x10000;
constexpr std::size_t kBatchTextCap = 0x200000;
constexpr std::size_t kBatchRecordBytes = 80;
constexpr std::size_t kMaxOffThreadOpcodes = 16;
constexpr std::int32_t kLogError = 2;

using scripting::ModuleExports;

struct OffThreadCalls {
    std::mutex mutex; // guards opcodes and count
    std::vector<std::int32_t> opcodes;
    std::uint32_t count = 0;
    std::atomic<bool> pending{false};
};

// One of each for the whole process, never destroyed before exit: a module thread may still
// call rpc while the process ends.
scripting::HostEnd& end() {
    static auto* e = new scripting::HostEnd();
    return *e;
}
OffThreadCalls& offThread() {
    static auto* calls = new OffThreadCalls();
    return *calls;
}

// Only the thread that runs hostMain talks to the player.
thread_local bool tScriptThread = false;
void* gModule = nullptr;
ModuleExports gExports;
std::unordered_map<std::uint32_t, void*> gInstances;
std::vector<std::uint8_t> gRpcReply;
std::unordered_set<std::uint32_t> gBatchFailures;
char gError[kErrorBytes];

const cppproto::HostApi gHostApi{cppproto::kAbiVersion, &rpc};

std::string errorText() {
    return std::string(gError, strnlen(gError, kErrorBytes));
}

void clearError() {
    std::memset(gError, 0, kErrorBytes);
}

ExportCall callOf(ExportKind kind) {
    ExportCall call;
    call.kind = kind;
    call.error = gError;
    call.errorSize = static_cast<std::int32_t>(kErrorBytes);
    return call;
}

// Refused engine calls from module threads are owned up to once, just before a reply.
void reportOffThreadCalls() {
    OffThreadCalls& calls = offThread();
    if (!calls.pending.exchange(false, std::memory_order_acq_rel)) {
        return;
    }
    std::vector<std::int32_t> opcodes;
    std::uint32_t count = 0;
    {
        std::lock_guard lock(calls.mutex);
        opcodes.swap(calls.opcodes);
        count = calls.count;
        calls.count = 0;
    }
    std::string text = std::to_string(count) + " llamadas a la API desde otro hilo (rpc ";
    for (std::size_t i = 0; i < opcodes.size(); ++i) {
        text += (i > 0 ? ", " : "") + std::to_string(opcodes[i]);
    }
    text += "): no se enviaron y devolvieron vacio. La API de Quorlan solo funciona en el hilo de "
            "los scripts";
    Writer request;
    request.writeI32(kLogError);
    request.writeStr(text);
    rpc(static_cast<std::int32_t>(cppproto::Rpc::Log), request.data(),
        static_cast<std::uint32_t>(request.size()), nullptr);
}

void writeReply(std::int32_t status, std::string_view text, const Writer* extra = nullptr) {
    reportOffThreadCalls();
    end().reply(status, text, extra != nullptr ? extra->data() : nullptr,
                extra != nullptr ? extra->size() : 0);
}

// ---- kinds ----

void loadModule(Reader& in) {
    const std::string path = in.readStr();
    const std::uint32_t linkNumber = in.readU32();
    if (gModule != nullptr) {
        writeReply(kStatusRefused, "ya hay una DLL cargada");
        return;
    }
    setCurrentOperation("cargar la DLL (constructores estaticos)");
    // Static constructors, the version and the class listing run unguarded: a crash there ends
    // the host through the last-resort handlers, whose line names this operation.
    gModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (gModule == nullptr) {
        const char* why = dlerror();
        writeReply(kStatusRefused,
                   "no se pudo cargar " + path + " (" + (why != nullptr ? why : "?") + ")");
        return;
    }
    // quorlan_class_events is looked at only once the others have passed.
    gExports = scripting::findModuleExports(gModule);
    const ModuleExports& x = gExports;
    if (!x.abi || !x.init || !x.classCount || !x.className || !x.create || !x.call || !x.destroy ||
        !x.describe || !x.callback) {
        // The module stays loaded: the player closes a host whose load failed.
        writeReply(kStatusRefused,
                   "la DLL no es de scripts de Quorlan (faltan exportaciones del SDK)");
        return;
    }
    if (x.abi() != cppproto::kAbiVersion) {
        writeReply(kStatusRefused,
                   "la DLL se compilo con otra version del SDK: vuelve a compilar los scripts");
        return;
    }
    x.init(&gHostApi, linkNumber);
    const std::int32_t n = std::max(x.classCount(), 0);
    Writer extra;
    extra.writeU32(static_cast<std::uint32_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        const char* name = x.className(i);
        extra.writeStr(name != nullptr ? name : "");
    }
    extra.writeU32(static_cast<std::uint32_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        extra.writeI32(x.classEvents != nullptr ? x.classEvents(i) : -1);
    }
    writeReply(kStatusOk, "", &extra);
}

void create(Reader& in) {
    const std::uint32_t id = in.readU32();
    const std::string className = in.readStr();
    const std::uint64_t entity = in.readU64();
    const std::string properties = in.readStr();
    const std::string operation = "crear " + className;
    setCurrentOperation(operation);
    clearError();
    ExportCall call = callOf(ExportKind::Create);
    call.name = className.c_str();
    call.id = entity;
    call.json = properties.c_str();
    if (!guardedCall(call)) {
        writeReply(kStatusCrashed, "el constructor fallo: " + describeException());
        return;
    }
    if (call.created != nullptr) {
        gInstances[id] = call.created;
        writeReply(kStatusOk, "");
    } else if (gError[0] != '\0') {
        writeReply(kStatusFailed, errorText());
    } else {
        writeReply(kStatusRefused, "no hay ninguna clase " + className + " (QUORLAN_SCRIPT)");
    }
}

void destroy(Reader& in) {
    const auto it = gInstances.find(in.readU32());
    if (it == gInstances.end()) {
        writeReply(kStatusOk, "");
        return;
    }
    void* handle = it->second;
    gInstances.erase(it);
    setCurrentOperation("destruir un script");
    clearError();
    ExportCall call = callOf(ExportKind::Destroy);
    call.handle = handle;
    if (!guardedCall(call)) {
        writeReply(kStatusCrashed, "el destructor fallo: " + describeException());
        return;
    }
    writeReply(kStatusOk, "");
}

// Answers a guarded call whose result is 0 for success.
void answerResult(bool returned, const ExportCall& call) {
    if (!returned) {
        writeReply(kStatusCrashed, describeException());
    } else if (call.result != 0) {
        writeReply(kStatusFailed, errorText());
    } else {
        writeReply(kStatusOk, "");
    }
}

void event(Reader& in) {
    const std::uint32_t id = in.readU32();
    const std::int32_t number = in.readI32();
    cppproto::EventArgs args{};
    if (in.remaining() >= sizeof(args)) {
        std::memcpy(static_cast<void*>(&args), in.pos, sizeof(args));
    }
    const auto it = gInstances.find(id);
    if (it == gInstances.end()) {
        writeReply(kStatusRefused, "no existe la instancia");
        return;
    }
    setCurrentOperation("un evento");
    clearError();
    ExportCall call = callOf(ExportKind::Event);
    call.handle = it->second;
    call.event = number;
    call.args = &args;
    answerResult(guardedCall(call), call);
}

void callback(Reader& in) {
    const std::uint64_t id = in.readU64();
    const std::string arguments = in.readStr();
    setCurrentOperation("un callback");
    clearError();
    ExportCall call = callOf(ExportKind::Callback);
    call.id = id;
    call.json = arguments.c_str();
    const bool returned = guardedCall(call);
    if (!returned) {
        writeReply(kStatusCrashed, describeException());
        return;
    }
    writeReply(call.result != 0 ? kStatusFailed : kStatusOk, errorText());
}

void message(Reader& in) {
    const std::uint32_t id = in.readU32();
    const std::string name = in.readStr();
    const std::string payload = in.readStr();
    const auto it = gInstances.find(id);
    if (it == gInstances.end()) {
        writeReply(kStatusRefused, "no existe la instancia");
        return;
    }
    setCurrentOperation("un mensaje");
    clearError();
    ExportCall call = callOf(ExportKind::Message);
    call.handle = it->second;
    call.name = name.c_str();
    call.json = payload.c_str();
    answerResult(guardedCall(call), call);
}

void restore(Reader& in) {
    const std::uint32_t id = in.readU32();
    const std::string state = in.readStr();
    const auto it = gInstances.find(id);
    if (it == gInstances.end()) {
        writeReply(kStatusRefused, "no existe la instancia");
        return;
    }
    setCurrentOperation("onAfterReload()");
    clearError();
    ExportCall call = callOf(ExportKind::Restore);
    call.handle = it->second;
    call.json = state.c_str();
    answerResult(guardedCall(call), call);
}

// Describe and snapshot: ask with 64 KiB, and once more with what the module says it needs.
void growingCall(ExportCall call, bool isDescribe) {
    std::vector<char> buffer(kFirstBuffer, 0);
    std::int32_t produced = 0;
    for (int attempt = 0;; ++attempt) {
        call.buffer = buffer.data();
        call.bufferSize = static_cast<std::int32_t>(buffer.size());
        if (!guardedCall(call)) {
            writeReply(kStatusCrashed, (isDescribe ? "un constructor fallo al describir: " : "") +
                                           describeException());
            return;
        }
        produced = call.result;
        if (produced <= call.bufferSize) {
            break;
        }
        if (attempt == 1) {
            if (isDescribe) {
                writeReply(kStatusRefused, "descripcion demasiado grande");
            } else {
                writeReply(kStatusFailed, "estado demasiado grande para la recarga");
            }
            return;
        }
        buffer.assign(static_cast<std::size_t>(produced) + 16, 0);
    }
    std::string text(buffer.data(), strnlen(buffer.data(), buffer.size()));
    if (!isDescribe && produced < 1) {
        text = "{}";
    }
    Writer extra;
    extra.writeStr(text);
    writeReply(gError[0] != '\0' ? kStatusFailed : kStatusOk, errorText(), &extra);
}

void describe() {
    setCurrentOperation("describir las clases (constructores)");
    clearError();
    growingCall(callOf(ExportKind::Describe), true);
}

void snapshot(Reader& in) {
    const auto it = gInstances.find(in.readU32());
    if (it == gInstances.end() || gExports.snapshot == nullptr) {
        Writer extra;
        extra.writeStr("{}");
        writeReply(kStatusOk, "", &extra);
        return;
    }
    setCurrentOperation("onBeforeReload()");
    clearError();
    ExportCall call = callOf(ExportKind::Snapshot);
    call.handle = it->second;
    growingCall(call, false);
}

void eventBatch(Reader& in) {
    gBatchFailures.clear();
    setCurrentOperation("un evento");
    clearError();
    const std::uint32_t count = in.readU32();
    Writer failures;
    std::uint32_t failureCount = 0;
    std::size_t textBytes = 0;
    cppproto::EventArgs args{};
    for (std::uint32_t i = 0; i < count && in.remaining() >= kBatchRecordBytes; ++i) {
        const std::uint32_t id = in.readU32();
        const std::int32_t number = in.readI32();
        std::memcpy(static_cast<void*>(&args), in.pos, sizeof(args));
        in.pos += sizeof(args);
        end().setBatchProgress(static_cast<std::int32_t>(i + 1));
        if (gBatchFailures.count(id) != 0) {
            continue;
        }
        const auto it = gInstances.find(id);
        if (it == gInstances.end()) {
            continue;
        }
        gError[0] = '\0';
        ExportCall call = callOf(ExportKind::Event);
        call.handle = it->second;
        call.event = number;
        call.args = &args;
        std::int32_t status = kStatusOk;
        std::string text;
        if (!guardedCall(call)) {
            status = kStatusCrashed;
            text = describeException();
        } else if (call.result != 0) {
            status = kStatusFailed;
            text = errorText();
        }
        if (status == kStatusOk) {
            continue;
        }
        gBatchFailures.insert(id);
        if (textBytes + text.size() > kBatchTextCap) {
            text.clear();
        }
        textBytes += text.size();
        failures.writeU32(i);
        failures.writeU32(static_cast<std::uint32_t>(status));
        failures.writeStr(text);
        ++failureCount;
    }
    end().setBatchProgress(0);
    Writer extra;
    extra.writeU32(failureCount);
    extra.writeBytes(failures.data(), failures.size());
    writeReply(kStatusOk, "", &extra);
}

bool needsModule(host::MessageKind kind) {
    return kind != host::MessageKind::Load && kind != host::MessageKind::Quit;
}

// False once the program should end.
bool serve(std::int32_t type, const std::vector<std::uint8_t>& payload) {
    Reader in(payload.data(), payload.size());
    const auto kind = static_cast<host::MessageKind>(type);
    if (type >= 1 && type <= 11 && needsModule(kind) && gModule == nullptr) {
        writeReply(kStatusRefused, "la DLL de scripts no esta cargada");
        return true;
    }
    switch (kind) {
    case host::MessageKind::Load:
        loadModule(in);
        return true;
    case host::MessageKind::Create:
        create(in);
        return true;
    case host::MessageKind::Destroy:
        destroy(in);
        return true;
    case host::MessageKind::Event:
        event(in);
        return true;
    case host::MessageKind::Quit:
        writeReply(kStatusOk, "");
        return false;
    case host::MessageKind::Describe:
        describe();
        return true;
    case host::MessageKind::Callback:
        callback(in);
        return true;
    case host::MessageKind::Message:
        message(in);
        return true;
    case host::MessageKind::Snapshot:
        snapshot(in);
        return true;
    case host::MessageKind::Restore:
        restore(in);
        return true;
    case host::MessageKind::EventBatch:
        eventBatch(in);
        return true;
    default:
        writeReply(kStatusRefused, "mensaje desconocido");
        return true;
    }
}

} // namespace

void callExport(ExportCall& call) {
    const ModuleExports& x = gExports;
    switch (call.kind) {
    case ExportKind::Create:
        call.created = x.create(call.name, call.id, call.json, call.error, call.errorSize);
        break;
    case ExportKind::Event:
        call.result = x.call(call.handle, call.event, call.args, call.error, call.errorSize);
        break;
    case ExportKind::Destroy:
        x.destroy(call.handle);
        break;
    case ExportKind::Describe:
        call.result = x.describe(call.buffer, call.bufferSize, call.error, call.errorSize);
        break;
    case ExportKind::Message:
        call.result = x.message != nullptr
                          ? x.message(call.handle, call.name, call.json, call.error, call.errorSize)
                          : 0;
        break;
    case ExportKind::Snapshot:
        call.result = x.snapshot != nullptr ? x.snapshot(call.handle, call.buffer, call.bufferSize,
                                                         call.error, call.errorSize)
                                            : 0;
        break;
    case ExportKind::Restore:
        call.result = x.restore != nullptr
                          ? x.restore(call.handle, call.json, call.error, call.errorSize)
                          : 0;
        break;
    case ExportKind::Callback:
    default:
        call.result = x.callback(call.id, call.json, call.error, call.errorSize);
        break;
    }
}

std::uint32_t rpc(std::int32_t opcode, const std::uint8_t* data, std::uint32_t length,
                  const std::uint8_t** reply) {
    if (reply != nullptr) {
        *reply = nullptr;
    }
    if (!tScriptThread) {
        OffThreadCalls& calls = offThread();
        {
            std::lock_guard lock(calls.mutex);
            if (calls.opcodes.size() < kMaxOffThreadOpcodes &&
                std::find(calls.opcodes.begin(), calls.opcodes.end(), opcode) ==
                    calls.opcodes.end()) {
                calls.opcodes.push_back(opcode);
            }
            ++calls.count;
        }
        calls.pending.store(true, std::memory_order_release);
        return 0;
    }
    if (length > cppproto::kMaxRequestBytes) {
        // A cut request would reach the engine as a different call; it goes unsent instead.
        std::fprintf(stderr, "[C++] %s: peticion de %u bytes demasiado grande, no se envio\n",
                     cppproto::rpcLabel(opcode), length);
        return 0;
    }
    if (!end().engineCall(opcode, data, length, gRpcReply)) {
        std::_Exit(0); // the player is gone
    }
    if (reply != nullptr && !gRpcReply.empty()) {
        *reply = gRpcReply.data();
    }
    return static_cast<std::uint32_t>(gRpcReply.size());
}

int hostMain(int argc, char** argv) {
    tScriptThread = true;
    installCrashHandlers(&end());
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    char* last = nullptr;
    const unsigned long pid = std::strtoul(argv[2], &last, 10);
    const bool numeric = last != argv[2] && *last == '\0' && pid <= 0x7FFFFFFF;
    if (!numeric || pid == 0 || !end().open(argv[1], static_cast<pid_t>(pid))) {
        return 2;
    }
    end().announceReady();
    std::vector<std::uint8_t> payload;
    for (;;) {
        if (end().waitForTurn() != scripting::HostWait::Turn) {
            return 0;
        }
        const std::int32_t type = end().takeMessage(payload);
        if (!serve(type, payload)) {
            return 0;
        }
    }
}

} // namespace quorlan::host
