#include "ecs/Prefab.h"

#include "core/TextFile.h"
#include "ecs/ComponentRegistry.h"
#include "ecs/EntityRecord.h"
#include "ecs/RigComponents.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

namespace quorlan::ecs {

using core::json::Json;

void describeComponent(PrefabInstance& instance, PropertyVisitor& visitor) {
    visitor.visitAsset({"prefab", "Prefab", "El asset .qlprefab de esta instancia"}, instance.prefab,
                       kAssetPrefab);
    visitor.visitInt({"revision", "Revision", nullptr}, instance.revision, 0, 1 << 30);
    if (!visitor.visitsAllFields()) {
        return;
    }
    visitArray(visitor, {"overrides", "Cambios propios", nullptr}, instance.overrides,
               [&](std::string& key) { visitor.visitString({"key", "Clave", nullptr}, key); });
}

void describeComponent(PrefabLink& link, PropertyVisitor& visitor) {
    visitor.visitString({"source", "Entidad del prefab", nullptr}, link.source);
}

void registerPrefabComponents() {
    ComponentRegistry& registry = ComponentRegistry::instance();
    registry.registerComponent<PrefabInstance>("PrefabInstance", "Instancia de prefab", "Prefab",
                                               false, false);
    registry.registerComponent<PrefabLink>("PrefabLink", "Enlace de prefab", "Prefab", false,
                                           false);
}

std::string readFileText(const std::filesystem::path& path) {
    return core::readWholeFile(path).value_or(std::string());
}

std::vector<Entity> collectSubtree(World& world, Entity root) {
    std::vector<Entity> result;
    if (root.world != &world || !root.valid()) {
        return result;
    }
    std::vector<EntityId> stack{root.id};
    while (!stack.empty()) {
        Entity entity{stack.back(), &world};
        stack.pop_back();
        result.push_back(entity);
        const std::vector<EntityId>& children = entity.children();
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return result;
}

PrefabLinkMap collectPrefabLinks(World& world, Entity root) {
    PrefabLinkMap links;
    if (root.world != &world || !root.valid()) {
        return links;
    }
    Registry& registry = world.registry();
    std::vector<EntityId> stack{root.id};
    while (!stack.empty()) {
        EntityId id = stack.back();
        stack.pop_back();
        if (id != root.id && registry.has<PrefabInstance>(id)) {
            continue;
        }
        if (const PrefabLink* link = registry.tryGet<PrefabLink>(id);
            link != nullptr && !link->source.empty()) {
            links[link->source] = Entity{id, &world};
        }
        const std::vector<EntityId>& children = Entity{id, &world}.children();
        stack.insert(stack.end(), children.begin(), children.end());
    }
    return links;
}

PrefabInstance& placePrefabInstance(World& world, Entity entity) {
    PrefabInstance& instance = world.registry().emplaceOrReplace<PrefabInstance>(entity.id);
    world.bumpChangeCounter();
    return instance;
}

void placePrefabLink(World& world, Entity entity, std::string source) {
    world.registry().emplaceOrReplace<PrefabLink>(entity.id).source = std::move(source);
    world.bumpChangeCounter();
}

void removePrefabLink(World& world, Entity entity) {
    if (world.registry().remove<PrefabLink>(entity.id)) {
        world.bumpChangeCounter();
    }
}

void removePrefabInstance(World& world, Entity entity) {
    if (world.registry().remove<PrefabInstance>(entity.id)) {
        world.bumpChangeCounter();
    }
}

void unpackPrefabInstance(World& world, Entity root) {
    if (root.world != &world || !root.valid() || !root.has<PrefabInstance>()) {
        return;
    }
    for (const auto& [source, entity] : collectPrefabLinks(world, root)) {
        removePrefabLink(world, entity);
    }
    removePrefabInstance(world, root);
}

void unpackNestedPrefabInstances(World& world, Entity root) {
    std::vector<Entity> subtree = collectSubtree(world, root);
    for (Entity entity : subtree) {
        if (entity != root && entity.valid() && entity.has<PrefabInstance>()) {
            unpackPrefabInstance(world, entity);
        }
    }
}

namespace detail {

bool isPrefabComponent(std::string_view name) {
    return name == "PrefabLink" || name == "PrefabInstance";
}

bool followsBone(World& world, Entity entity) {
    const BoneSocket* socket = world.registry().tryGet<BoneSocket>(entity.id);
    return socket != nullptr && !socket->bone.empty() && socket->mode == 0;
}

} // namespace detail

// ---- Reading prefab text ----

ParsedPrefab::ParsedPrefab(Json document, std::int32_t revision)
    : document_(std::make_unique<const Json>(std::move(document))), revision_(revision) {}

ParsedPrefab::~ParsedPrefab() = default;

Json parsePrefabDocument(std::string_view text) {
    std::optional<Json> parsed = core::json::parse(text);
    if (!parsed || !parsed->is_object()) {
        return Json::object();
    }
    return std::move(*parsed);
}

std::int32_t prefabDocumentRevision(const Json& document) {
    return core::json::getInt(document, "revision", 0);
}

const Json& prefabEntities(const Json& document) {
    static const Json kEmpty = Json::array();
    const Json* entities = core::json::getArray(document, "entities");
    return entities != nullptr && entities->is_array() ? *entities : kEmpty;
}

bool isReadablePrefab(const Json& document) {
    const Json* entities = core::json::find(document, "entities");
    return entities != nullptr && entities->is_array();
}

Entity instantiatePrefab(World& world, std::string_view text, Entity parent) {
    Json document = parsePrefabDocument(text);
    const Json& entities = prefabEntities(document);
    std::vector<const Json*> records;
    for (const Json& element : entities) {
        if (element.is_object()) {
            records.push_back(&element);
        }
    }
    if (records.empty()) {
        return {};
    }
    std::vector<Entity> created;
    Entity root = instantiateEntities(world, entities, /*fresh=*/true, parent, &created);
    for (std::size_t i = 0; i < created.size() && i < records.size(); ++i) {
        placePrefabLink(world, created[i], core::json::getString(*records[i], "uuid"));
    }
    if (root.valid()) {
        PrefabInstance& instance = placePrefabInstance(world, root);
        instance.prefab = {Uuid::fromString(core::json::getString(document, "uuid")),
                           kAssetPrefab};
        instance.revision = prefabDocumentRevision(document);
    }
    return root;
}

Entity instantiatePrefabFile(World& world, const std::filesystem::path& path, Entity parent) {
    std::string text = readFileText(path);
    if (text.empty()) {
        return {};
    }
    return instantiatePrefab(world, text, parent);
}

Entity findPrefabRoot(Entity entity) {
    while (entity.valid()) {
        if (entity.has<PrefabInstance>()) {
            return entity;
        }
        entity = entity.parent();
    }
    return {};
}

std::int32_t readPrefabRevision(std::string_view text) {
    return prefabDocumentRevision(parsePrefabDocument(text));
}

Uuid readPrefabUuid(std::string_view text) {
    return Uuid::fromString(core::json::getString(parsePrefabDocument(text), "uuid"));
}

std::string readPrefabName(std::string_view text) {
    return core::json::getString(parsePrefabDocument(text), "name");
}

std::vector<Entity> instancesOfPrefab(World& world, const Uuid& prefab) {
    std::vector<Entity> roots;
    const Storage<PrefabInstance>* storage = world.registry().find<PrefabInstance>();
    if (storage == nullptr) {
        return roots;
    }
    for (std::size_t i = storage->size(); i > 0; --i) {
        if (storage->at(i - 1).prefab.uuid == prefab) {
            roots.push_back(Entity{storage->entities()[i - 1], &world});
        }
    }
    return roots;
}

std::shared_ptr<const ParsedPrefab> parsePrefabText(std::string_view text) {
    std::optional<Json> parsed = core::json::parse(text);
    if (!parsed || !parsed->is_object()) {
        return nullptr;
    }
    std::int32_t revision = prefabDocumentRevision(*parsed);
    return std::make_shared<const ParsedPrefab>(std::move(*parsed), revision);
}

} // namespace quorlan::ecs
