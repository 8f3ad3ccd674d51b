// The script value of the game module: the one dynamic type of every engine call's arguments and
// results, of messages, callbacks and reload state. It has the engine's eleven kinds, so a value
// crosses to the engine without loss, as packed bytes or as JSON text.
#pragma once

#include "quorlan/CppProtocol.h"
#include "quorlan/Types.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <locale.h>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorlan {

class Value {
public:
    // The numbers are shared with the engine and with both wire forms.
    enum class Kind : std::uint8_t {
        Nil = 0,
        Bool = 1,
        Number = 2,
        Text = 3,
        Vec3 = 4,
        Quat = 5,
        Entity = 6,
        List = 7,
        Object = 8,
        Function = 9,
        Handle = 10, // an engine object
    };

    using List = std::vector<Value>;
    using Member = std::pair<std::string, Value>;
    using Object = std::vector<Member>;
    using Function = std::function<void(const std::vector<Value>&)>;

    // Fields a kind does not use stay zero or empty.
    Kind kind = Kind::Nil;
    double number = 0; // also a bool as 1.0 or 0.0
    std::string text;
    float x = 0, y = 0, z = 0, w = 0;
    std::uint64_t id = 0; // entity or engine object
    // Shared with every copy: a change through one copy is seen through all of them.
    std::shared_ptr<List> list;
    std::shared_ptr<Object> object;
    std::shared_ptr<Function> function;

    Value() = default;
    // Only a real bool: a pointer must not turn into one.
    template <std::same_as<bool> B> Value(B b) : kind(Kind::Bool), number(b ? 1.0 : 0.0) {}
    template <class N>
    requires(std::is_arithmetic_v<N> && !std::is_same_v<N, bool>) Value(N n)
        : kind(Kind::Number), number(static_cast<double>(n)) {}
    Value(const char* s) : kind(Kind::Text), text(s ? s : "") {}
    Value(std::string s) : kind(Kind::Text), text(std::move(s)) {}
    Value(std::string_view s) : kind(Kind::Text), text(s) {}
    Value(const quorlan::Vec3& v) : kind(Kind::Vec3), x(v.x), y(v.y), z(v.z) {}
    Value(quorlan::Entity e) : kind(Kind::Entity), id(e.id) {}

    Value(const Value&) = default;
    Value(Value&&) noexcept = default;
    // Safe when `other` lives inside a payload of this value.
    Value& operator=(const Value& other);
    // The source keeps its plain fields but gives up its text and payloads.
    Value& operator=(Value&& other) noexcept;
    ~Value() = default;

    // Lists of numbers, not Vec3 values: game code uses them for UI sizes and positions.
    static Value fromVec2(float x, float y);
    static Value fromVec3(const quorlan::Vec3& v);
    static Value fromFunction(Function&& f);

    // Pairs appended in the given order; repeated keys stay as separate pairs.
    static Value makeObject(std::initializer_list<std::pair<const char*, Value>> pairs);
    // Each pair passed through `set`: a repeated key replaces the earlier value in its place.
    static Value makeObject(const std::vector<std::pair<const char*, Value>>& pairs);

    double toNumber(double fallback = 0) const;
    std::string toString(std::string_view fallback = {}) const;
    // Only nil and false are false; the number 0 and empty text are true.
    bool toBool() const;
    quorlan::Vec3 toVec3(const quorlan::Vec3& fallback = {}) const;

    // The list element or object member, or a shared nil that callers never change.
    const Value& at(std::int32_t index) const;
    const Value& get(std::string_view key) const;
    std::size_t size() const;
    List asList() const;
    // A value that is not an object first becomes a fresh empty one.
    void set(std::string_view key, Value value);

    // Compact JSON, appended to `out`.
    void toJson(std::string& out) const;
    std::string toJson() const;
    // Reads one value from `pos` on and leaves `pos` just past it; never fails.
    static Value fromJson(std::string_view text, std::size_t& pos);
    static Value fromJson(std::string_view text);

    // The packed form of engine calls. Callers pass depth 0.
    void writeBinary(cppproto::Writer& out, int depth = 0) const;
    static Value readBinary(cppproto::Reader& in, int depth = 0);
};

namespace detail {

// The id under which the engine can call a function value back (0 for no function). Writing a
// function value as JSON registers it, which keeps its callable alive in the module.
std::uint64_t registerCallback(const std::shared_ptr<Value::Function>& function);

// The value behind every failed `get` and `at`.
const Value& nilValue();
// A list value holding `items`.
Value listValue(Value::List items = {});

// Shortest text that reads back as the same double; whole numbers below 1e15 take a fast path.
void formatNumber(double x, std::string& out);
std::string formatNumber(double x);
void writeJsonString(std::string_view s, std::string& out);
// `pos` is at the opening quote and ends just past the closing one.
std::string readJsonString(std::string_view text, std::size_t& pos);

// Checked narrowing of numbers that come from scripts or the engine: NaN and out-of-range values
// get a defined result instead of undefined behaviour.
float toFloat(double d);
std::int32_t toInt32(double d);
std::uint64_t toUint64(double d);

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Definitions. Header code: a module compiles the SDK from its headers and ScriptMain.cpp alone.
// ---------------------------------------------------------------------------------------------

namespace detail {

// Deeper JSON nesting is read and written as null, so hostile text or a value that contains
// itself cannot exhaust the stack.
inline constexpr int kMaxJsonDepth = 512;
// The engine writes at most 17 levels; anything far deeper is broken input.
inline constexpr int kMaxBinaryReadDepth = 32;
inline constexpr int kMaxBinaryWriteDepth = 17;

inline constexpr char kDigitPairs[] = "00010203040506070809"
                                      "10111213141516171819"
                                      "20212223242526272829"
                                      "30313233343536373839"
                                      "40414243444546474849"
                                      "50515253545556575859"
                                      "60616263646566676869"
                                      "70717273747576777879"
                                      "80818283848586878889"
                                      "90919293949596979899";

inline void writeInteger(std::int64_t value, std::string& out) {
    char buffer[24];
    char* p = buffer + sizeof(buffer);
    std::uint64_t m =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    while (m >= 100) {
        p -= 2;
        std::memcpy(p, kDigitPairs + (m % 100) * 2, 2);
        m /= 100;
    }
    if (m >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs + m * 2, 2);
    } else {
        *--p = static_cast<char>('0' + m);
    }
    if (value < 0)
        *--p = '-';
    out.append(p, buffer + sizeof(buffer));
}

inline void writeUnsigned(std::uint64_t value, std::string& out) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, result.ptr);
}

// strtod in the "C" locale, whatever locale the process has set.
inline double parseDouble(const char* text, char** end) {
    struct CLocale {
        locale_t handle = newlocale(LC_ALL_MASK, "C", nullptr);
        ~CLocale() {
            if (handle)
                freelocale(handle);
        }
    };
    static const CLocale c;
    return c.handle ? strtod_l(text, end, c.handle) : std::strtod(text, end);
}

inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline void skipBlanks(std::string_view t, std::size_t& p) {
    while (p < t.size() && isBlank(t[p]))
        ++p;
}

inline bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// Steps over a whole list or object without recursion (for nesting past the depth limit).
inline void skipNested(std::string_view t, std::size_t& p) {
    int depth = 0;
    while (p < t.size()) {
        const char c = t[p++];
        if (c == '"') {
            while (p < t.size()) {
                const char d = t[p++];
                if (d == '\\')
                    p += p < t.size() ? 1 : 0;
                else if (d == '"')
                    break;
            }
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && --depth <= 0) {
            return;
        }
    }
}

inline void writeJsonNumber(double x, std::string& out) {
    // JSON has no form for infinities and NaN; null keeps the text readable by the engine.
    if (std::isfinite(x))
        detail::formatNumber(x, out);
    else
        out += "null";
}

inline void writeJson(const Value& v, std::string& out, int depth);

inline void writeJsonVector(const char* tag, const float* components, int count, std::string& out) {
    out += "{\"";
    out += tag;
    out += "\":[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        writeJsonNumber(components[i], out);
    }
    out += "]}";
}

inline void writeJsonId(const char* tag, std::uint64_t id, std::string& out) {
    out += "{\"";
    out += tag;
    out += "\":";
    writeUnsigned(id, out);
    out += '}';
}

inline void writeJson(const Value& v, std::string& out, int depth) {
    using Kind = Value::Kind;
    if (depth > kMaxJsonDepth) {
        out += "null";
        return;
    }
    switch (v.kind) {
    case Kind::Nil:
        out += "null";
        break;
    case Kind::Bool:
        out += v.number != 0 ? "true" : "false";
        break;
    case Kind::Number:
        writeJsonNumber(v.number, out);
        break;
    case Kind::Text:
        detail::writeJsonString(v.text, out);
        break;
    case Kind::Vec3: {
        const float c[3] = {v.x, v.y, v.z};
        writeJsonVector("$v", c, 3, out);
        break;
    }
    case Kind::Quat: {
        const float c[4] = {v.x, v.y, v.z, v.w};
        writeJsonVector("$q", c, 4, out);
        break;
    }
    case Kind::Entity:
        writeJsonId("$e", v.id, out);
        break;
    case Kind::Handle:
        writeJsonId("$h", v.id, out);
        break;
    case Kind::Function:
        writeJsonId("$f", detail::registerCallback(v.function), out);
        break;
    case Kind::List: {
        out += '[';
        if (v.list) {
            bool first = true;
            for (const Value& item : *v.list) {
                if (!first)
                    out += ',';
                first = false;
                writeJson(item, out, depth + 1);
            }
        }
        out += ']';
        break;
    }
    case Kind::Object: {
        out += '{';
        if (v.object) {
            bool first = true;
            for (const auto& [key, item] : *v.object) {
                if (!first)
                    out += ',';
                first = false;
                detail::writeJsonString(key, out);
                out += ':';
                writeJson(item, out, depth + 1);
            }
        }
        out += '}';
        break;
    }
    }
}

inline Value vectorValue(Value::Kind kind, const Value& items, int count) {
    Value v;
    v.kind = kind;
    float* c[4] = {&v.x, &v.y, &v.z, &v.w};
    for (int i = 0; i < count; ++i)
        *c[i] = detail::toFloat(items.at(i).toNumber(0));
    return v;
}

inline Value idValue(Value::Kind kind, std::uint64_t id) {
    Value v;
    v.kind = kind;
    v.id = id;
    return v;
}

// A one-member object may stand for a kind that JSON lacks.
inline Value convertTagged(Value&& object) {
    const auto& [key, member] = object.object->front();
    if (key == "$v" && member.size() >= 3)
        return vectorValue(Value::Kind::Vec3, member, 3);
    if (key == "$q" && member.size() >= 4)
        return vectorValue(Value::Kind::Quat, member, 4);
    if (key == "$e")
        return idValue(Value::Kind::Entity, detail::toUint64(member.toNumber(0)));
    if (key == "$h")
        return idValue(Value::Kind::Handle, detail::toUint64(member.toNumber(0)));
    return std::move(object);
}

inline Value readJson(std::string_view t, std::size_t& p, int depth) {
    skipBlanks(t, p);
    if (p >= t.size())
        return {};
    const std::size_t n = t.size();
    switch (t[p]) {
    case '"':
        return Value(detail::readJsonString(t, p));
    case 't':
        p = std::min(p + 4, n);
        return Value(true);
    case 'f':
        p = std::min(p + 5, n);
        return Value(false);
    case 'n':
        p = std::min(p + 4, n);
        return {};
    case '[': {
        if (depth >= kMaxJsonDepth) {
            skipNested(t, p);
            return {};
        }
        ++p;
        Value v = listValue();
        skipBlanks(t, p);
        if (p < n && t[p] == ']') {
            ++p;
            return v;
        }
        while (p < n) {
            v.list->push_back(readJson(t, p, depth + 1));
            skipBlanks(t, p);
            if (p < n && t[p] == ',') {
                ++p;
                continue;
            }
            if (p < n)
                ++p; // the closing character, whatever it is
            break;
        }
        return v;
    }
    case '{': {
        if (depth >= kMaxJsonDepth) {
            skipNested(t, p);
            return {};
        }
        ++p;
        Value v;
        v.kind = Value::Kind::Object;
        v.object = std::make_shared<Value::Object>();
        skipBlanks(t, p);
        if (p < n && t[p] == '}') {
            ++p;
            return v;
        }
        while (p < n) {
            skipBlanks(t, p);
            std::string key = detail::readJsonString(t, p);
            skipBlanks(t, p);
            if (p < n)
                ++p; // the colon, unchecked
            Value member = readJson(t, p, depth + 1);
            v.object->emplace_back(std::move(key), std::move(member));
            skipBlanks(t, p);
            if (p >= n || t[p++] != ',')
                break;
        }
        if (v.object->size() == 1)
            return convertTagged(std::move(v));
        return v;
    }
    default: {
        const std::size_t start = p;
        while (p < n && isNumberChar(t[p]))
            ++p;
        if (p == start) {
            ++p; // a stray character reads as 0 and is skipped
            return Value(0.0);
        }
        const std::string run(t.substr(start, p - start));
        char* end = nullptr;
        const double d = parseDouble(run.c_str(), &end);
        return Value(end == run.c_str() ? 0.0 : d);
    }
    }
}

inline float toFloat(double d) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (d > kMax)
        return std::numeric_limits<float>::infinity();
    if (d < -kMax)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d); // NaN stays NaN
}

inline std::int32_t toInt32(double d) {
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

inline std::uint64_t toUint64(double d) {
    if (std::isnan(d) || d <= 0)
        return 0;
    if (d >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(d);
}

inline void formatNumber(double x, std::string& out) {
    // The comparison fails for NaN, and keeps the cast below in range.
    if (std::fabs(x) < 1e15) {
        const auto whole = static_cast<std::int64_t>(x);
        if (static_cast<double>(whole) == x) {
            writeInteger(whole, out);
            return;
        }
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), x);
    out.append(buffer, result.ptr);
}

inline std::string formatNumber(double x) {
    std::string out;
    formatNumber(x, out);
    return out;
}

inline void writeJsonString(std::string_view s, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 32) {
                const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out.append(escape, 6);
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

inline std::string readJsonString(std::string_view text, std::size_t& pos) {
    std::string out;
    const std::size_t n = text.size();
    std::size_t p = std::min(pos + 1, n);
    while (p < n) {
        const char c = text[p++];
        if (c == '"')
            break;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (p >= n) {
            out += '\\';
            break;
        }
        const char e = text[p++];
        switch (e) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            // Up to four digits, not validated; no surrogate pairs.
            std::int32_t code = 0;
            for (int k = 0; k < 4 && p < n; ++k) {
                const auto d = static_cast<unsigned char>(text[p++]);
                code = code * 16 + (d >= '0' && d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
            }
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else if (code < 0x800) {
                out += static_cast<char>(0xC0 | (code >> 6));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
            break;
        }
        default:
            out += e;
        }
    }
    pos = p;
    return out;
}

inline const Value& nilValue() {
    static const Value nil;
    return nil;
}

inline Value listValue(Value::List items) {
    Value v;
    v.kind = Value::Kind::List;
    v.list = std::make_shared<Value::List>(std::move(items));
    return v;
}

} // namespace detail

inline Value& Value::operator=(const Value& other) {
    // Take the new references first: `other` may live inside a payload this value releases.
    Value copy(other);
    return *this = std::move(copy);
}

inline Value& Value::operator=(Value&& other) noexcept {
    if (this == &other)
        return *this;
    // Move everything out before releasing anything, for the same reason.
    std::string t = std::move(other.text);
    other.text.clear();
    auto l = std::move(other.list);
    auto o = std::move(other.object);
    auto f = std::move(other.function);
    const Kind k = other.kind;
    const double num = other.number;
    const float ox = other.x, oy = other.y, oz = other.z, ow = other.w;
    const std::uint64_t oid = other.id;
    kind = k;
    number = num;
    x = ox;
    y = oy;
    z = oz;
    w = ow;
    id = oid;
    text = std::move(t);
    list = std::move(l);
    object = std::move(o);
    function = std::move(f);
    return *this;
}

inline Value Value::fromVec2(float x, float y) {
    return detail::listValue({Value(x), Value(y)});
}

inline Value Value::fromVec3(const quorlan::Vec3& p) {
    return detail::listValue({Value(p.x), Value(p.y), Value(p.z)});
}

inline Value Value::fromFunction(Function&& f) {
    Value v;
    v.kind = Kind::Function;
    v.function = std::make_shared<Function>(std::move(f));
    return v;
}

inline Value Value::makeObject(std::initializer_list<std::pair<const char*, Value>> pairs) {
    Value v;
    v.kind = Kind::Object;
    v.object = std::make_shared<Object>();
    v.object->reserve(pairs.size());
    for (const auto& [key, value] : pairs)
        v.object->emplace_back(key ? key : "", value);
    return v;
}

inline Value Value::makeObject(const std::vector<std::pair<const char*, Value>>& pairs) {
    Value v;
    v.kind = Kind::Object;
    v.object = std::make_shared<Object>();
    for (const auto& [key, value] : pairs)
        v.set(key ? key : "", value);
    return v;
}

inline double Value::toNumber(double fallback) const {
    switch (kind) {
    case Kind::Bool:
    case Kind::Number:
        return number;
    case Kind::Text: {
        char* end = nullptr;
        const double d = detail::parseDouble(text.c_str(), &end);
        return end == text.c_str() ? fallback : d;
    }
    default:
        return fallback;
    }
}

inline std::string Value::toString(std::string_view fallback) const {
    switch (kind) {
    case Kind::Nil:
        return std::string(fallback);
    case Kind::Bool:
        return number != 0 ? "true" : "false";
    case Kind::Number:
        return detail::formatNumber(number);
    case Kind::Text:
        return text;
    default:
        return toJson();
    }
}

inline bool Value::toBool() const {
    if (kind == Kind::Nil)
        return false;
    if (kind == Kind::Bool)
        return number != 0;
    return true;
}

inline quorlan::Vec3 Value::toVec3(const quorlan::Vec3& fallback) const {
    switch (kind) {
    case Kind::Vec3:
    case Kind::Quat:
        return {x, y, z};
    case Kind::List:
        if (size() >= 3)
            return {detail::toFloat(at(0).toNumber(0)), detail::toFloat(at(1).toNumber(0)),
                    detail::toFloat(at(2).toNumber(0))};
        return fallback;
    case Kind::Object:
        return {detail::toFloat(get("x").toNumber(fallback.x)),
                detail::toFloat(get("y").toNumber(fallback.y)),
                detail::toFloat(get("z").toNumber(fallback.z))};
    default:
        return fallback;
    }
}

inline const Value& Value::at(std::int32_t index) const {
    if (kind != Kind::List || !list || index < 0 || static_cast<std::size_t>(index) >= list->size())
        return detail::nilValue();
    return (*list)[static_cast<std::size_t>(index)];
}

inline const Value& Value::get(std::string_view key) const {
    if (kind == Kind::Object && object) {
        for (const auto& [k, v] : *object)
            if (k == key)
                return v;
    }
    return detail::nilValue();
}

inline std::size_t Value::size() const {
    if (kind == Kind::List && list)
        return list->size();
    if (kind == Kind::Object && object)
        return object->size();
    return 0;
}

inline Value::List Value::asList() const {
    if (kind == Kind::List && list)
        return *list;
    return {};
}

inline void Value::set(std::string_view key, Value value) {
    if (kind != Kind::Object || !object) {
        std::string ownKey(key); // `key` may point into content that is dropped now
        *this = Value();
        kind = Kind::Object;
        object = std::make_shared<Object>();
        object->emplace_back(std::move(ownKey), std::move(value));
        return;
    }
    for (auto& [k, v] : *object) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    object->emplace_back(std::string(key), std::move(value));
}

inline void Value::toJson(std::string& out) const {
    detail::writeJson(*this, out, 0);
}

inline std::string Value::toJson() const {
    std::string out;
    detail::writeJson(*this, out, 0);
    return out;
}

inline Value Value::fromJson(std::string_view text, std::size_t& pos) {
    return detail::readJson(text, pos, 0);
}

inline Value Value::fromJson(std::string_view text) {
    std::size_t pos = 0;
    return detail::readJson(text, pos, 0);
}

inline void Value::writeBinary(cppproto::Writer& out, int depth) const {
    if (depth >= detail::kMaxBinaryWriteDepth) {
        out.writeU8(0);
        return;
    }
    switch (kind) {
    case Kind::Nil:
        out.writeU8(0);
        break;
    case Kind::Bool:
        out.writeU8(number != 0 ? 2 : 1);
        break;
    case Kind::Number:
        out.writeU8(3);
        out.writeF64(number);
        break;
    case Kind::Text:
        out.writeU8(4);
        out.writeStr(text);
        break;
    case Kind::Vec3:
        out.writeU8(5);
        out.writeVec3(x, y, z);
        break;
    case Kind::Quat:
        out.writeU8(6);
        out.writeVec3(x, y, z);
        out.writeF32(w);
        break;
    case Kind::Entity:
        out.writeU8(7);
        out.writeU64(id);
        break;
    case Kind::Handle:
        out.writeU8(9);
        out.writeU64(id);
        break;
    case Kind::List:
        out.writeU8(10);
        out.writeU32(static_cast<std::uint32_t>(size()));
        if (list)
            for (const Value& item : *list)
                item.writeBinary(out, depth + 1);
        break;
    case Kind::Object:
        out.writeU8(11);
        out.writeU32(static_cast<std::uint32_t>(size()));
        if (object) {
            for (const auto& [key, item] : *object) {
                out.writeStr(key);
                item.writeBinary(out, depth + 1);
            }
        }
        break;
    case Kind::Function:
        out.writeU8(12);
        out.writeStr(toJson());
        break;
    default:
        out.writeU8(0);
    }
}

inline Value Value::readBinary(cppproto::Reader& in, int depth) {
    if (depth > detail::kMaxBinaryReadDepth || in.atEnd()) {
        in.ok = false;
        return {};
    }
    const std::uint8_t tag = in.readU8();
    if (!in.ok || tag == 0 || tag > 12)
        return {};
    switch (tag) {
    case 1:
        return Value(false);
    case 2:
        return Value(true);
    case 3:
        return Value(in.readF64());
    case 4:
        return Value(in.readStr());
    case 5:
    case 6: {
        Value v;
        v.kind = tag == 5 ? Kind::Vec3 : Kind::Quat;
        v.x = in.readF32();
        v.y = in.readF32();
        v.z = in.readF32();
        if (tag == 6)
            v.w = in.readF32();
        return v;
    }
    case 7:
        return detail::idValue(Kind::Entity, in.readU64());
    case 9:
        return detail::idValue(Kind::Handle, in.readU64());
    case 8: // a function of the engine: kept as its id, as the JSON reader keeps it
        return makeObject({{"$f", Value(static_cast<double>(in.readU64()))}});
    case 10: {
        const std::uint32_t count = in.readU32();
        if (count > in.remaining())
            return {};
        Value v = detail::listValue();
        v.list->reserve(count);
        for (std::uint32_t i = 0; i < count && in.ok; ++i)
            v.list->push_back(readBinary(in, depth + 1));
        return v;
    }
    case 11: {
        const std::uint32_t count = in.readU32();
        if (count > in.remaining())
            return {};
        Value v;
        v.kind = Kind::Object;
        v.object = std::make_shared<Object>();
        for (std::uint32_t i = 0; i < count && in.ok; ++i) {
            std::string key = in.readStr();
            if (!in.ok) {
                v.set("", Value());
                break;
            }
            Value item = readBinary(in, depth + 1);
            v.set(key, std::move(item));
        }
        return v;
    }
    default: // 12: a value in its JSON form
        return fromJson(in.readStrView());
    }
}

} // namespace quorlan
