// Visitors for the tests: one that records every call (a writer, or a tool when it does not
// visit all fields) and one that reads values from a table of keys.
#pragma once

#include "ecs/PropertyVisitor.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quorlan::ecs::test {

struct Visited {
    std::string key;
    std::string label;
};

class RecordingVisitor : public PropertyVisitor {
public:
    explicit RecordingVisitor(bool allFields = true) : allFields_(allFields) {}

    std::vector<Visited> fields;
    std::vector<std::string> strings; // texts passed to visitString, in order

    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const Visited& v : fields) {
            out.push_back(v.key);
        }
        return out;
    }
    std::string labelOf(const std::string& key) const {
        for (const Visited& v : fields) {
            if (v.key == key) {
                return v.label;
            }
        }
        return {};
    }

    bool visitsAllFields() override { return allFields_; }
    bool visitVec2(const PropertyDesc& d, core::Vec2&, float) override { return note(d); }
    bool visitVec3(const PropertyDesc& d, core::Vec3&, std::int32_t) override { return note(d); }
    bool visitString(const PropertyDesc& d, std::string& v) override {
        strings.push_back(v);
        return note(d);
    }
    bool visitBool(const PropertyDesc& d, bool&) override { return note(d); }
    bool visitInt(const PropertyDesc& d, std::int32_t&, std::int32_t, std::int32_t) override {
        return note(d);
    }
    bool visitFloat(const PropertyDesc& d, float&, const FloatHint&) override { return note(d); }
    bool visitEnum(const PropertyDesc& d, std::int32_t&, EnumOptions) override { return note(d); }
    bool visitAsset(const PropertyDesc& d, AssetRef&, std::int32_t) override { return note(d); }
    bool beginArray(const PropertyDesc& d, std::uint64_t&) override {
        note(d);
        return true;
    }

private:
    bool note(const PropertyDesc& d) {
        fields.push_back({d.key, d.label ? d.label : ""});
        return false;
    }
    bool allFields_;
};

using Value = std::variant<bool, std::int32_t, float, std::string, core::Vec3>;

// Stores the values it holds for the keys it knows and reports true for those; leaves every
// other field alone. Array counts and erasures are scripted.
class TableReader : public PropertyVisitor {
public:
    std::map<std::string, Value> values;
    std::map<std::string, std::uint64_t> arrayCounts;
    std::int32_t eraseIndex = -1;

    bool visitVec2(const PropertyDesc&, core::Vec2&, float) override { return false; }
    bool visitVec3(const PropertyDesc& d, core::Vec3& v, std::int32_t) override {
        return take(d, v);
    }
    bool visitString(const PropertyDesc& d, std::string& v) override { return take(d, v); }
    bool visitBool(const PropertyDesc& d, bool& v) override { return take(d, v); }
    bool visitInt(const PropertyDesc& d, std::int32_t& v, std::int32_t, std::int32_t) override {
        return take(d, v);
    }
    bool visitFloat(const PropertyDesc& d, float& v, const FloatHint&) override {
        return take(d, v);
    }
    bool visitEnum(const PropertyDesc& d, std::int32_t& v, EnumOptions) override {
        return take(d, v);
    }
    bool visitAsset(const PropertyDesc&, AssetRef&, std::int32_t) override { return false; }
    bool beginArray(const PropertyDesc& d, std::uint64_t& count) override {
        auto it = arrayCounts.find(d.key);
        if (it != arrayCounts.end()) {
            count = it->second;
        }
        return true;
    }
    std::int32_t endArray() override { return eraseIndex; }

private:
    template <class T> bool take(const PropertyDesc& d, T& out) {
        auto it = values.find(d.key);
        if (it == values.end()) {
            return false;
        }
        out = std::get<T>(it->second);
        return true;
    }
};

} // namespace quorlan::ecs::test
