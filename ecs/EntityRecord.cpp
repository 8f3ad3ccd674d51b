#include "ecs/EntityRecord.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/PropertyJson.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace quorlan::ecs {

namespace {

using core::json::Json;

// The records of `records` in order: array elements, or object values in key order.
template <class F> void forEachRecord(const Json& records, F&& visit) {
    if (records.is_array() || records.is_object()) {
        for (const Json& record : records) {
            visit(record);
        }
    }
}

void writeLine(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

namespace detail {

std::string recordName(const Json& record) {
    return core::json::getString(record, "name", "GameObject");
}

bool recordActive(const Json& record) {
    return core::json::getBool(record, "active", true);
}

void readRecordInfo(const Json& record, EntityInfo& info) {
    info.tag = core::json::getString(record, "tag");
    info.layer = core::json::getInt(record, "layer", 0);
    info.isStatic = core::json::getBool(record, "static", false);
    info.static_batched = core::json::getBool(record, "static_batched", false);
}

void reportUnknownComponent(std::string_view key, std::string_view entityName) {
    std::string line = "[Escena] Componente desconocido \"";
    line.append(key);
    line += "\" en ";
    line.append(entityName);
    line += ": se ignora";
    writeLine(line);
}

void readRecordComponents(World& world, Entity entity, const Json& record) {
    const Json* components = core::json::getObject(record, "components");
    if (components == nullptr) {
        return;
    }
    const ComponentRegistry& registry = ComponentRegistry::instance();
    for (const auto& [key, value] : components->items()) {
        const ComponentInfo* info = registry.find(key);
        if (info == nullptr) {
            reportUnknownComponent(key, entity.name());
            continue;
        }
        info->add(world, entity.id);
        JsonReader reader(value);
        info->visit(world, entity.id, reader);
    }
}

} // namespace detail

Json writeEntity(World& world, Entity entity, bool detach) {
    Json record = Json::object();
    record["uuid"] = entity.uuid().toString();
    record["name"] = entity.name();
    Entity parent = entity.parent();
    record["parent"] = detach || !parent.valid() ? Json(nullptr) : Json(parent.uuid().toString());
    if (const EntityInfo* info = world.registry().tryGet<EntityInfo>(entity.id)) {
        record["active"] = info->active;
        record["tag"] = info->tag;
        record["layer"] = info->layer;
        if (info->isStatic) {
            record["static"] = true;
        }
        if (info->static_batched) {
            record["static_batched"] = true;
        }
    }
    Json components = Json::object();
    for (const ComponentInfo& info : ComponentRegistry::instance().components()) {
        if (!info.has(world, entity.id)) {
            continue;
        }
        Json fields = Json::object();
        // Records end up in scene, prefab and save files: fields kept out of files stay out.
        detail::JsonWriter writer(fields, /*toFile=*/true);
        info.visit(world, entity.id, writer);
        components[info.name] = std::move(fields);
    }
    record["components"] = std::move(components);
    return record;
}

void writeEntityTree(World& world, Entity root, Json& records) {
    if (!root.valid()) {
        return;
    }
    std::vector<EntityId> stack{root.id};
    while (!stack.empty()) {
        Entity entity{stack.back(), &world};
        stack.pop_back();
        if (!entity.valid()) {
            continue;
        }
        const EntityInfo* info = world.registry().tryGet<EntityInfo>(entity.id);
        if (entity.id != root.id && info != nullptr && info->persistent) {
            continue;
        }
        records.push_back(writeEntity(world, entity, entity.id == root.id));
        const std::vector<EntityId>& children = entity.children();
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

Entity instantiateEntities(World& world, const Json& records, bool fresh, Entity defaultParent,
                           std::vector<Entity>* created, bool duplicateCheck) {
    Entity result;
    std::unordered_map<std::string, EntityId> byRecord;
    std::unordered_set<std::string> skipped;
    std::vector<Entity> local;
    const bool checkDuplicates = duplicateCheck && !fresh;
    forEachRecord(records, [&](const Json& record) {
        if (!record.is_object()) {
            return;
        }
        std::string text = core::json::getString(record, "uuid");
        const Json* parentText = core::json::find(record, "parent");
        const bool parentIsText = parentText != nullptr && parentText->is_string();
        if (checkDuplicates) {
            if (parentIsText && skipped.contains(parentText->get_ref<const std::string&>())) {
                skipped.insert(std::move(text));
                return;
            }
            Uuid stored = Uuid::fromString(text);
            Entity existing = stored ? world.findByUuid(stored) : Entity{};
            if (existing.valid()) {
                writeLine("[Escena] UUID repetido " + text + " (\"" +
                          core::json::getString(record, "name") +
                          "\"): ya esta en el mundo como \"" + existing.name() +
                          "\", no se recrea");
                skipped.insert(std::move(text));
                return;
            }
        }
        Entity parent = defaultParent;
        if (parentIsText) {
            const std::string& key = parentText->get_ref<const std::string&>();
            if (auto it = byRecord.find(key); it != byRecord.end()) {
                parent = Entity{it->second, &world};
            } else if (!fresh) {
                parent = world.findByUuid(Uuid::fromString(key));
            }
        }
        Uuid uuid = fresh ? Uuid{} : Uuid::fromString(text);
        Entity entity = world.createEntity(detail::recordName(record), parent, uuid);
        if (!entity.valid()) {
            return;
        }
        EntityInfo& info = world.registry().get<EntityInfo>(entity.id);
        info.active = detail::recordActive(record);
        detail::readRecordInfo(record, info);
        byRecord[text] = entity.id;
        local.push_back(entity);
        if (created != nullptr) {
            created->push_back(entity);
        }
        if (!result.valid()) {
            result = entity;
        }
        detail::readRecordComponents(world, entity, record);
    });
    if (fresh) {
        UuidMap remap;
        for (const auto& [text, id] : byRecord) {
            Uuid old = Uuid::fromString(text);
            Entity entity{id, &world};
            if (old && entity.valid()) {
                remap[old] = entity.uuid();
            }
        }
        if (!remap.empty()) {
            for (Entity entity : local) {
                remapEntityReferences(world, entity, remap);
            }
        }
    }
    return result;
}

Entity instantiateEntities(World& world, const Json& records, bool fresh, Entity defaultParent,
                           std::vector<Entity>* created) {
    return instantiateEntities(world, records, fresh, defaultParent, created, false);
}

std::string componentToJson(World& world, Entity entity, std::string_view name, bool toFile) {
    const ComponentInfo* info = ComponentRegistry::instance().find(name);
    if (info == nullptr || entity.world != &world || !entity.valid() ||
        !info->has(world, entity.id)) {
        return {};
    }
    Json fields = Json::object();
    detail::JsonWriter writer(fields, toFile);
    info->visit(world, entity.id, writer);
    return core::json::dump(fields);
}

bool setComponentFromJson(World& world, Entity entity, std::string_view name, std::string_view json,
                          std::string* error) {
    auto fail = [&](std::string message) {
        if (error != nullptr) {
            *error = std::move(message);
        }
        return false;
    };
    const ComponentInfo* info = ComponentRegistry::instance().find(name);
    if (info == nullptr) {
        return fail("componente desconocido: " + std::string(name));
    }
    if (entity.world != &world || !entity.valid()) {
        return fail("la entidad no existe");
    }
    std::optional<Json> fields = json.empty() ? Json::object() : core::json::parse(json);
    if (!fields || !fields->is_object()) {
        return fail("los valores deben ser un objeto JSON");
    }
    if (!info->has(world, entity.id)) {
        info->add(world, entity.id);
    }
    detail::JsonReader reader(*fields);
    info->visit(world, entity.id, reader);
    return true;
}

} // namespace quorlan::ecs
