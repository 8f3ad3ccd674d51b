// The engine-side script value: what native functions take and return, what the console and
// visual scripts hold, and what the binary and JSON request paths decode into. Lists, objects and
// engine objects are shared between copies; everything else is copied.
#pragma once

#include "core/Math.h"

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorlan::scripting::api {

// Base of every engine object that scripts hold. Methods and properties of the object are
// registered under its type name ("Mesh:name").
class Handle {
public:
    virtual ~Handle() = default;
    // Refers to constant text; a caller that keeps it copies it.
    virtual std::string_view typeName() const = 0;
};

// The documentation of one native function. An empty `returns` lets a call travel in a batch
// without a reply.
struct Doc {
    std::string params;
    std::string description;
    std::string returns;
};

class Value {
public:
    // The numbers are shared with the game module and with both wire forms.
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
        EngineObject = 10,
    };
    static constexpr std::uint8_t kKindCount = 11;

    struct Vector {
        float x = 0, y = 0, z = 0, w = 0;
    };
    using List = std::vector<Value>;
    using Member = std::pair<std::string, Value>;
    using Object = std::vector<Member>;

    // Every value carries every field; only those of its kind mean anything, the rest keep these
    // defaults.
    Kind kind = Kind::Nil;
    double number = 0; // also a bool, as 1 or 0
    std::string text;
    Vector vector;
    std::uint32_t entity = 0xFFFFFFFF; // packed id; all index bits set is no entity
    std::uint64_t function = 0;        // ids with the top bit set belong to visual scripts
    std::shared_ptr<List> list;
    std::shared_ptr<Object> object;
    std::shared_ptr<Handle> engineObject;

    Value() = default;
    // Only a real bool: a pointer must not turn into one.
    template <std::same_as<bool> B> Value(B b) : kind(Kind::Bool), number(b ? 1.0 : 0.0) {}
    template <class N>
    requires(std::is_arithmetic_v<N> && !std::is_same_v<N, bool>) Value(N n)
        : kind(Kind::Number), number(static_cast<double>(n)) {}
    Value(std::string s) : kind(Kind::Text), text(std::move(s)) {}
    Value(std::string_view s) : kind(Kind::Text), text(s) {}
    Value(const char* s) : kind(Kind::Text), text(s ? s : "") {}
    Value(const core::Vec3& v) : kind(Kind::Vec3), vector{v.x, v.y, v.z, 0} {}
    Value(const core::Quat& q) : kind(Kind::Quat), vector{q.x, q.y, q.z, q.w} {}

    Value(const Value&) = default;
    Value(Value&&) noexcept = default;
    // Both assignments are safe when the source lives inside a payload of this value.
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() = default;

    static Value makeEntity(std::uint32_t packedId);
    static Value makeList(List items);
    static Value makeObject();
    static Value makeFunction(std::uint64_t id);
    // Nil for an empty pointer.
    static Value makeHandle(std::shared_ptr<Handle> handle);
    // One read-only nil for the whole process: every lookup that finds nothing returns it.
    static const Value& nil();

    // A number, a bool as 1 or 0, or the leading number of a text; `fallback` for anything else.
    double toNumber(double fallback) const;
    std::string toString() const;

    std::size_t size() const;
    const Value& at(std::size_t index) const;
    const Value& get(std::string_view key) const;
    const List& listItems() const;
    const Object& objectItems() const;
    const std::shared_ptr<Handle>& handle() const;

    // A value that is not an object first becomes a new empty one. An existing key keeps its
    // place and takes the new value.
    void set(std::string_view key, Value value);

    // JSON that leaves the game: no tagged objects, a Vec3 as {"x","y","z"}. Fails with a message
    // for what has no JSON meaning. Callers pass depth 0.
    bool toPlainJson(nlohmann::json& out, std::string& error, int depth = 0) const;
    static Value fromPlainJson(const nlohmann::json& json, int depth = 0);

    bool isNil() const { return kind == Kind::Nil; }
    // An Entity value whose id is no entity.
    bool isNullEntity() const;

    void swap(Value& other) noexcept;
};

// The word that argument errors print for a kind ("numero", "entidad"...); "?" out of range.
std::string_view kindWord(Value::Kind kind);

} // namespace quorlan::scripting::api
