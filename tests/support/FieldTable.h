// One driver for the field lists of registered components: a table per component gives every
// visitor call in order (key, kind, default, and for ints, enums and assets their range, options
// or asset kind), and cases say which keys a tool that hides fields does not see in a given
// state. The driver visits a fresh component through the registry, growing every array by one
// element so that the element fields and their defaults are checked too.
#pragma once

#include "ecs/ComponentRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorlan::test {

enum class Kind {
    Group,
    Vec2,
    Position,
    Scale,
    Rotation,
    Color,
    Grading,
    String,
    Bool,
    Int,
    Float,
    Enum,
    Asset,
    Entity,
    Array,
    Mask
};

inline const char* kindName(Kind kind) {
    static constexpr const char* kNames[] = {
        "group", "vec2", "position", "scale", "rotation", "color",  "grading", "string",
        "bool",  "int",  "float",    "enum",  "asset",    "entity", "array",   "mask"};
    return kNames[static_cast<int>(kind)];
}

// A default as the table writes it; ints given for reals are compared as reals.
struct FieldValue {
    std::variant<std::monostate, bool, std::int64_t, float, std::string, core::Vec2, core::Vec3,
                 Uuid>
        value;

    FieldValue() = default;
    FieldValue(bool v) : value(v) {}
    FieldValue(int v) : value(std::int64_t{v}) {}
    FieldValue(std::int64_t v) : value(v) {}
    FieldValue(double v) : value(static_cast<float>(v)) {}
    FieldValue(float v) : value(v) {}
    FieldValue(const char* v) : value(std::string(v)) {}
    FieldValue(std::string v) : value(std::move(v)) {}
    FieldValue(core::Vec2 v) : value(v) {}
    FieldValue(core::Vec3 v) : value(v) {}
    FieldValue(Uuid v) : value(v) {}
};

inline core::Vec2 v2(double x, double y) {
    return {static_cast<float>(x), static_cast<float>(y)};
}
inline core::Vec3 v3(double x, double y, double z) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}
inline const Uuid kNone{};

struct Field {
    Field(std::string key, Kind kind, FieldValue value, std::string detail = {})
        : key(std::move(key)), kind(kind), value(std::move(value)), detail(std::move(detail)) {}

    // Element fields are "array.key"; a group's key is its label and its value its open flag.
    std::string key;
    Kind kind;
    FieldValue value;
    // Int range "min..max", enum options joined by '|', asset "kind N"; empty otherwise.
    std::string detail;
};

inline std::string describeValue(const FieldValue& v) {
    std::ostringstream out;
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out << "-";
            } else if constexpr (std::is_same_v<T, core::Vec2>) {
                out << "(" << x.x << ", " << x.y << ")";
            } else if constexpr (std::is_same_v<T, core::Vec3>) {
                out << "(" << x.x << ", " << x.y << ", " << x.z << ")";
            } else if constexpr (std::is_same_v<T, Uuid>) {
                out << (x.isNull() ? "none" : x.toString());
            } else if constexpr (std::is_same_v<T, std::string>) {
                out << '"' << x << '"';
            } else {
                out << x;
            }
        },
        v.value);
    return out.str();
}

inline std::string describeField(const Field& f) {
    return f.key + " " + kindName(f.kind) + " " + describeValue(f.value) +
           (f.detail.empty() ? "" : " [" + f.detail + "]");
}

inline bool sameValue(const FieldValue& expected, const FieldValue& actual) {
    if (const auto* i = std::get_if<std::int64_t>(&expected.value);
        i != nullptr && std::holds_alternative<float>(actual.value)) {
        return static_cast<float>(*i) == std::get<float>(actual.value);
    }
    return expected.value == actual.value;
}

// Records every call; grows each array by one element and visits only that new element.
class FieldRecorder final : public ecs::PropertyVisitor {
public:
    explicit FieldRecorder(bool allFields) : all_(allFields) {}

    std::vector<Field> fields;

    bool visitsAllFields() override { return all_; }
    bool beginGroup(const char* label, bool open) override {
        fields.push_back({label, Kind::Group, open, {}});
        return true;
    }
    bool visitVec2(const ecs::PropertyDesc& d, core::Vec2& v, float) override {
        return note(d, Kind::Vec2, v);
    }
    bool visitVec3(const ecs::PropertyDesc& d, core::Vec3& v, std::int32_t hint) override {
        Kind kind = hint == ecs::kVec3Scale      ? Kind::Scale
                    : hint == ecs::kVec3Rotation ? Kind::Rotation
                    : hint == ecs::kVec3Color    ? Kind::Color
                    : hint == ecs::kVec3Grading  ? Kind::Grading
                                                 : Kind::Position;
        return note(d, kind, v);
    }
    bool visitString(const ecs::PropertyDesc& d, std::string& v) override {
        return note(d, Kind::String, v);
    }
    bool visitBool(const ecs::PropertyDesc& d, bool& v) override { return note(d, Kind::Bool, v); }
    bool visitInt(const ecs::PropertyDesc& d, std::int32_t& v, std::int32_t min,
                  std::int32_t max) override {
        std::string range =
            min == 0 && max == 0 ? "" : std::to_string(min) + ".." + std::to_string(max);
        return note(d, Kind::Int, std::int64_t{v}, range);
    }
    bool visitFloat(const ecs::PropertyDesc& d, float& v, const ecs::FloatHint&) override {
        return note(d, Kind::Float, v);
    }
    bool visitEnum(const ecs::PropertyDesc& d, std::int32_t& v, ecs::EnumOptions o) override {
        std::string options;
        for (std::uint64_t i = 0; i < o.count; ++i) {
            options += (i ? "|" : "") + std::string(o.names[i]);
        }
        return note(d, Kind::Enum, std::int64_t{v}, options);
    }
    bool visitAsset(const ecs::PropertyDesc& d, ecs::AssetRef& v, std::int32_t kind) override {
        return note(d, Kind::Asset, v.uuid, "kind " + std::to_string(kind));
    }
    bool visitEntity(const ecs::PropertyDesc& d, Uuid& v) override {
        return note(d, Kind::Entity, v);
    }
    bool visitLayerMask(const ecs::PropertyDesc& d, std::uint32_t& v) override {
        return note(d, Kind::Mask, std::int64_t{v});
    }
    bool beginArray(const ecs::PropertyDesc& d, std::uint64_t& count) override {
        note(d, Kind::Array, static_cast<std::int64_t>(count));
        ++count;
        arrays_.push_back({prefix() + d.key + ".", count});
        return true;
    }
    bool beginElement(std::uint64_t index) override { return index + 1 == arrays_.back().second; }
    std::int32_t endArray() override {
        arrays_.pop_back();
        return -1;
    }

private:
    std::string prefix() const { return arrays_.empty() ? "" : arrays_.back().first; }
    bool note(const ecs::PropertyDesc& d, Kind kind, FieldValue value, std::string detail = {}) {
        fields.push_back({prefix() + d.key, kind, std::move(value), std::move(detail)});
        return false;
    }

    bool all_;
    std::vector<std::pair<std::string, std::uint64_t>> arrays_;
};

// A state of the component and the keys that a tool (not visiting all fields) does not see in it.
struct ToolCase {
    std::string name;
    std::function<void(void*)> setup;
    std::vector<std::string> hidden;
};

// The key lists one after the other.
inline std::vector<std::string> joinKeys(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

template <class T, class F> std::function<void(void*)> setUp(F change) {
    return [change](void* component) { change(*static_cast<T*>(component)); };
}

struct ComponentTable {
    std::string name;
    std::vector<Field> fields;
    std::vector<ToolCase> tools;
};

inline std::vector<Field> recordFields(const ecs::ComponentInfo& info, bool allFields,
                                       const std::function<void(void*)>& setup) {
    ecs::World world;
    ecs::Entity entity = world.createEntity("e");
    info.add(world, entity.id);
    if (setup) {
        setup(info.get(world, entity.id));
    }
    FieldRecorder recorder(allFields);
    info.visit(world, entity.id, recorder);
    return recorder.fields;
}

inline std::vector<std::string> keysOf(const std::vector<Field>& fields) {
    std::vector<std::string> keys;
    for (const Field& f : fields) {
        if (f.kind != Kind::Group) {
            keys.push_back(f.key);
        }
    }
    return keys;
}

inline void checkComponentTable(const ComponentTable& table) {
    SCOPED_TRACE(table.name);
    const ecs::ComponentInfo* info = ecs::ComponentRegistry::instance().find(table.name);
    ASSERT_NE(info, nullptr);

    std::vector<Field> written = recordFields(*info, true, nullptr);
    for (std::size_t i = 0; i < std::max(written.size(), table.fields.size()); ++i) {
        std::string want = i < table.fields.size() ? describeField(table.fields[i]) : "(none)";
        std::string got = i < written.size() ? describeField(written[i]) : "(none)";
        bool same = i < table.fields.size() && i < written.size() &&
                    table.fields[i].key == written[i].key &&
                    table.fields[i].kind == written[i].kind &&
                    sameValue(table.fields[i].value, written[i].value) &&
                    table.fields[i].detail == written[i].detail;
        EXPECT_TRUE(same) << "call " << i << ": expected " << want << ", got " << got;
    }

    const std::vector<std::string> allKeys = keysOf(table.fields);
    for (const ToolCase& tool : table.tools) {
        SCOPED_TRACE(tool.name);
        // Serialisers see every key whatever the state.
        EXPECT_EQ(keysOf(recordFields(*info, true, tool.setup)), allKeys);
        std::set<std::string> hidden(tool.hidden.begin(), tool.hidden.end());
        std::vector<std::string> shown;
        for (const std::string& key : allKeys) {
            if (hidden.erase(key) == 0) {
                shown.push_back(key);
            }
        }
        EXPECT_TRUE(hidden.empty()) << "hidden keys not in the table: " << *hidden.begin();
        EXPECT_EQ(keysOf(recordFields(*info, false, tool.setup)), shown);
    }
}

} // namespace quorlan::test
