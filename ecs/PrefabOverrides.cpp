#include "ecs/PrefabOverrides.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/EntityRecord.h"
#include "ecs/Prefab.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace quorlan::ecs {

using core::json::Json;

namespace {

const Json& memberOrNull(const Json& object, const char* key) {
    static const Json kNull;
    const Json* value = core::json::find(object, key);
    return value != nullptr ? *value : kNull;
}

} // namespace

Json* JsonEntityRefRemapper::member(const PropertyDesc& desc) const {
    Json* top = objects_.back();
    if (!top->is_object() || desc.key == nullptr) {
        return nullptr;
    }
    auto it = top->find(desc.key);
    return it == top->end() ? nullptr : &*it;
}

bool JsonEntityRefRemapper::visitEntity(const PropertyDesc& desc, Uuid&) {
    Json* value = member(desc);
    if (value == nullptr || !value->is_string()) {
        return false;
    }
    auto it = map_.find(value->get_ref<const std::string&>());
    if (it != map_.end()) {
        *value = it->second;
    }
    return false;
}

bool JsonEntityRefRemapper::beginArray(const PropertyDesc& desc, std::uint64_t& count) {
    Json* value = member(desc);
    if (value == nullptr || !value->is_array() || value->size() != count) {
        return false;
    }
    arrays_.push_back(value);
    return true;
}

bool JsonEntityRefRemapper::beginElement(std::uint64_t index) {
    Json& array = *arrays_.back();
    if (index >= array.size()) {
        return false;
    }
    objects_.push_back(&array[static_cast<std::size_t>(index)]);
    return true;
}

void JsonEntityRefRemapper::endElement() {
    objects_.pop_back();
}

std::int32_t JsonEntityRefRemapper::endArray() {
    arrays_.pop_back();
    return -1;
}

void remapJsonEntityRefs(World& world, Entity entity, Json& record, const UuidTextMap& map) {
    if (map.empty() || !record.is_object()) {
        return;
    }
    auto components = record.find("components");
    if (components == record.end() || !components->is_object()) {
        return;
    }
    const ComponentRegistry& registry = ComponentRegistry::instance();
    for (auto& [name, value] : components->items()) {
        const ComponentInfo* info = registry.find(name);
        if (info == nullptr || !info->has(world, entity.id)) {
            continue;
        }
        JsonEntityRefRemapper remapper(value, map);
        info->visit(world, entity.id, remapper);
    }
}

void recordPrefabOverrides(World& world, Entity root, const Json& prefab) {
    if (root.world != &world || !root.valid() || !root.has<PrefabInstance>()) {
        return;
    }
    PrefabLinkMap links = collectPrefabLinks(world, root);
    std::set<std::string> keys;
    UuidTextMap toPrefab;
    for (const auto& [source, entity] : links) {
        if (entity.valid()) {
            toPrefab[entity.uuid().toString()] = source;
        }
    }
    static const Json kEmptyObject = Json::object();
    for (const Json& element : prefabEntities(prefab)) {
        if (!element.is_object()) {
            continue;
        }
        const std::string uuid = core::json::getString(element, "uuid");
        auto link = links.find(uuid);
        if (link == links.end()) {
            keys.insert(uuid + "|-");
            continue;
        }
        const Entity entity = link->second;
        const bool isRoot = entity == root;
        const bool boneDriven = detail::followsBone(world, entity);
        Json record = writeEntity(world, entity, /*detach=*/true);
        remapJsonEntityRefs(world, entity, record, toPrefab);

        for (const char* field : {"name", "active", "tag", "layer", "static"}) {
            if (isRoot && std::string_view(field) == "name") {
                continue;
            }
            if (memberOrNull(record, field) != memberOrNull(element, field)) {
                keys.insert(uuid + "|#" + field);
            }
        }

        const Json* mine = core::json::find(record, "components");
        const Json* theirs = core::json::find(element, "components");
        if (theirs == nullptr) {
            theirs = &kEmptyObject;
        }
        if (mine != nullptr && mine->is_object()) {
            for (const auto& [name, value] : mine->items()) {
                if (detail::isPrefabComponent(name) || (name == "Transform" && (isRoot || boneDriven))) {
                    continue;
                }
                const Json* prefabValue =
                    theirs->is_object() ? core::json::find(*theirs, name) : nullptr;
                if (prefabValue == nullptr) {
                    keys.insert(uuid + "|+" + name);
                    continue;
                }
                if (!value.is_object()) {
                    continue;
                }
                for (const auto& [field, fieldValue] : value.items()) {
                    const Json* other = prefabValue->is_object()
                                            ? core::json::find(*prefabValue, field)
                                            : nullptr;
                    if (other == nullptr || *other != fieldValue) {
                        keys.insert(uuid + "|" + name + "|" + field);
                    }
                }
            }
        }
        if (theirs->is_object()) {
            for (const auto& [name, value] : theirs->items()) {
                if (detail::isPrefabComponent(name)) {
                    continue;
                }
                if (mine == nullptr || !mine->is_object() || !mine->contains(name)) {
                    keys.insert(uuid + "|-" + name);
                }
            }
        }
    }
    PrefabInstance& instance = world.registry().get<PrefabInstance>(root.id);
    if (!std::equal(keys.begin(), keys.end(), instance.overrides.begin(),
                    instance.overrides.end())) {
        instance.overrides.assign(keys.begin(), keys.end());
    }
}

void recordPrefabOverridesFromText(World& world, Entity root, std::string_view prefabText) {
    recordPrefabOverrides(world, root, parsePrefabDocument(prefabText));
}

} // namespace quorlan::ecs
