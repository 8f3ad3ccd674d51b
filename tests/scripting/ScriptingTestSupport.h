// Helpers of the value bridge tests: a typed dump of values (the value type has no equality),
// hex byte strings, engine objects of a chosen type and a stand-in for the module's side of the
// binary engine calls.
#pragma once

#include "scripting/Api.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::scripting::test {

using api::Value;
using Bytes = std::vector<std::uint8_t>;

// Every kind with its fields, so that a text "1" and a number 1 never look alike.
inline std::string describe(const Value& v) {
    auto number = [](double d) {
        char buffer[64];
        auto r = std::to_chars(buffer, buffer + sizeof(buffer), d);
        return std::string(buffer, r.ptr);
    };
    switch (v.kind) {
    case Value::Kind::Nil:
        return "nil";
    case Value::Kind::Bool:
        return v.number != 0 ? "true" : "false";
    case Value::Kind::Number:
        return "n:" + number(v.number);
    case Value::Kind::Text:
        return "'" + v.text + "'";
    case Value::Kind::Vec3:
        return "v(" + number(v.vector.x) + "," + number(v.vector.y) + "," + number(v.vector.z) +
               ")";
    case Value::Kind::Quat:
        return "q(" + number(v.vector.x) + "," + number(v.vector.y) + "," + number(v.vector.z) +
               "," + number(v.vector.w) + ")";
    case Value::Kind::Entity:
        return "e:" + std::to_string(v.entity);
    case Value::Kind::List: {
        std::string out = "[";
        for (const Value& item : v.listItems()) {
            out += (out.size() > 1 ? "," : "") + describe(item);
        }
        return out + "]";
    }
    case Value::Kind::Object: {
        std::string out = "{";
        for (const auto& [key, item] : v.objectItems()) {
            out += (out.size() > 1 ? "," : "") + key + ":" + describe(item);
        }
        return out + "}";
    }
    case Value::Kind::Function:
        return "f:" + std::to_string(v.function);
    case Value::Kind::EngineObject:
        return v.engineObject ? "h:" + std::string(v.engineObject->typeName()) : "h:-";
    }
    return "?";
}

// The message of what `body` throws, or "(no error)".
inline std::string failure(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// "07 06 00" -> bytes; blanks are ignored.
inline Bytes hex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        unsigned byte = 0;
        std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
        out.push_back(static_cast<std::uint8_t>(byte));
        i += 2;
    }
    return out;
}

inline std::string toHex(const Bytes& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        char buffer[4];
        std::snprintf(buffer, sizeof(buffer), out.empty() ? "%02X" : " %02X", b);
        out += buffer;
    }
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

inline Bytes u32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// An engine object whose type name is a constant text.
class TestHandle : public api::Handle {
public:
    explicit TestHandle(std::string_view type) : type_(type) {}
    std::string_view typeName() const override { return type_; }

private:
    std::string_view type_;
};

inline std::shared_ptr<api::Handle> makeHandle(std::string_view type) {
    return std::make_shared<TestHandle>(type);
}

// `levels` lists, each holding the next; the innermost holds `inner`.
inline Value nestedLists(int levels, Value inner) {
    Value v = std::move(inner);
    for (int i = 0; i < levels; ++i) {
        v = Value::makeList({v});
    }
    return v;
}

struct Resolved {
    std::int32_t generation = 0;
    std::int32_t index = 0;
    std::int32_t batchable = 0;
    std::size_t replyBytes = 0;
};

struct CallReply {
    std::int32_t status = -1; // -1: no reply bytes
    Value value;              // status 0
    std::string error;        // status 1
    std::size_t bytes = 0;
};

// Plays the game module: resolves names and sends calls as requests 40, 41 and 42.
class FakeModule {
public:
    explicit FakeModule(Api& api) : api_(&api) {}
    void connect(Api& api) { api_ = &api; }

    Resolved resolve(std::string_view name) {
        cppproto::Writer request;
        request.writeStr(name);
        return resolveRaw(request.bytes());
    }

    Resolved resolveRaw(const Bytes& payload) {
        cppproto::Writer reply;
        EXPECT_EQ(api_->send(Api::SendMode::Resolve, payload, reply), "");
        Resolved r;
        r.replyBytes = reply.size();
        cppproto::Reader in(reply.data(), reply.size());
        r.generation = in.readI32();
        r.index = in.readI32();
        r.batchable = in.readI32();
        return r;
    }

    // The request of a call: header, self and arguments in the binary value form.
    Bytes request(std::int32_t generation, std::int32_t index, std::uint32_t access,
                  const Value& self, const std::vector<Value>& args) {
        cppproto::Writer out;
        out.writeU32(static_cast<std::uint32_t>(generation));
        out.writeU32(static_cast<std::uint32_t>(index));
        out.writeU32(access);
        api_->writeValue(out, self, 0);
        out.writeU32(static_cast<std::uint32_t>(args.size()));
        for (const Value& arg : args) {
            api_->writeValue(out, arg, 0);
        }
        return out.bytes();
    }

    CallReply callRaw(const Bytes& payload) {
        cppproto::Writer reply;
        EXPECT_EQ(api_->send(Api::SendMode::Call, payload, reply), "");
        CallReply r;
        r.bytes = reply.size();
        cppproto::Reader in(reply.data(), reply.size());
        if (reply.size() < 4) {
            return r;
        }
        r.status = in.readI32();
        if (r.status == 0) {
            bool malformed = false;
            r.value = api_->readValue(in, 0, malformed);
        } else if (r.status == 1) {
            r.error = in.readStr();
        }
        return r;
    }

    CallReply call(const Resolved& resolved, std::uint32_t access, const Value& self = {},
                   const std::vector<Value>& args = {}) {
        return callRaw(request(resolved.generation, resolved.index, access, self, args));
    }

    // A batched call: no reply bytes, only the text the engine prints.
    std::string batch(const Resolved& resolved, std::uint32_t access, const Value& self = {},
                      const std::vector<Value>& args = {}) {
        return batchRaw(request(resolved.generation, resolved.index, access, self, args));
    }

    std::string batchRaw(const Bytes& payload) {
        cppproto::Writer reply;
        std::string text = api_->send(Api::SendMode::Batch, payload, reply);
        EXPECT_TRUE(reply.empty());
        return text;
    }

private:
    Api* api_;
};

} // namespace quorlan::scripting::test
