#include "scripting/Value.h"

#include "scripting/detail/Numbers.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>

namespace quorlan::scripting::api {

namespace {

// Deep enough for any real value; stops a value that holds itself from recursing without end.
constexpr int kMaxTextDepth = 16;
constexpr int kMaxPlainWriteDepth = 64;
constexpr int kMaxPlainReadDepth = 256;
// Magnitudes below this are whole numbers that a double holds exactly.
constexpr double kTwoPow53 = 9007199254740992.0;

void appendText(const Value& v, std::string& out, int depth);

void appendFixed3(float f, std::string& out) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(f),
                                std::chars_format::fixed, 3);
    out.append(buffer, result.ptr);
}

void appendVector(const Value::Vector& v, bool withW, std::string& out) {
    out += '(';
    appendFixed3(v.x, out);
    out += ", ";
    appendFixed3(v.y, out);
    out += ", ";
    appendFixed3(v.z, out);
    if (withW) {
        out += ", ";
        appendFixed3(v.w, out);
    }
    out += ')';
}

void appendText(const Value& v, std::string& out, int depth) {
    if (depth > kMaxTextDepth) {
        out += "...";
        return;
    }
    switch (v.kind) {
    case Value::Kind::Nil:
        out += "nil";
        return;
    case Value::Kind::Bool:
        out += v.number != 0 ? "true" : "false";
        return;
    case Value::Kind::Number:
        detail::appendNumberText(v.number, out);
        return;
    case Value::Kind::Text:
        out += v.text;
        return;
    case Value::Kind::Vec3:
        appendVector(v.vector, false, out);
        return;
    case Value::Kind::Quat:
        appendVector(v.vector, true, out);
        return;
    case Value::Kind::Entity:
        if (v.isNullEntity()) {
            out += "Entity(nil)";
        } else {
            out += "Entity(" + std::to_string(v.entity) + ")";
        }
        return;
    case Value::Kind::List: {
        out += '[';
        bool first = true;
        for (const Value& item : v.listItems()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            appendText(item, out, depth + 1);
        }
        out += ']';
        return;
    }
    case Value::Kind::Object: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : v.objectItems()) {
            if (!first) {
                out += ", ";
            }
            first = false;
            out += key;
            out += " = ";
            appendText(item, out, depth + 1);
        }
        out += '}';
        return;
    }
    case Value::Kind::Function:
        out += "function";
        return;
    case Value::Kind::EngineObject:
        if (v.engineObject) {
            out += v.engineObject->typeName();
        }
        return;
    }
}

const Value::List& emptyList() {
    static const Value::List empty;
    return empty;
}

const Value::Object& emptyObject() {
    static const Value::Object empty;
    return empty;
}

} // namespace

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        Value copy(other);
        swap(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        // Taken out first: releasing our payloads may destroy the value `other` lives in.
        Value taken(std::move(other));
        swap(taken);
    }
    return *this;
}

void Value::swap(Value& other) noexcept {
    std::swap(kind, other.kind);
    std::swap(number, other.number);
    text.swap(other.text);
    std::swap(vector, other.vector);
    std::swap(entity, other.entity);
    std::swap(function, other.function);
    list.swap(other.list);
    object.swap(other.object);
    engineObject.swap(other.engineObject);
}

Value Value::makeEntity(std::uint32_t packedId) {
    Value v;
    v.kind = Kind::Entity;
    v.entity = packedId;
    return v;
}

Value Value::makeList(List items) {
    Value v;
    v.kind = Kind::List;
    v.list = std::make_shared<List>(std::move(items));
    return v;
}

Value Value::makeObject() {
    Value v;
    v.kind = Kind::Object;
    v.object = std::make_shared<Object>();
    return v;
}

Value Value::makeFunction(std::uint64_t id) {
    Value v;
    v.kind = Kind::Function;
    v.function = id;
    return v;
}

Value Value::makeHandle(std::shared_ptr<Handle> handle) {
    Value v;
    if (handle) {
        v.kind = Kind::EngineObject;
        v.engineObject = std::move(handle);
    }
    return v;
}

const Value& Value::nil() {
    static const Value value;
    return value;
}

double Value::toNumber(double fallback) const {
    switch (kind) {
    case Kind::Number:
        return number;
    case Kind::Bool:
        return number != 0 ? 1 : 0;
    case Kind::Text:
        return detail::parseLeadingNumber(text).value_or(fallback);
    default:
        return fallback;
    }
}

std::string Value::toString() const {
    std::string out;
    appendText(*this, out, 0);
    return out;
}

std::size_t Value::size() const {
    if (kind == Kind::List) {
        return list ? list->size() : 0;
    }
    if (kind == Kind::Object) {
        return object ? object->size() : 0;
    }
    return 0;
}

const Value& Value::at(std::size_t index) const {
    const List& items = listItems();
    return index < items.size() ? items[index] : nil();
}

const Value& Value::get(std::string_view key) const {
    for (const auto& [name, item] : objectItems()) {
        if (name == key) {
            return item;
        }
    }
    return nil();
}

const Value::List& Value::listItems() const {
    return kind == Kind::List && list ? *list : emptyList();
}

const Value::Object& Value::objectItems() const {
    return kind == Kind::Object && object ? *object : emptyObject();
}

const std::shared_ptr<Handle>& Value::handle() const {
    static const std::shared_ptr<Handle> none;
    return kind == Kind::EngineObject ? engineObject : none;
}

void Value::set(std::string_view key, Value value) {
    if (kind != Kind::Object || !object) {
        // The key may point into the text about to be dropped.
        std::string ownKey(key);
        *this = makeObject();
        object->emplace_back(std::move(ownKey), std::move(value));
        return;
    }
    for (auto& [name, item] : *object) {
        if (name == key) {
            item = std::move(value);
            return;
        }
    }
    object->emplace_back(std::string(key), std::move(value));
}

bool Value::isNullEntity() const {
    return kind == Kind::Entity && (entity & 0xFFFFF) == 0xFFFFF;
}

bool Value::toPlainJson(nlohmann::json& out, std::string& error, int depth) const {
    if (depth > kMaxPlainWriteDepth) {
        error = "demasiados niveles (tablas dentro de tablas)";
        return false;
    }
    switch (kind) {
    case Kind::Nil:
        out = nullptr;
        return true;
    case Kind::Bool:
        out = number != 0;
        return true;
    case Kind::Number: {
        const double n = toNumber(0);
        if (!std::isfinite(n)) {
            out = nullptr;
        } else if (std::fabs(n) < kTwoPow53 && n == std::trunc(n)) {
            out = static_cast<std::int64_t>(n);
        } else {
            out = n;
        }
        return true;
    }
    case Kind::Text:
        out = text;
        return true;
    case Kind::Vec3:
        out = nlohmann::json::object();
        out["x"] = static_cast<double>(vector.x);
        out["y"] = static_cast<double>(vector.y);
        out["z"] = static_cast<double>(vector.z);
        return true;
    case Kind::List:
        out = nlohmann::json::array();
        for (const Value& item : listItems()) {
            nlohmann::json element;
            if (!item.toPlainJson(element, error, depth + 1)) {
                return false;
            }
            out.push_back(std::move(element));
        }
        return true;
    case Kind::Object:
        out = nlohmann::json::object();
        for (const auto& [key, item] : objectItems()) {
            nlohmann::json member;
            if (!item.toPlainJson(member, error, depth + 1)) {
                return false;
            }
            out[key] = std::move(member);
        }
        return true;
    case Kind::Function:
        error = "no se puede pasar a JSON un valor de tipo function";
        return false;
    case Kind::Quat:
    case Kind::Entity:
    case Kind::EngineObject:
        error = "no se puede pasar a JSON un userdata";
        return false;
    }
    error = "valor desconocido";
    return false;
}

Value Value::fromPlainJson(const nlohmann::json& json, int depth) {
    if (depth > kMaxPlainReadDepth) {
        return {};
    }
    switch (json.type()) {
    case nlohmann::json::value_t::object: {
        Value v = makeObject();
        for (const auto& [key, member] : json.items()) {
            v.set(key, fromPlainJson(member, depth + 1));
        }
        return v;
    }
    case nlohmann::json::value_t::array: {
        List items;
        items.reserve(json.size());
        for (const auto& element : json) {
            items.push_back(fromPlainJson(element, depth + 1));
        }
        return makeList(std::move(items));
    }
    case nlohmann::json::value_t::string:
        return Value(json.get_ref<const std::string&>());
    case nlohmann::json::value_t::boolean:
        return Value(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        return Value(json.get<double>());
    default:
        return {};
    }
}

std::string_view kindWord(Value::Kind kind) {
    static constexpr std::string_view kWords[Value::kKindCount] = {
        "nil",    "bool",    "numero",           "texto", "Vec3", "Quat", "entidad", "lista",
        "objeto", "funcion", "objeto del motor",
    };
    const auto index = static_cast<std::uint8_t>(kind);
    return index < Value::kKindCount ? kWords[index] : "?";
}

} // namespace quorlan::scripting::api
