// The JSON form of component fields: the one writer and the one reader through which scene files,
// entity lists, prefabs, saves and the component access of scripts store a component as a JSON
// object keyed by its fields' keys.
//
// Writing: the object is filled by the component's visit operation; fields never change.
// Reading: a field whose key is present in an accepted form is overwritten and reported; every
// other field keeps its value. Numbers are narrowed without undefined behaviour: integers
// saturate to 32 bits (a layer mask keeps the low 32 bits), reals saturate to the float range.
#pragma once

#include "core/Json.h"
#include "ecs/PropertyVisitor.h"

#include <vector>

namespace quorlan::ecs::detail {

class JsonWriter final : public PropertyVisitor {
public:
    // `object` is owned by the caller; fields are stored into it.
    explicit JsonWriter(core::json::Json& object) : objects_{&object} {}
    // `toFile` for scene, prefab and save writers: fields that must not be stored are left out.
    JsonWriter(core::json::Json& object, bool toFile) : objects_{&object}, toFile_(toFile) {}

    bool storesToFile() const override { return toFile_; }

    bool visitVec2(const PropertyDesc& desc, core::Vec2& value, float speed) override;
    bool visitVec3(const PropertyDesc& desc, core::Vec3& value, std::int32_t hint) override;
    bool visitString(const PropertyDesc& desc, std::string& value) override;
    bool visitBool(const PropertyDesc& desc, bool& value) override;
    bool visitInt(const PropertyDesc& desc, std::int32_t& value, std::int32_t min,
                  std::int32_t max) override;
    bool visitFloat(const PropertyDesc& desc, float& value, const FloatHint& hint) override;
    bool visitEnum(const PropertyDesc& desc, std::int32_t& value, EnumOptions options) override;
    bool visitAsset(const PropertyDesc& desc, AssetRef& value, std::int32_t kind) override;
    bool beginArray(const PropertyDesc& desc, std::uint64_t& count) override;
    bool beginElement(std::uint64_t index) override;
    void endElement() override;
    std::int32_t endArray() override;

private:
    core::json::Json& current() { return *objects_.back(); }

    std::vector<core::json::Json*> objects_;
    std::vector<core::json::Json*> arrays_;
    bool toFile_ = false;
};

class JsonReader final : public PropertyVisitor {
public:
    // `value` is owned by the caller and never modified; any JSON value is accepted, and one that
    // is not an object changes no field.
    explicit JsonReader(const core::json::Json& value) : objects_{&value} {}
    // The reader keeps a pointer to the value: a temporary would be gone before the visit.
    explicit JsonReader(core::json::Json&&) = delete;

    bool visitVec2(const PropertyDesc& desc, core::Vec2& value, float speed) override;
    bool visitVec3(const PropertyDesc& desc, core::Vec3& value, std::int32_t hint) override;
    bool visitString(const PropertyDesc& desc, std::string& value) override;
    bool visitBool(const PropertyDesc& desc, bool& value) override;
    bool visitInt(const PropertyDesc& desc, std::int32_t& value, std::int32_t min,
                  std::int32_t max) override;
    bool visitFloat(const PropertyDesc& desc, float& value, const FloatHint& hint) override;
    bool visitEnum(const PropertyDesc& desc, std::int32_t& value, EnumOptions options) override;
    bool visitAsset(const PropertyDesc& desc, AssetRef& value, std::int32_t kind) override;
    bool beginArray(const PropertyDesc& desc, std::uint64_t& count) override;
    bool beginElement(std::uint64_t index) override;
    void endElement() override;
    std::int32_t endArray() override;
    // A mask takes the low 32 bits of the number, so both -1 and 4294967295 set every bit.
    bool visitLayerMask(const PropertyDesc& desc, std::uint32_t& mask) override;

private:
    // The member `desc.key` of the current object, or null.
    const core::json::Json* member(const PropertyDesc& desc) const;

    std::vector<const core::json::Json*> objects_;
    std::vector<const core::json::Json*> arrays_;
};

} // namespace quorlan::ecs::detail
