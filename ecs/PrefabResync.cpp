#include "ecs/PrefabResync.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/EntityRecord.h"
#include "ecs/Prefab.h"
#include "ecs/PropertyJson.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <unordered_set>

namespace quorlan::ecs {

namespace {

using core::json::Json;

struct Resync {
    World& world;
    Entity root;
    std::unordered_set<std::string> overrides;
    PrefabLinkMap links;

    bool held(const std::string& key) const { return overrides.contains(key); }

    // Takes the element's fields and components into `entity`, except what overrides protect.
    void update(Entity entity, const std::string& uuid, const Json& element) {
        const bool isRoot = entity == root;
        if (!isRoot && !held(uuid + "|#name")) {
            entity.setName(core::json::getString(element, "name", entity.name()));
        }
        EntityInfo& info = world.registry().get<EntityInfo>(entity.id);
        if (!held(uuid + "|#active")) {
            bool active = core::json::getBool(element, "active", info.active);
            if (active != info.active) {
                entity.setActive(active);
            }
        }
        if (!held(uuid + "|#tag")) {
            info.tag = core::json::getString(element, "tag", info.tag);
        }
        if (!held(uuid + "|#layer")) {
            info.layer = core::json::getInt(element, "layer", info.layer);
        }
        if (!held(uuid + "|#static")) {
            // Records leave a false "static" out.
            info.isStatic = core::json::getBool(element, "static", false);
        }
        if (!isRoot) {
            const Json* parent = core::json::find(element, "parent");
            if (parent != nullptr && parent->is_string()) {
                auto it = links.find(parent->get_ref<const std::string&>());
                if (it != links.end() && it->second != entity.parent()) {
                    entity.setParent(it->second, /*keepWorld=*/false);
                }
            }
        }

        static const Json kNoComponents = Json::object();
        const Json* components = core::json::find(element, "components");
        if (components == nullptr || !components->is_object()) {
            components = &kNoComponents;
        }
        const ComponentRegistry& registry = ComponentRegistry::instance();
        for (const auto& [name, value] : components->items()) {
            if (detail::isPrefabComponent(name) || (isRoot && name == "Transform") ||
                held(uuid + "|-" + name)) {
                continue;
            }
            const ComponentInfo* component = registry.find(name);
            if (component == nullptr) {
                continue;
            }
            component->add(world, entity.id);
            Json fields = Json::object();
            if (value.is_object()) {
                for (const auto& [key, field] : value.items()) {
                    if (!held(uuid + "|" + name + "|" + key)) {
                        fields[key] = field;
                    }
                }
            }
            detail::JsonReader reader(fields);
            component->visit(world, entity.id, reader);
        }
        for (const ComponentInfo& component : registry.components()) {
            if (!component.removable || detail::isPrefabComponent(component.name)) {
                continue;
            }
            if (component.has(world, entity.id) && !components->contains(component.name) &&
                !held(uuid + "|+" + component.name)) {
                component.remove(world, entity.id);
            }
        }
    }
};

} // namespace

void resyncPrefabInstance(World& world, Entity root, std::string_view prefabText) {
    if (root.world != &world || !root.valid() || !root.has<PrefabInstance>()) {
        return;
    }
    const Json document = parsePrefabDocument(prefabText);
    if (!isReadablePrefab(document)) {
        return;
    }
    const PrefabInstance& instance = world.registry().get<PrefabInstance>(root.id);
    Resync resync{world, root, {instance.overrides.begin(), instance.overrides.end()},
                  collectPrefabLinks(world, root)};
    const PrefabLinkMap initial = resync.links;
    std::unordered_set<std::string> seen;

    for (const Json& element : prefabEntities(document)) {
        if (!element.is_object()) {
            continue;
        }
        std::string uuid = core::json::getString(element, "uuid");
        seen.insert(uuid);
        Entity entity;
        if (auto it = resync.links.find(uuid); it != resync.links.end()) {
            entity = it->second;
        } else {
            const Json* parentText = core::json::find(element, "parent");
            if (parentText == nullptr || !parentText->is_string() ||
                parentText->get_ref<const std::string&>().empty() || resync.held(uuid + "|-")) {
                continue;
            }
            auto parent = resync.links.find(parentText->get_ref<const std::string&>());
            if (parent == resync.links.end()) {
                continue;
            }
            entity = world.createEntity(detail::recordName(element), parent->second);
            if (!entity.valid()) {
                continue;
            }
            placePrefabLink(world, entity, uuid);
            resync.links[uuid] = entity;
        }
        if (entity.valid()) {
            resync.update(entity, uuid, element);
        }
    }

    for (const auto& [text, entity] : initial) {
        if (entity != root && !seen.contains(text) && entity.valid()) {
            world.destroyEntity(entity);
        }
    }
    UuidMap toInstance;
    for (const auto& [text, entity] : resync.links) {
        Uuid uuid = Uuid::fromString(text);
        if (uuid && entity.valid()) {
            toInstance[uuid] = entity.uuid();
        }
    }
    for (const auto& [text, entity] : resync.links) {
        if (entity.valid()) {
            remapEntityReferences(world, entity, toInstance);
        }
    }
    world.registry().get<PrefabInstance>(root.id).revision = prefabDocumentRevision(document);
}

void revertPrefabInstance(World& world, Entity root, std::string_view prefabText) {
    if (root.world != &world || !root.valid() || !root.has<PrefabInstance>()) {
        return;
    }
    world.registry().get<PrefabInstance>(root.id).overrides.clear();
    resyncPrefabInstance(world, root, prefabText);
}

void unlinkPrefabCopies(World& world, Entity root) {
    if (root.world != &world || !root.valid() || root.has<PrefabInstance>()) {
        return;
    }
    std::vector<EntityId> stack{root.id};
    while (!stack.empty()) {
        Entity entity{stack.back(), &world};
        stack.pop_back();
        if (entity.has<PrefabInstance>()) {
            continue;
        }
        removePrefabLink(world, entity);
        const std::vector<EntityId>& children = entity.children();
        stack.insert(stack.end(), children.begin(), children.end());
    }
}

std::int32_t PrefabSync::update(World& world, const Resolver& resolve) {
    const Storage<PrefabInstance>* storage = world.registry().find<PrefabInstance>();
    if (storage == nullptr) {
        return 0;
    }
    std::vector<EntityId> snapshot(storage->entities().rbegin(), storage->entities().rend());

    struct Prefab {
        std::string text;
        std::int32_t revision = 0;
        bool readable = false;
        bool reported = false;
    };
    std::unordered_map<std::string, Prefab> cache;
    std::int32_t count = 0;
    for (EntityId id : snapshot) {
        Entity root{id, &world};
        const PrefabInstance* instance =
            root.valid() ? world.registry().tryGet<PrefabInstance>(id) : nullptr;
        if (instance == nullptr || !instance->prefab.uuid) {
            continue;
        }
        const Uuid prefabUuid = instance->prefab.uuid;
        const std::string key = prefabUuid.toString();
        auto it = cache.find(key);
        if (it == cache.end()) {
            Prefab prefab;
            prefab.text = resolve ? resolve(prefabUuid) : std::string();
            if (!prefab.text.empty()) {
                const Json document = parsePrefabDocument(prefab.text);
                prefab.revision = prefabDocumentRevision(document);
                prefab.readable = isReadablePrefab(document);
            }
            it = cache.emplace(key, std::move(prefab)).first;
        }
        Prefab& prefab = it->second;
        if (prefab.text.empty() || instance->revision == prefab.revision) {
            continue;
        }
        if (!prefab.readable) {
            if (!prefab.reported) {
                prefab.reported = true;
                std::fprintf(stderr,
                             "[Escena] Prefab %s ilegible: sus instancias no se resincronizan\n",
                             key.c_str());
            }
            continue;
        }
        resyncPrefabInstance(world, root, prefab.text);
        ++count;
    }
    return count;
}

} // namespace quorlan::ecs
