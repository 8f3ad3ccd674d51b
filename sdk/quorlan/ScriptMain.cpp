// The module main, compiled once into every game module: the class registry, the engine-call
// dispatcher, the callback table and the thirteen exported functions through which the engine
// drives the module.
#include "quorlan/Script.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#define QUORLAN_EXPORT extern "C" __attribute__((visibility("default")))

namespace quorlan {

// ---------------------------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------------------------

namespace detail {

cppproto::EventArgs currentEvent;

namespace {

constexpr std::uint64_t kKeyHashStart = 0x14650FB0739D0383ull;
constexpr std::uint64_t kKeyHashPrime = 0x100000001B3ull;
constexpr std::size_t kBatchFlushBytes = 1u << 20;
constexpr std::size_t kMaxOffThreadLabels = 16;
constexpr std::size_t kBatchRecordHeader = 8;
constexpr std::int32_t kLogError = 2;

struct ApiCacheEntry {
    std::uint8_t selfClass = 0; // 0 no self, 1 an entity, 2 any other self
    std::string name;
    std::int32_t index = 0;
    bool batchable = false;
};

struct OffThreadCall {
    std::string label;
    std::int32_t count = 0;
};

struct CallbackEntry {
    std::shared_ptr<Value::Function> function;
    Script* owner = nullptr;
};

struct State {
    const cppproto::HostApi* host = nullptr;
    std::uint64_t userValue = 0;
    // Default (no thread) until quorlan_init: every thread counts as the script thread then.
    std::atomic<std::thread::id> scriptThread{};

    Script* currentInstance = nullptr;
    std::vector<std::uint64_t>* constructionCallbacks = nullptr;

    std::unordered_map<std::uint64_t, CallbackEntry> callbacks;
    std::unordered_map<const Value::Function*, std::uint64_t> callbackIds;
    std::uint32_t nextSequence = 1;

    std::string snapshotText;
    const Script* snapshotOwner = nullptr;

    std::unordered_map<std::uint64_t, std::vector<ApiCacheEntry>> resolveCache;
    std::int32_t cachedGeneration = 0;

    // Request buffers are lent out one per request in flight, because the engine may call back
    // into the module while it still reads an earlier request.
    std::vector<cppproto::Writer> spareBuffers;

    // [u32 count] followed by the records, once anything was queued.
    cppproto::Writer batch;
    std::uint32_t batchCount = 0;

    std::mutex offThreadMutex; // guards offThreadCalls and offThreadOverflow
    std::vector<OffThreadCall> offThreadCalls;
    std::int32_t offThreadOverflow = 0;
    // Set after a call is recorded off the thread; tells the next flush to look.
    std::atomic<std::uint8_t> offThreadPending{0};
};

State& state() {
    static State s;
    return s;
}

bool onScriptThread() {
    const std::thread::id thread = state().scriptThread.load(std::memory_order_relaxed);
    return thread == std::thread::id() || thread == std::this_thread::get_id();
}

class BufferLease {
public:
    BufferLease() : state_(state()) {
        if (!state_.spareBuffers.empty()) {
            buffer_ = std::move(state_.spareBuffers.back());
            state_.spareBuffers.pop_back();
        }
        buffer_.clear();
    }
    ~BufferLease() { state_.spareBuffers.push_back(std::move(buffer_)); }
    BufferLease(const BufferLease&) = delete;
    BufferLease& operator=(const BufferLease&) = delete;

    cppproto::Writer& operator*() { return buffer_; }
    cppproto::Writer* operator->() { return &buffer_; }

private:
    State& state_;
    cppproto::Writer buffer_;
};

std::string tooLargeText(std::int32_t opcode, std::size_t bytes, std::size_t limit) {
    return std::string(cppproto::rpcLabel(opcode)) + ": peticion de " + std::to_string(bytes) +
           " bytes, mas de los " + std::to_string(limit) +
           " que caben en el canal de scripts: no se envio";
}

// Sends without the thread test and without flushing first.
cppproto::Reader rawRpc(std::int32_t opcode, const std::uint8_t* request, std::size_t length);

void rawLog(std::int32_t level, std::string_view text) {
    BufferLease request;
    request->writeI32(level);
    request->writeStr(text.substr(0, cppproto::kMaxRequestBytes - 8));
    rawRpc(static_cast<std::int32_t>(cppproto::Rpc::Log), request->data(), request->size());
}

cppproto::Reader rawRpc(std::int32_t opcode, const std::uint8_t* request, std::size_t length) {
    const cppproto::HostApi* host = state().host;
    if (!host || !host->rpc)
        return {};
    if (length > cppproto::kMaxRequestBytes) {
        // In the script host a longer request would arrive cut and be run as it is.
        rawLog(kLogError, tooLargeText(opcode, length, cppproto::kMaxRequestBytes));
        return {};
    }
    const std::uint8_t* reply = nullptr;
    const std::uint32_t size =
        host->rpc(opcode, request, static_cast<std::uint32_t>(length), &reply);
    if (!reply)
        return {};
    return cppproto::Reader(reply, size);
}

std::string offThreadText(const OffThreadCall& call, std::int32_t overflow) {
    std::string text = call.label + " llamado desde otro hilo";
    if (call.count >= 2)
        text += " (" + std::to_string(call.count) + " veces)";
    text += ": no se envio y devolvio un valor vacio. La API de Quorlan solo funciona en el hilo "
            "de los scripts (awake, update, callbacks...): deja los datos del otro hilo en una "
            "cola con std::mutex y usalos desde update()";
    if (overflow != 0)
        text += " (y " + std::to_string(overflow) + " llamadas mas desde otros hilos)";
    return text;
}

std::uint64_t cacheKey(std::uint8_t selfClass, std::string_view name) {
    std::uint64_t h = kKeyHashStart ^ selfClass;
    for (const char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= kKeyHashPrime;
    }
    return h;
}

const ApiCacheEntry* findCached(std::uint64_t key, std::uint8_t selfClass, std::string_view name) {
    const State& s = state();
    const auto it = s.resolveCache.find(key);
    if (it == s.resolveCache.end())
        return nullptr;
    for (const ApiCacheEntry& e : it->second)
        if (e.selfClass == selfClass && e.name == name)
            return &e;
    return nullptr;
}

Value jsonFallback(Access access, std::string_view name, const Value* self, const Value* args,
                   std::size_t count) {
    const char* op = access == Access::Call ? "call" : access == Access::Get ? "get" : "set";
    Value request = Value::makeObject({{"op", Value(op)}});
    if (self)
        request.set("self", *self);
    request.set(self && access != Access::Call ? "key" : "fn", Value(name));
    if (access == Access::Call)
        request.set("args", listValue(Value::List(args, args + count)));
    else if (access == Access::Set)
        request.set("value", count > 0 ? args[0] : Value());
    return requestJson(request);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Engine call dispatcher
// ---------------------------------------------------------------------------------------------

bool noteOffThreadCall(std::string_view label) {
    if (onScriptThread())
        return false;
    State& s = state();
    {
        std::lock_guard lock(s.offThreadMutex);
        auto it = s.offThreadCalls.begin();
        while (it != s.offThreadCalls.end() && it->label != label)
            ++it;
        if (it != s.offThreadCalls.end())
            ++it->count;
        else if (s.offThreadCalls.size() < kMaxOffThreadLabels)
            s.offThreadCalls.push_back({std::string(label), 1});
        else
            ++s.offThreadOverflow;
    }
    // Publishes the records to the script thread's next flush.
    s.offThreadPending.store(1, std::memory_order_release);
    return true;
}

bool apiBlocked(std::int32_t opcode) {
    // The thread test first: the label is only needed off the thread.
    return !onScriptThread() && noteOffThreadCall(cppproto::rpcLabel(opcode));
}

cppproto::Reader sendRpc(std::int32_t opcode, const std::uint8_t* request, std::size_t length) {
    if (apiBlocked(opcode))
        return {};
    flushBatch();
    return rawRpc(opcode, request, length);
}

void queueBatched(std::int32_t opcode, const std::uint8_t* request, std::size_t length) {
    if (apiBlocked(opcode))
        return;
    State& s = state();
    const std::size_t record = kBatchRecordHeader + length;
    const std::size_t limit = cppproto::kMaxRequestBytes - 4; // behind the batch's count
    if (record > limit) {
        logError(tooLargeText(opcode, length, limit - kBatchRecordHeader));
        return;
    }
    // The batch goes out before this record would push it past what the channel carries.
    if (s.batchCount > 0 && s.batch.size() + record > cppproto::kMaxRequestBytes)
        flushBatch();
    if (s.batchCount > 0 && s.batch.size() + record > cppproto::kMaxRequestBytes) {
        logError(tooLargeText(opcode, length, limit - kBatchRecordHeader));
        return; // no engine to take the batch
    }
    if (s.batchCount == 0) {
        s.batch.clear();
        s.batch.writeU32(0);
    }
    s.batch.writeI32(opcode);
    s.batch.writeI32(static_cast<std::int32_t>(length));
    s.batch.writeBytes(request, length);
    ++s.batchCount;
    if (s.batch.size() - 4 > kBatchFlushBytes)
        flushBatch();
}

void flushBatch() {
    if (!onScriptThread())
        return;
    State& s = state();
    // A plain load first: the exchange is a locked instruction and nearly always finds nothing.
    if (s.offThreadPending.load(std::memory_order_relaxed) != 0 &&
        s.offThreadPending.exchange(0, std::memory_order_acquire) != 0 && s.host) {
        std::vector<OffThreadCall> calls;
        std::int32_t overflow = 0;
        {
            std::lock_guard lock(s.offThreadMutex);
            calls.swap(s.offThreadCalls);
            std::swap(overflow, s.offThreadOverflow);
        }
        for (std::size_t i = 0; i < calls.size(); ++i)
            rawLog(kLogError, offThreadText(calls[i], i + 1 == calls.size() ? overflow : 0));
    }
    if (s.batchCount == 0 || !s.host)
        return;
    // Taken out while it is sent: the engine may run script code that queues new requests.
    cppproto::Writer batch = std::move(s.batch);
    const std::uint32_t count = s.batchCount;
    s.batch = cppproto::Writer();
    s.batchCount = 0;
    batch.patchU32(0, count);
    rawRpc(static_cast<std::int32_t>(cppproto::Rpc::Batch), batch.data(), batch.size());
    if (s.batchCount == 0) {
        batch.clear();
        s.batch = std::move(batch); // keeps the capacity
    }
}

void logError(std::string_view text) {
    BufferLease request;
    request->writeI32(kLogError);
    request->writeStr(text.substr(0, cppproto::kMaxRequestBytes - 8));
    sendRpc(static_cast<std::int32_t>(cppproto::Rpc::Log), request->data(), request->size());
}

void resetApiCache() {
    State& s = state();
    s.resolveCache.clear();
    s.cachedGeneration = 0;
}

Value callApi(Access access, std::string_view name, const Value* self, const Value* args,
              std::size_t count) {
    if (!onScriptThread()) {
        noteOffThreadCall(name.empty() ? std::string_view("Api") : name);
        return {};
    }
    if (!args)
        count = 0;
    State& s = state();
    const std::uint8_t selfClass = !self ? 0 : self->kind == Value::Kind::Entity ? 1 : 2;
    const std::uint64_t key = cacheKey(selfClass, name);
    bool retryLeft = true;
    bool lookUp = true;
    for (;;) {
        std::int32_t index = 0;
        bool batchable = false;
        const ApiCacheEntry* hit =
            lookUp && !s.resolveCache.empty() ? findCached(key, selfClass, name) : nullptr;
        if (hit) {
            index = hit->index;
            batchable = hit->batchable;
        } else {
            BufferLease request;
            std::string_view prefix;
            if (name.find(':') == std::string_view::npos)
                prefix = selfClass == 1 ? "Entity:" : selfClass == 2 ? ":" : "";
            request->writeU32(static_cast<std::uint32_t>(prefix.size() + name.size()));
            request->writeBytes(prefix.data(), prefix.size());
            request->writeBytes(name.data(), name.size());
            cppproto::Reader reply = sendRpc(static_cast<std::int32_t>(cppproto::Rpc::Resolve),
                                             request->data(), request->size());
            if (reply.remaining() < 12)
                return jsonFallback(access, name, self, args, count);
            const std::int32_t generation = reply.readI32();
            index = reply.readI32();
            batchable = (reply.readI32() & 1) != 0;
            if (generation == 0)
                return jsonFallback(access, name, self, args, count);
            if (generation != s.cachedGeneration) {
                s.resolveCache.clear();
                s.cachedGeneration = generation;
            }
            s.resolveCache[key].push_back({selfClass, std::string(name), index, batchable});
        }

        const bool needsAnswer = access == Access::Get || (access == Access::Call && !batchable);
        BufferLease request;
        request->writeU32(static_cast<std::uint32_t>(s.cachedGeneration));
        request->writeU32(static_cast<std::uint32_t>(index));
        request->writeU32(static_cast<std::uint32_t>(access));
        (self ? *self : nilValue()).writeBinary(*request);
        request->writeU32(static_cast<std::uint32_t>(count));
        for (std::size_t i = 0; i < count; ++i)
            args[i].writeBinary(*request);
        if (!needsAnswer) {
            queueBatched(static_cast<std::int32_t>(cppproto::Rpc::BatchedCall), request->data(),
                         request->size());
            return {};
        }
        cppproto::Reader reply = sendRpc(static_cast<std::int32_t>(cppproto::Rpc::Call),
                                         request->data(), request->size());
        if (reply.remaining() < 4) {
            logError("API " + std::string(name) + ": el motor no respondio");
            return {};
        }
        const std::int32_t status = reply.readI32();
        if (status == 0)
            return Value::readBinary(reply);
        if (status == 2) {
            // The engine built a new API table: resolve once more, quietly.
            resetApiCache();
            if (!retryLeft)
                return {};
            retryLeft = false;
            lookUp = false;
            continue;
        }
        const std::string text = reply.readStr();
        logError("API " + std::string(name) + ": " + text);
        return {};
    }
}

Value requestJson(const Value& request) {
    if (!onScriptThread()) {
        std::string label = request.get("fn").toString();
        if (label.empty())
            label = "Api (" + request.get("key").toString() + ")";
        noteOffThreadCall(label);
        return {};
    }
    BufferLease buffer;
    {
        std::string json;
        request.toJson(json);
        buffer->writeStr(json);
    }
    cppproto::Reader reply = sendRpc(static_cast<std::int32_t>(cppproto::Rpc::JsonRequest),
                                     buffer->data(), buffer->size());
    const Value answer = Value::fromJson(reply.readStrView());
    if (answer.get("ok").toBool())
        return answer.get("result");
    std::string name = request.get("fn").toString();
    if (name.empty())
        name = request.get("key").toString();
    logError("API " + name + ": " + answer.get("error").toString());
    return {};
}

void postJson(std::string_view function, const std::vector<Value>& args) {
    if (noteOffThreadCall(function))
        return;
    const Value request = Value::makeObject(
        {{"op", Value("call")}, {"fn", Value(function)}, {"args", listValue(args)}});
    BufferLease buffer;
    buffer->writeStr(request.toJson());
    queueBatched(static_cast<std::int32_t>(cppproto::Rpc::JsonPost), buffer->data(),
                 buffer->size());
}

// ---------------------------------------------------------------------------------------------
// Callback table
// ---------------------------------------------------------------------------------------------

std::uint64_t registerCallback(const std::shared_ptr<Value::Function>& function) {
    if (!function)
        return 0;
    State& s = state();
    if (const auto it = s.callbackIds.find(function.get()); it != s.callbackIds.end())
        return it->second;
    const std::uint64_t high = (s.userValue & 0x7FFFFFFFu) << 32;
    std::uint64_t id = 0;
    do {
        id = high | s.nextSequence;
        if (++s.nextSequence == 0)
            s.nextSequence = 1;
    } while (s.callbacks.contains(id)); // only after the sequence wrapped around
    s.callbacks.emplace(id, CallbackEntry{function, s.currentInstance});
    s.callbackIds.emplace(function.get(), id);
    if (!s.currentInstance && s.constructionCallbacks)
        s.constructionCallbacks->push_back(id);
    return id;
}

void forgetCallback(std::uint64_t id) {
    State& s = state();
    const auto it = s.callbacks.find(id);
    if (it == s.callbacks.end())
        return;
    s.callbackIds.erase(it->second.function.get());
    s.callbacks.erase(it);
}

void forgetInstanceCallbacks(const Script* owner) {
    State& s = state();
    for (auto it = s.callbacks.begin(); it != s.callbacks.end();) {
        if (it->second.owner == owner) {
            s.callbackIds.erase(it->second.function.get());
            it = s.callbacks.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Class registry and console variables
// ---------------------------------------------------------------------------------------------

namespace {

std::deque<ClassEntry>& classRegistry() {
    static std::deque<ClassEntry> registry;
    return registry;
}

} // namespace

void registerClass(const char* name, const char* file, ScriptFactory factory,
                   std::int32_t eventMask) {
    classRegistry().push_back({name ? name : "", file ? file : "", factory, eventMask});
}

void registerClassNoEvents(const char* name, const char* file, ScriptFactory factory) {
    registerClass(name, file, factory, -1);
}

std::size_t classCount() {
    return classRegistry().size();
}

const ClassEntry* classAt(std::size_t index) {
    const auto& registry = classRegistry();
    return index < registry.size() ? &registry[index] : nullptr;
}

std::vector<CVarDeclaration>& pendingCVars() {
    static std::vector<CVarDeclaration> pending;
    return pending;
}

void registerCVars(const CVarDeclaration& d) {
    BufferLease request;
    request->writeStr(d.name);
    request->writeI32(d.kind);
    request->writeStr(d.defaultText);
    request->writeStr(d.description);
    request->writeI32(d.flags);
    // The engine's answer is not needed.
    sendRpc(static_cast<std::int32_t>(cppproto::Rpc::RegisterCVar), request->data(),
            request->size());
}

void declareCVar(CVarDeclaration declaration) {
    if (state().host)
        registerCVars(declaration);
    else
        pendingCVars().push_back(std::move(declaration));
}

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Exports
// ---------------------------------------------------------------------------------------------

namespace {

using detail::state;

// Sets the instance that script code runs for, and puts the caller's back on every way out, so
// exports may nest when the engine calls into the module during an engine call.
class ScriptContext {
public:
    ScriptContext(Script* instance, std::vector<std::uint64_t>* collect)
        : savedInstance_(state().currentInstance), savedCollect_(state().constructionCallbacks) {
        state().currentInstance = instance;
        state().constructionCallbacks = collect;
    }
    ~ScriptContext() {
        state().currentInstance = savedInstance_;
        state().constructionCallbacks = savedCollect_;
    }
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

private:
    Script* savedInstance_;
    std::vector<std::uint64_t>* savedCollect_;
};

void copyError(char* err, std::int32_t capacity, std::string_view text) {
    if (!err || capacity <= 0)
        return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(err, text.data(), n);
    err[n] = '\0';
}

// The size the text needs with its terminator; copied only into a buffer that holds it all.
std::int32_t copyOut(char* out, std::int32_t capacity, const std::string& text, bool* copied) {
    const std::size_t needed = text.size() + 1;
    *copied = false;
    if (out && capacity > 0 && static_cast<std::size_t>(capacity) >= needed) {
        std::memcpy(out, text.c_str(), needed);
        *copied = true;
    }
    return needed > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
               ? std::numeric_limits<std::int32_t>::max()
               : static_cast<std::int32_t>(needed);
}

// Runs script code; an exception comes back as `prefix` and its message, or as `unknown` for one
// that is no standard exception.
template <class F>
std::optional<std::string> runScript(F&& code, std::string_view prefix, std::string_view unknown) {
    try {
        code();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(prefix) + e.what();
    } catch (...) {
        return std::string(unknown);
    }
}

// The same, with the text copied into the caller's error buffer; 0 done, 1 failed.
template <class F>
std::int32_t runScript(F&& code, std::string_view prefix, std::string_view unknown, char* err,
                       std::int32_t errCapacity) {
    const std::optional<std::string> error = runScript(std::forward<F>(code), prefix, unknown);
    if (!error)
        return 0;
    copyError(err, errCapacity, *error);
    return 1;
}

void flushQuietly() {
    try {
        detail::flushBatch();
    } catch (...) {
    }
}

void forgetAll(const std::vector<std::uint64_t>& ids) {
    for (const std::uint64_t id : ids)
        detail::forgetCallback(id);
}

// Deletes an instance outside every script context; callbacks its destructor registers are
// forgotten with it.
void deleteInstance(Script* instance) {
    std::vector<std::uint64_t> collected;
    {
        ScriptContext context(nullptr, &collected);
        delete instance;
    }
    forgetAll(collected);
    if (state().snapshotOwner == instance)
        state().snapshotOwner = nullptr; // a new instance may get the same address
}

Value propertyDescription(const detail::PropertyInfo& info) {
    Value options = detail::listValue(Value::List(info.options.begin(), info.options.end()));
    return Value::makeObject({
        {"name", Value(info.name)},
        {"label", Value(info.label)},
        {"tooltip", Value(info.tooltip)},
        {"header", Value(info.header)},
        {"kind", Value(info.kind)},
        {"element", Value(info.element)},
        {"type", Value(info.type)},
        {"has_range", Value(info.hasRange)},
        {"min", Value(info.min)},
        {"max", Value(info.max)},
        {"options", std::move(options)},
        {"default", info.defaultValue},
    });
}

// The properties of a fresh instance of one class, as the class description lists them.
std::string describeProperties(const detail::ClassEntry& entry, std::string& error) {
    std::string list;
    std::vector<std::uint64_t> collected;
    {
        ScriptContext context(nullptr, &collected);
        Script* instance = nullptr;
        const std::optional<std::string> failure = runScript(
            [&] {
                instance = entry.factory();
                for (const detail::PropertyBase* property : instance->properties) {
                    std::string one;
                    propertyDescription(property->info()).toJson(one);
                    if (!list.empty())
                        list += ',';
                    list += one;
                }
            },
            entry.name + ": ", entry.name + ": excepcion en el constructor");
        if (failure)
            error = *failure;
        delete instance;
    }
    forgetAll(collected);
    return list;
}

std::string describeClasses(std::string& error) {
    std::string doc = "[";
    for (std::size_t i = 0; i < detail::classCount(); ++i) {
        const detail::ClassEntry& entry = *detail::classAt(i);
        const std::string properties = describeProperties(entry, error);
        if (i > 0)
            doc += ',';
        doc += "{\"class\":";
        detail::writeJsonString(entry.name, doc);
        doc += ",\"file\":";
        detail::writeJsonString(entry.file, doc);
        doc += ",\"properties\":[";
        doc += properties;
        doc += "]}";
    }
    doc += ']';
    return doc;
}

void runEvent(Script& script, std::int32_t event, float dt, const Collision& contact) {
    switch (event) {
    case 0:
        script.awake();
        break;
    case 1:
        script.start();
        break;
    case 2:
        script.update(dt);
        break;
    case 3:
        script.fixedUpdate(dt);
        break;
    case 4:
        script.lateUpdate(dt);
        break;
    case 5:
        script.onDestroy();
        break;
    case 6:
        script.onCollisionEnter(contact);
        break;
    case 7:
        script.onCollisionStay(contact);
        break;
    case 8:
        script.onCollisionExit(contact);
        break;
    case 9:
        script.onTriggerEnter(contact.other);
        break;
    case 10:
        script.onTriggerStay(contact.other);
        break;
    case 11:
        script.onTriggerExit(contact.other);
        break;
    case 12:
        script.onEnable();
        break;
    case 13:
        script.onDisable();
        break;
    default: // other numbers (14 ends a frame) only bring the clock up to date
        break;
    }
}

std::string buildSnapshot(Script& instance) {
    Value props = Value::makeObject({});
    for (const detail::PropertyBase* property : instance.properties)
        props.set(property->name, property->toValue());
    Value document =
        Value::makeObject({{"props", std::move(props)}, {"state", instance.onBeforeReload()}});
    return document.toJson();
}

} // namespace
} // namespace quorlan

using namespace quorlan;

QUORLAN_EXPORT std::int32_t quorlan_abi() {
    return cppproto::kAbiVersion;
}

QUORLAN_EXPORT void quorlan_init(const cppproto::HostApi* host, std::uint64_t userValue) {
    auto& s = state();
    s.scriptThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    s.host = host;
    s.userValue = userValue;
    detail::resetApiCache();
    try {
        std::vector<detail::CVarDeclaration> pending;
        pending.swap(detail::pendingCVars());
        for (const auto& declaration : pending)
            detail::registerCVars(declaration);
    } catch (...) {
        // Out of memory: the declarations are lost, the module still works.
    }
}

QUORLAN_EXPORT std::int32_t quorlan_class_count() {
    return static_cast<std::int32_t>(detail::classCount());
}

QUORLAN_EXPORT const char* quorlan_class_name(std::int32_t index) {
    const detail::ClassEntry* entry =
        index < 0 ? nullptr : detail::classAt(static_cast<std::size_t>(index));
    return entry ? entry->name.c_str() : "";
}

QUORLAN_EXPORT std::int32_t quorlan_class_events(std::int32_t index) {
    const detail::ClassEntry* entry =
        index < 0 ? nullptr : detail::classAt(static_cast<std::size_t>(index));
    return entry ? entry->eventMask : -1;
}

QUORLAN_EXPORT std::int32_t quorlan_describe(char* out, std::int32_t outCapacity, char* err,
                                             std::int32_t errCapacity) {
    try {
        std::string error;
        const std::string doc = describeClasses(error);
        if (!error.empty())
            copyError(err, errCapacity, error);
        bool copied = false;
        return copyOut(out, outCapacity, doc, &copied);
    } catch (...) {
        copyError(err, errCapacity, "sin memoria para describir las clases");
        return 0;
    }
}

QUORLAN_EXPORT void* quorlan_create(const char* className, std::uint64_t entity,
                                    const char* propertiesJson, char* err,
                                    std::int32_t errCapacity) {
    const detail::ClassEntry* entry = nullptr;
    for (std::size_t i = 0; className && i < detail::classCount() && !entry; ++i)
        if (detail::classAt(i)->name == className)
            entry = detail::classAt(i);
    if (!entry)
        return nullptr;

    constexpr std::string_view kFailed = "excepcion en el constructor: ";
    constexpr std::string_view kFailedUnknown = "excepcion desconocida en el constructor";
    Script* instance = nullptr;
    std::vector<std::uint64_t> collected;
    std::optional<std::string> error = runScript(
        [&] {
            ScriptContext context(nullptr, &collected);
            instance = entry->factory();
        },
        kFailed, kFailedUnknown);
    if (!instance) {
        forgetAll(collected);
        copyError(err, errCapacity, error.value_or(std::string(kFailedUnknown)));
        return nullptr;
    }
    for (const std::uint64_t id : collected)
        if (const auto it = state().callbacks.find(id); it != state().callbacks.end())
            it->second.owner = instance;

    error = runScript(
        [&] {
            ScriptContext context(instance, nullptr);
            const Value properties = Value::fromJson(propertiesJson ? propertiesJson : "{}");
            instance->entity = Entity{entity};
            if (properties.kind == Value::Kind::Object && properties.object)
                for (const auto& [name, value] : *properties.object)
                    instance->creationValues.insert_or_assign(name, value);
            for (detail::PropertyBase* property : instance->properties)
                if (const auto it = instance->creationValues.find(property->name);
                    it != instance->creationValues.end())
                    property->assign(it->second);
            detail::flushBatch();
        },
        kFailed, kFailedUnknown);
    if (!error)
        return instance;
    detail::forgetInstanceCallbacks(instance);
    deleteInstance(instance);
    copyError(err, errCapacity, *error);
    return nullptr;
}

QUORLAN_EXPORT std::int32_t quorlan_call(void* handle, std::int32_t event,
                                         const cppproto::EventArgs* args, char* err,
                                         std::int32_t errCapacity) {
    auto* instance = static_cast<Script*>(handle);
    ScriptContext context(instance, nullptr);
    float dt = 0;
    Collision contact;
    if (args) {
        // Copied byte-wise: the record may sit unaligned in a message buffer.
        std::memcpy(static_cast<void*>(&detail::currentEvent), args, cppproto::kEventArgsKeptBytes);
        dt = detail::currentEvent.deltaTime;
        std::memcpy(static_cast<void*>(&contact),
                    reinterpret_cast<const unsigned char*>(&detail::currentEvent) +
                        offsetof(cppproto::EventArgs, other),
                    offsetof(cppproto::EventArgs, reserved1) -
                        offsetof(cppproto::EventArgs, other));
    }
    const std::int32_t result = runScript(
        [&] {
            if (instance)
                runEvent(*instance, event, dt, contact);
        },
        "excepcion: ", "excepcion desconocida", err, errCapacity);
    flushQuietly();
    return result;
}

QUORLAN_EXPORT std::int32_t quorlan_callback(std::uint64_t id, const char* argsJson, char* err,
                                             std::int32_t errCapacity) {
    const auto it = state().callbacks.find(id);
    if (it == state().callbacks.end())
        return 0;
    // Held here, so the call survives its entry being forgotten meanwhile.
    const std::shared_ptr<Value::Function> function = it->second.function;
    ScriptContext context(it->second.owner, nullptr);
    const std::int32_t result = runScript(
        [&] {
            const Value::List arguments = Value::fromJson(argsJson ? argsJson : "[]").asList();
            (*function)(arguments);
        },
        "excepcion en un callback: ", "excepcion desconocida en un callback", err, errCapacity);
    flushQuietly();
    return result;
}

QUORLAN_EXPORT std::int32_t quorlan_message(void* handle, const char* name, const char* payloadJson,
                                            char* err, std::int32_t errCapacity) {
    auto* instance = static_cast<Script*>(handle);
    const std::string label = name ? name : "?";
    ScriptContext context(instance, nullptr);
    return runScript(
        [&] {
            const Value payload = Value::fromJson(payloadJson ? payloadJson : "null");
            if (instance)
                instance->onMessage(name ? name : "", payload);
            detail::flushBatch();
        },
        "excepcion en " + label + ": ", "excepcion desconocida en " + label, err, errCapacity);
}

QUORLAN_EXPORT std::int32_t quorlan_snapshot(void* handle, char* out, std::int32_t outCapacity,
                                             char* err, std::int32_t errCapacity) {
    auto* instance = static_cast<Script*>(handle);
    auto& s = state();
    ScriptContext context(instance, nullptr);
    if (s.snapshotOwner != instance || !instance) {
        s.snapshotText.clear();
        runScript(
            [&] {
                if (instance)
                    s.snapshotText = buildSnapshot(*instance);
                detail::flushBatch();
            },
            "excepcion en onBeforeReload: ", "excepcion desconocida en onBeforeReload", err,
            errCapacity);
        s.snapshotOwner = instance;
    }
    bool copied = false;
    const std::int32_t needed = copyOut(out, outCapacity, s.snapshotText, &copied);
    if (copied)
        s.snapshotOwner = nullptr; // the next request builds a fresh snapshot
    return needed;
}

QUORLAN_EXPORT std::int32_t quorlan_restore(void* handle, const char* stateJson, char* err,
                                            std::int32_t errCapacity) {
    auto* instance = static_cast<Script*>(handle);
    ScriptContext context(instance, nullptr);
    return runScript(
        [&] {
            const Value document = Value::fromJson(stateJson ? stateJson : "{}");
            if (instance) {
                const Value& props = document.get("props");
                for (detail::PropertyBase* property : instance->properties) {
                    const Value& value = props.get(property->name);
                    if (value.kind != Value::Kind::Nil)
                        property->assign(value);
                }
                instance->onAfterReload(document.get("state"));
            }
            detail::flushBatch();
        },
        "excepcion en onAfterReload: ", "excepcion desconocida en onAfterReload", err, errCapacity);
}

QUORLAN_EXPORT void quorlan_destroy(void* handle) {
    auto* instance = static_cast<Script*>(handle);
    if (instance) {
        detail::forgetInstanceCallbacks(instance);
        deleteInstance(instance);
    }
    flushQuietly();
}

// The exports keep the signatures the engine and the script host look up.
static_assert(std::is_same_v<decltype(&quorlan_abi), cppproto::AbiFunction>);
static_assert(std::is_same_v<decltype(&quorlan_init), cppproto::InitFunction>);
static_assert(std::is_same_v<decltype(&quorlan_class_count), cppproto::ClassCountFunction>);
static_assert(std::is_same_v<decltype(&quorlan_class_name), cppproto::ClassNameFunction>);
static_assert(std::is_same_v<decltype(&quorlan_class_events), cppproto::ClassEventsFunction>);
static_assert(std::is_same_v<decltype(&quorlan_describe), cppproto::DescribeFunction>);
static_assert(std::is_same_v<decltype(&quorlan_create), cppproto::CreateFunction>);
static_assert(std::is_same_v<decltype(&quorlan_call), cppproto::CallFunction>);
static_assert(std::is_same_v<decltype(&quorlan_callback), cppproto::CallbackFunction>);
static_assert(std::is_same_v<decltype(&quorlan_message), cppproto::MessageFunction>);
static_assert(std::is_same_v<decltype(&quorlan_snapshot), cppproto::SnapshotFunction>);
static_assert(std::is_same_v<decltype(&quorlan_restore), cppproto::RestoreFunction>);
static_assert(std::is_same_v<decltype(&quorlan_destroy), cppproto::DestroyFunction>);
