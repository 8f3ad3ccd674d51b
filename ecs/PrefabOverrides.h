// An instance's own changes against its prefab, kept as sorted text keys in its PrefabInstance
// so that a resync leaves them alone. Every key starts with a prefab entity's Uuid text and "|":
//   "#name" (or active, tag, layer, static)  an entity field changed
//   "<Component>|<field key>"                a component field changed
//   "+<Component>" / "-<Component>"          a component added / removed in the instance
//   "-"                                      the prefab entity deleted in the instance
#pragma once

#include "core/Json.h"
#include "ecs/Entity.h"
#include "ecs/PropertyVisitor.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorlan::ecs {

class World;

// Uuid text -> Uuid text.
using UuidTextMap = std::unordered_map<std::string, std::string>;

// Recomputes the root's override list against the prefab document (its revision unused); the
// component is left untouched when the list is unchanged.
void recordPrefabOverrides(World& world, Entity root, const core::json::Json& prefab);
void recordPrefabOverridesFromText(World& world, Entity root, std::string_view prefabText);

// Rewrites the entity references inside the record's components that the map names, for the
// components the entity has; the entity itself is not touched.
void remapJsonEntityRefs(World& world, Entity entity, core::json::Json& record,
                         const UuidTextMap& map);

// Walks a component's description over its JSON form and rewrites mapped references in the JSON.
class JsonEntityRefRemapper final : public PropertyVisitor {
public:
    JsonEntityRefRemapper(core::json::Json& component, const UuidTextMap& map)
        : objects_{&component}, map_(map) {}

    bool visitsAllFields() override { return true; }
    bool beginGroup(const char*, bool) override { return true; }
    void endGroup() override {}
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
    bool beginArray(const PropertyDesc& desc, std::uint64_t& count) override;
    bool beginElement(std::uint64_t index) override;
    void endElement() override;
    std::int32_t endArray() override;
    bool visitLayerMask(const PropertyDesc&, std::uint32_t&) override { return false; }

private:
    // The field's member in the current object, or null.
    core::json::Json* member(const PropertyDesc& desc) const;

    std::vector<core::json::Json*> objects_;
    std::vector<core::json::Json*> arrays_;
    const UuidTextMap& map_;
};

} // namespace quorlan::ecs
