// The binary and tagged JSON forms of script values. Both belong to the table because engine
// objects cross as its handle ids.
#include "scripting/Api.h"

#include "core/Json.h"
#include "scripting/detail/Numbers.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace quorlan::scripting {

using api::Value;
using Kind = Value::Kind;
using Json = nlohmann::json;

namespace {

enum Tag : std::uint8_t {
    kTagNil = 0,
    kTagFalse = 1,
    kTagTrue = 2,
    kTagNumber = 3,
    kTagText = 4,
    kTagVec3 = 5,
    kTagQuat = 6,
    kTagEntity = 7,
    kTagFunction = 8,
    kTagHandle = 9,
    kTagList = 10,
    kTagObject = 11,
    kTagJson = 12,
};

bool validKind(Kind kind) {
    return static_cast<std::uint8_t>(kind) < Value::kKindCount;
}

// A container count must fit in the bytes behind it, since every element takes at least one.
bool readCount(cppproto::Reader& in, std::uint32_t& count, bool& malformed) {
    count = in.readU32();
    if (!in.ok || count > in.remaining()) {
        malformed = true;
        return false;
    }
    return true;
}

// Consumes one value without keeping it. Open containers are counted on the heap, so hostile
// nesting costs memory in proportion to its bytes and never deepens the stack.
void skipValue(cppproto::Reader& in, bool& malformed) {
    struct Open {
        std::uint32_t left;
        bool object;
    };
    std::vector<Open> open;
    for (;;) {
        while (!open.empty() && (open.back().left == 0 || !in.ok)) {
            open.pop_back();
            if (open.empty()) {
                return;
            }
        }
        if (!open.empty()) {
            --open.back().left;
            if (open.back().object) {
                in.readStrView();
            }
        }
        if (in.atEnd()) {
            in.ok = false;
        } else if (const std::uint8_t tag = in.readU8(); in.ok) {
            switch (tag) {
            case kTagNil:
            case kTagFalse:
            case kTagTrue:
                break;
            case kTagNumber:
            case kTagEntity:
            case kTagFunction:
            case kTagHandle:
                in.readBytes(8);
                break;
            case kTagText:
            case kTagJson:
                in.readStrView();
                break;
            case kTagVec3:
                in.readBytes(12);
                break;
            case kTagQuat:
                in.readBytes(16);
                break;
            case kTagList:
            case kTagObject: {
                std::uint32_t count = 0;
                if (!readCount(in, count, malformed)) {
                    return;
                }
                open.push_back({count, tag == kTagObject});
                break;
            }
            default:
                malformed = true;
                return;
            }
        }
        if (open.empty()) {
            return;
        }
    }
}

// Elements of a container at the depth limit keep their place as nil.
Value readElement(Api& api, cppproto::Reader& in, int depth, bool& malformed) {
    if (depth >= Api::kMaxValueDepth) {
        skipValue(in, malformed);
        return {};
    }
    return api.readValue(in, depth + 1, malformed);
}

} // namespace

Value Api::readValue(cppproto::Reader& in, int depth, bool& malformed) {
    if (in.atEnd()) {
        in.ok = false;
        return {};
    }
    const std::uint8_t tag = in.readU8();
    if (!in.ok) {
        return {};
    }
    switch (tag) {
    case kTagNil:
        return {};
    case kTagFalse:
        return Value(false);
    case kTagTrue:
        return Value(true);
    case kTagNumber:
        return Value(in.readF64());
    case kTagText:
        return Value(in.readStrView());
    case kTagVec3:
    case kTagQuat: {
        Value v;
        v.kind = tag == kTagVec3 ? Kind::Vec3 : Kind::Quat;
        v.vector.x = in.readF32();
        v.vector.y = in.readF32();
        v.vector.z = in.readF32();
        if (tag == kTagQuat) {
            v.vector.w = in.readF32();
        }
        return v;
    }
    case kTagEntity:
        return Value::makeEntity(cppproto::entityFromWire(in.readU64()));
    case kTagFunction:
        return Value::makeFunction(in.readU64());
    case kTagHandle:
        return Value::makeHandle(findHandle(in.readU64()));
    case kTagList: {
        std::uint32_t count = 0;
        if (!readCount(in, count, malformed)) {
            return {};
        }
        Value::List items;
        items.reserve(count);
        for (std::uint32_t i = 0; i < count && in.ok && !malformed; ++i) {
            items.push_back(readElement(*this, in, depth, malformed));
        }
        return Value::makeList(std::move(items));
    }
    case kTagObject: {
        std::uint32_t count = 0;
        if (!readCount(in, count, malformed)) {
            return {};
        }
        Value object = Value::makeObject();
        for (std::uint32_t i = 0; i < count && in.ok && !malformed; ++i) {
            const std::string_view key = in.readStrView();
            object.set(key, readElement(*this, in, depth, malformed));
        }
        return object;
    }
    case kTagJson: {
        const std::string_view text = in.readStrView();
        const auto document = core::json::parse(text);
        return document ? fromJson(*document, 0) : Value();
    }
    default:
        malformed = true;
        return {};
    }
}

void Api::writeValue(cppproto::Writer& out, const Value& value, int depth) {
    if (depth > kMaxValueDepth || !validKind(value.kind)) {
        out.writeU8(kTagNil);
        return;
    }
    switch (value.kind) {
    case Kind::Nil:
        out.writeU8(kTagNil);
        return;
    case Kind::Bool:
        out.writeU8(value.number != 0 ? kTagTrue : kTagFalse);
        return;
    case Kind::Number:
        if (!std::isfinite(value.number)) {
            out.writeU8(kTagNil);
            return;
        }
        out.writeU8(kTagNumber);
        out.writeF64(value.number);
        return;
    case Kind::Text:
        out.writeU8(kTagText);
        out.writeStr(value.text);
        return;
    case Kind::Vec3:
        out.writeU8(kTagVec3);
        out.writeVec3(value.vector.x, value.vector.y, value.vector.z);
        return;
    case Kind::Quat:
        out.writeU8(kTagQuat);
        out.writeVec3(value.vector.x, value.vector.y, value.vector.z);
        out.writeF32(value.vector.w);
        return;
    case Kind::Entity:
        out.writeU8(kTagEntity);
        out.writeEntity(value.entity);
        return;
    case Kind::Function:
        out.writeU8(kTagFunction);
        out.writeU64(value.function);
        return;
    case Kind::EngineObject:
        out.writeU8(kTagHandle);
        out.writeU64(exportHandle(value.engineObject));
        return;
    case Kind::List: {
        const Value::List& items = value.listItems();
        out.writeU8(kTagList);
        out.writeU32(static_cast<std::uint32_t>(items.size()));
        for (const Value& item : items) {
            writeValue(out, item, depth + 1);
        }
        return;
    }
    case Kind::Object: {
        const Value::Object& members = value.objectItems();
        out.writeU8(kTagObject);
        out.writeU32(static_cast<std::uint32_t>(members.size()));
        for (const auto& [key, item] : members) {
            out.writeStr(key);
            writeValue(out, item, depth + 1);
        }
        return;
    }
    }
}

namespace {

Json floats(std::initializer_list<float> components) {
    Json array = Json::array();
    for (float f : components) {
        array.push_back(static_cast<double>(f));
    }
    return array;
}

Json tagged(const char* key, Json value) {
    Json object = Json::object();
    object[key] = std::move(value);
    return object;
}

// The first `count` elements as floats; numbers and booleans only (the library's type error
// otherwise).
bool readVector(const Json& array, std::size_t count, Value::Vector& out) {
    if (!array.is_array() || array.size() < count) {
        return false;
    }
    float* components[] = {&out.x, &out.y, &out.z, &out.w};
    for (std::size_t i = 0; i < count; ++i) {
        const Json& element = array[i];
        *components[i] = element.is_boolean() ? (element.get<bool>() ? 1.0f : 0.0f)
                                              : detail::toFloat(element.get<double>());
    }
    return true;
}

// The number under "$e", "$f" or "$h" as 64 bits; nothing when it is no number or has no whole
// 64-bit value.
std::optional<std::uint64_t> taggedId(const Json& json) {
    switch (json.type()) {
    case Json::value_t::number_unsigned:
        return json.get<std::uint64_t>();
    case Json::value_t::number_integer:
        return static_cast<std::uint64_t>(json.get<std::int64_t>());
    case Json::value_t::number_float:
        return detail::wholeBits(json.get<double>());
    default:
        return std::nullopt;
    }
}

} // namespace

Json Api::toJson(const Value& value, int depth) {
    if (depth > kMaxValueDepth || !validKind(value.kind)) {
        return nullptr;
    }
    switch (value.kind) {
    case Kind::Nil:
        return nullptr;
    case Kind::Bool:
        return value.number != 0;
    case Kind::Number:
        return std::isfinite(value.number) ? Json(value.number) : Json(nullptr);
    case Kind::Text:
        return value.text;
    case Kind::Vec3:
        return tagged("$v", floats({value.vector.x, value.vector.y, value.vector.z}));
    case Kind::Quat:
        return tagged("$q",
                      floats({value.vector.x, value.vector.y, value.vector.z, value.vector.w}));
    case Kind::Entity:
        return tagged("$e", cppproto::entityToWire(value.entity));
    case Kind::Function:
        return tagged("$f", value.function);
    case Kind::EngineObject:
        return tagged("$h", exportHandle(value.engineObject));
    case Kind::List: {
        Json array = Json::array();
        for (const Value& item : value.listItems()) {
            array.push_back(toJson(item, depth + 1));
        }
        return array;
    }
    case Kind::Object: {
        Json object = Json::object();
        for (const auto& [key, item] : value.objectItems()) {
            object[key] = toJson(item, depth + 1);
        }
        return object;
    }
    }
    return nullptr;
}

Value Api::fromJson(const Json& json, int depth) {
    if (depth > kMaxValueDepth) {
        return {};
    }
    switch (json.type()) {
    case Json::value_t::object: {
        if (json.size() == 1) {
            const auto first = json.begin();
            const std::string& key = first.key();
            const Json& member = first.value();
            Value v;
            if (key == "$v" && readVector(member, 3, v.vector)) {
                v.kind = Kind::Vec3;
                return v;
            }
            if (key == "$q" && readVector(member, 4, v.vector)) {
                v.kind = Kind::Quat;
                return v;
            }
            if (key == "$e" || key == "$f" || key == "$h") {
                if (const auto id = taggedId(member)) {
                    if (key == "$e") {
                        return Value::makeEntity(cppproto::entityFromWire(*id));
                    }
                    if (key == "$f") {
                        return Value::makeFunction(*id);
                    }
                    return Value::makeHandle(findHandle(*id));
                }
            }
        }
        Value object = Value::makeObject();
        for (const auto& [key, member] : json.items()) {
            object.set(key, fromJson(member, depth + 1));
        }
        return object;
    }
    case Json::value_t::array: {
        Value::List items;
        items.reserve(json.size());
        for (const Json& element : json) {
            items.push_back(fromJson(element, depth + 1));
        }
        return Value::makeList(std::move(items));
    }
    case Json::value_t::string:
        return Value(json.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return Value(json.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return Value(json.get<double>());
    default:
        return {};
    }
}

} // namespace quorlan::scripting
