// The one field interface of every component. A component's describe function calls a visitor
// once per field, in a fixed order; file readers and writers, the script bridge, prefab
// overrides, animation and reference remapping are all visitors.
//
// Protocol every describe function follows:
//  - a group: beginGroup; when it returns false the group's fields and its endGroup are skipped.
//  - an array: beginArray with the current count; when false nothing more of the array is
//    visited. Otherwise the list is resized to the count the visitor left (new elements take
//    their defaults), each element i is visited between beginElement(i) (when true) and
//    endElement, and endArray's result r, when 0 <= r < length, erases element r.
//  - an enum: visited through a temporary int, stored back only when visitEnum returns true.
//  - fields that only apply under a condition are skipped when visitsAllFields is false.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorlan::ecs {

struct PropertyDesc {
    // The JSON key in files and the field name for scripts.
    const char* key = nullptr;
    const char* label = nullptr;
    const char* tooltip = nullptr;
};

// For tools only; min == max means no range.
struct FloatHint {
    float min = 0;
    float max = 0;
    float speed = 0;
    const char* format = "%.3f";
    bool flag = false;
};

struct EnumOptions {
    const char* const* names = nullptr;
    std::uint64_t count = 0;
};

// Asset kinds used by the built-in components.
inline constexpr std::int32_t kAssetModel = 1;
inline constexpr std::int32_t kAssetImage = 2;
inline constexpr std::int32_t kAssetAnimatorController = 4;
inline constexpr std::int32_t kAssetMaterial = 6;
inline constexpr std::int32_t kAssetRenderTexture = 8;

struct AssetRef {
    Uuid uuid; // zero for none
    std::int32_t kind = 0;
    friend bool operator==(const AssetRef&, const AssetRef&) = default;
};

// Presentation kinds of visitVec3; readers and writers ignore them.
inline constexpr std::int32_t kVec3Plain = 0;
inline constexpr std::int32_t kVec3Scale = 2;
inline constexpr std::int32_t kVec3Rotation = 3;
inline constexpr std::int32_t kVec3Color = 4;
inline constexpr std::int32_t kVec3Grading = 5;

// Field operations return true when a reader found and stored the value, or when an editor
// changed it; a writer's result means nothing. The order of the virtual operations is fixed.
class PropertyVisitor {
public:
    virtual ~PropertyVisitor() = default;
    virtual bool visitsAllFields() { return true; }
    // True for visitors that write fields into scene, prefab or save files.
    virtual bool storesToFile() const { return false; }
    virtual bool beginGroup(const char* /*label*/, bool /*openByDefault*/) { return true; }
    virtual void endGroup() {}
    virtual bool visitVec2(const PropertyDesc& desc, core::Vec2& value, float speed) = 0;
    virtual bool visitVec3(const PropertyDesc& desc, core::Vec3& value, std::int32_t hint) = 0;
    virtual bool visitString(const PropertyDesc& desc, std::string& value) = 0;
    virtual bool visitBool(const PropertyDesc& desc, bool& value) = 0;
    // min == max (0, 0) means no range.
    virtual bool visitInt(const PropertyDesc& desc, std::int32_t& value, std::int32_t min,
                          std::int32_t max) = 0;
    virtual bool visitFloat(const PropertyDesc& desc, float& value, const FloatHint& hint) = 0;
    virtual bool visitEnum(const PropertyDesc& desc, std::int32_t& value, EnumOptions options) = 0;
    virtual bool visitAsset(const PropertyDesc& desc, AssetRef& value, std::int32_t kind) = 0;
    // By default through visitString: the Uuid's text, the empty text for none.
    virtual bool visitEntity(const PropertyDesc& desc, Uuid& value);
    virtual bool beginArray(const PropertyDesc& desc, std::uint64_t& count) = 0;
    virtual bool beginElement(std::uint64_t /*index*/) { return true; }
    virtual void endElement() {}
    // An element index to erase, or negative for none.
    virtual std::int32_t endArray() { return -1; }
    // By default through visitInt with no range.
    virtual bool visitLayerMask(const PropertyDesc& desc, std::uint32_t& mask);
};

// An enum field through a temporary, stored back only when the visitor reports true.
inline bool visitEnumField(PropertyVisitor& visitor, const PropertyDesc& desc, std::int32_t& field,
                           EnumOptions options) {
    std::int32_t value = field;
    if (!visitor.visitEnum(desc, value, options)) {
        return false;
    }
    field = value;
    return true;
}

template <std::size_t N> constexpr EnumOptions enumOptions(const char* const (&names)[N]) {
    return {names, N};
}

// The array protocol over a list; `visitElement(element)` visits one element's fields.
template <class E, class F>
void visitArray(PropertyVisitor& visitor, const PropertyDesc& desc, std::vector<E>& list,
                F&& visitElement) {
    std::uint64_t count = list.size();
    if (!visitor.beginArray(desc, count)) {
        return;
    }
    if (count != list.size()) {
        list.resize(static_cast<std::size_t>(count));
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (visitor.beginElement(i)) {
            visitElement(list[i]);
            visitor.endElement();
        }
    }
    std::int32_t erase = visitor.endArray();
    if (erase >= 0 && static_cast<std::size_t>(erase) < list.size()) {
        list.erase(list.begin() + erase);
    }
}

using UuidMap = std::unordered_map<Uuid, Uuid, UuidHash>;

// Rewrites entity references found in a map (old to new); touches nothing else.
class EntityRefRemapper final : public PropertyVisitor {
public:
    explicit EntityRefRemapper(const UuidMap& map) : map_(map) {}

    bool visitsAllFields() override { return true; }
    bool beginGroup(const char*, bool) override { return true; }
    bool visitVec2(const PropertyDesc&, core::Vec2&, float) override { return false; }
    bool visitVec3(const PropertyDesc&, core::Vec3&, std::int32_t) override { return false; }
    bool visitString(const PropertyDesc&, std::string&) override { return false; }
    bool visitBool(const PropertyDesc&, bool&) override { return false; }
    bool visitInt(const PropertyDesc&, std::int32_t&, std::int32_t, std::int32_t) override {
        return false;
    }
    bool visitFloat(const PropertyDesc&, float&, const FloatHint&) override { return false; }
    bool visitEnum(const PropertyDesc&, std::int32_t&, EnumOptions) override { return false; }
    bool visitAsset(const PropertyDesc&, AssetRef&, std::int32_t) override { return false; }
    bool visitEntity(const PropertyDesc& desc, Uuid& value) override;
    bool beginArray(const PropertyDesc&, std::uint64_t&) override { return true; }
    bool beginElement(std::uint64_t) override { return true; }
    std::int32_t endArray() override { return -1; }
    bool visitLayerMask(const PropertyDesc&, std::uint32_t&) override { return false; }

private:
    const UuidMap& map_;
};

} // namespace quorlan::ecs
