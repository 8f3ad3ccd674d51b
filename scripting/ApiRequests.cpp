// The request paths of the C++ scripts into the table: the binary engine calls (resolve a name
// once, then call by index) and the JSON request runner. No failure leaves as an exception of the
// standard family: it becomes an error reply or a text for the caller to print.
#include "scripting/Api.h"

#include "core/Json.h"

#include <nlohmann/json.hpp>

namespace quorlan::scripting {

using api::Value;
using Json = nlohmann::json;

namespace {

enum Access : std::uint32_t { kCall = 0, kGet = 1, kSet = 2 };

constexpr std::string_view kBroken = "peticion binaria rota";

// The message with the called name in front, unless it names it already.
std::string withName(const std::string& name, const char* message) {
    std::string text = message;
    if (text.find(name) == std::string::npos) {
        text = name + ": " + text;
    }
    return text;
}

std::string failureReply(const std::string& text) {
    return core::json::dump(Json{{"error", text}, {"ok", false}});
}

} // namespace

void Api::writeErrorReply(cppproto::Writer& reply, std::string_view text) {
    reply.writeI32(1);
    reply.writeStr(text);
}

std::string Api::send(SendMode mode, std::span<const std::uint8_t> payload,
                      cppproto::Writer& reply) {
    if (mode == SendMode::Resolve) {
        resolve(payload, reply);
        return {};
    }
    return call(mode, payload, reply);
}

void Api::resolve(std::span<const std::uint8_t> payload, cppproto::Writer& reply) {
    cppproto::Reader in(payload.data(), payload.size());
    const std::string_view requested = in.readStrView();
    std::size_t index = 0;
    if (auto it = resolvedByName_.find(requested); in.ok && it != resolvedByName_.end()) {
        index = it->second;
    } else if (!in.ok || requested.empty() || resolvedNames_.size() >= kMaxResolvedNames) {
        // Generation 0 tells the module that the name has no index.
        reply.writeI32(0);
        reply.writeI32(0);
        reply.writeI32(0);
        return;
    } else {
        ResolvedName resolved;
        resolved.member = requested.front() == ':';
        resolved.name = requested.substr(resolved.member ? 1 : 0);
        resolved.entry = resolved.member ? -1 : positionOf(resolved.name);
        index = resolvedNames_.size();
        resolvedNames_.push_back(std::move(resolved));
        resolvedByName_.emplace(std::string(requested), index);
    }
    const Entry* entry = entryAt(resolvedNames_[index].entry);
    const bool batchable = entry && entry->kind != Entry::Kind::Property &&
                           (!entry->doc.params.empty() || !entry->doc.description.empty()) &&
                           entry->doc.returns.empty();
    reply.writeI32(static_cast<std::int32_t>(generation_));
    reply.writeI32(static_cast<std::int32_t>(index));
    reply.writeI32(batchable ? 1 : 0);
}

std::string Api::call(SendMode mode, std::span<const std::uint8_t> payload,
                      cppproto::Writer& reply) {
    const bool batch = mode == SendMode::Batch;
    cppproto::Reader in(payload.data(), payload.size());
    const std::uint32_t generation = in.readU32();
    const std::uint32_t index = in.readU32();
    const std::uint32_t access = in.readU32();
    // The module only sends access 0 to 2; anything else is no request of it.
    if (!in.ok || access > kSet) {
        if (batch) {
            return "Api: " + std::string(kBroken);
        }
        writeErrorReply(reply, kBroken);
        return {};
    }
    if (generation != generation_ || index >= resolvedNames_.size()) {
        if (batch) {
            return "Api: llamada en lote de otra sesion de scripts (se ignora)";
        }
        reply.writeI32(2);
        return {};
    }
    ResolvedName& resolved = resolvedNames_[index];
    const std::size_t replyStart = reply.size();
    try {
        bool malformed = false;
        Value self = readValue(in, 0, malformed);
        const std::uint32_t count = in.readU32();
        if (!in.ok || malformed || count > in.remaining()) {
            throw api::Error(std::string(kBroken));
        }
        std::vector<Value> args;
        args.reserve(count);
        for (std::uint32_t i = 0; i < count && in.ok && !malformed; ++i) {
            args.push_back(readValue(in, 0, malformed));
        }
        if (!in.ok || malformed) {
            throw api::Error(std::string(kBroken));
        }
        const Value result = dispatch(resolved, access, self, args);
        if (!batch) {
            reply.writeI32(0);
            writeValue(reply, result, 0);
            return {};
        }
        if (access == kCall && !result.isNil() && !resolved.warned) {
            resolved.warned = true;
            return "Api: " + resolved.name +
                   " devolvio un valor pero va en lote (su Doc no dice que devuelva nada): "
                   "anade lo que devuelve a su api::Doc";
        }
        return {};
    } catch (const std::exception& e) {
        const std::string text = withName(resolved.name, e.what());
        if (batch) {
            return "Api::send: " + text;
        }
        reply.bytes().resize(replyStart); // a result cut short by the failure goes
        writeErrorReply(reply, text);
        return {};
    }
}

Value Api::dispatch(ResolvedName& resolved, std::uint32_t access, Value& self,
                    std::vector<Value>& args) {
    const bool checked = resolved.member || resolved.name.find(':') != std::string::npos;
    if (checked) {
        if (self.isNil() || self.isNullEntity() ||
            (self.kind == Value::Kind::EngineObject && !self.engineObject)) {
            throw api::Error("el objeto ya no existe");
        }
        if (self.kind != Value::Kind::Entity && self.kind != Value::Kind::EngineObject) {
            throw api::Error("el objeto no es del motor");
        }
    }

    const Entry* entry = nullptr;
    if (resolved.member) {
        // Only a change of the self's type costs a lookup.
        const std::string_view type =
            self.kind == Value::Kind::Entity ? "Entity" : self.engineObject->typeName();
        if (type != resolved.lastType) {
            resolved.lastType = type;
            resolved.lastTypeEntry = positionOf(resolved.lastType + ":" + resolved.name);
        }
        entry = entryAt(resolved.lastTypeEntry);
    } else {
        entry = entryAt(resolved.entry);
    }

    if (entry) {
        if (access == kCall) {
            if (entry->kind == Entry::Kind::Property) {
                throw api::Error(resolved.name + " no es una funcion");
            }
            return entry->call(api::Call{self, args});
        }
        if (entry->kind != Entry::Kind::Property) {
            throw api::Error(resolved.name + " no es una propiedad");
        }
        if (access == kGet) {
            const std::vector<Value> none;
            return entry->call(api::Call{self, none});
        }
        if (!entry->setter) {
            throw api::Error(resolved.name + " es de solo lectura");
        }
        args.resize(1); // exactly one argument, nil when none came
        entry->setter(api::Call{self, args});
        return {};
    }

    const Value& by = checked ? self : Value::nil();
    if (access == kSet) {
        setProperty(resolved.name, args.empty() ? Value::nil() : args.front(), by);
        return {};
    }
    if (access == kGet) {
        return getProperty(resolved.name, by);
    }
    return callFunction(resolved.name, args, by);
}

std::string Api::runJsonRequest(const Json& request) {
    // Outside the handler on purpose: a request whose "op" or "fn" is no text gets no reply.
    const std::string op = request.value("op", std::string("call"));
    const std::string fn = request.value("fn", std::string());
    try {
        Value self;
        if (auto it = request.find("self"); it != request.end()) {
            self = fromJson(*it, 0);
            if (self.isNil() || self.isNullEntity()) {
                return failureReply("el objeto ya no existe");
            }
            if (self.kind != Value::Kind::Entity && self.kind != Value::Kind::EngineObject) {
                return failureReply(fn + ": el objeto no es del motor");
            }
        }
        const std::string name = op == "call" ? fn : request.value("key", fn);
        Json result;
        if (op == "get") {
            result = toJson(getProperty(name, self), 0);
        } else if (op == "set") {
            auto it = request.find("value");
            setProperty(name, it != request.end() ? fromJson(*it, 0) : Value(), self);
        } else {
            std::vector<Value> args;
            if (auto it = request.find("args"); it != request.end() && it->is_array()) {
                args.reserve(it->size());
                for (const Json& element : *it) {
                    args.push_back(fromJson(element, 0));
                }
            }
            result = toJson(callFunction(name, args, self), 0);
        }
        return core::json::dump(Json{{"ok", true}, {"result", std::move(result)}});
    } catch (const std::exception& e) {
        return failureReply(withName(fn, e.what()));
    }
}

} // namespace quorlan::scripting
