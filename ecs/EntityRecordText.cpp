#include "ecs/EntityRecordText.h"

#include "core/TextFile.h"
#include "ecs/ComponentRegistry.h"
#include "ecs/EntityRecord.h"
#include "ecs/PropertyJson.h"
#include "ecs/SceneFile.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

namespace quorlan::ecs {

namespace {

using core::json::Json;

void setError(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
}

} // namespace

std::string entityToJsonText(World& world, Entity entity) {
    if (entity.world != &world || !entity.valid()) {
        return {};
    }
    return core::json::dump(writeEntity(world, entity, false));
}

bool applyEntityRecord(World& world, Entity entity, std::string_view record,
                       std::optional<std::string_view> base, Uuid* parent, std::string* error) {
    if (entity.world != &world || !entity.valid()) {
        setError(error, "la entidad no existe");
        return false;
    }
    std::optional<Json> parsed = core::json::parse(record);
    if (!parsed || !parsed->is_object()) {
        setError(error, "registro no valido");
        return false;
    }
    std::optional<Json> parsedBase;
    if (base && !base->empty()) {
        parsedBase = core::json::parse(*base);
        if (parsedBase && !parsedBase->is_object()) {
            parsedBase.reset();
        }
    }
    std::string name = detail::recordName(*parsed);
    if (name != entity.name()) {
        entity.setName(std::move(name));
    }
    detail::readRecordInfo(*parsed, world.registry().get<EntityInfo>(entity.id));
    const bool active = detail::recordActive(*parsed);
    if (active != entity.activeSelf()) {
        entity.setActive(active);
    }

    static const Json kNoComponents = Json::object();
    const Json* components = core::json::getObject(*parsed, "components");
    if (components == nullptr) {
        components = &kNoComponents;
    }
    const Json* baseComponents =
        parsedBase ? core::json::getObject(*parsedBase, "components") : nullptr;

    const ComponentRegistry& registry = ComponentRegistry::instance();
    for (const ComponentInfo& info : registry.components()) {
        // A record written before a type existed, or cut by hand, must not strip the transform.
        if (info.removable && !components->contains(info.name) && info.has(world, entity.id)) {
            info.remove(world, entity.id);
        }
    }
    for (const auto& [key, value] : components->items()) {
        const ComponentInfo* info = registry.find(key);
        if (info == nullptr) {
            detail::reportUnknownComponent(key, entity.name());
            continue;
        }
        if (info->has(world, entity.id)) {
            const Json* old = baseComponents ? core::json::find(*baseComponents, key) : nullptr;
            if (old != nullptr && *old == value) {
                continue;
            }
            if (key != "Transform") {
                info->remove(world, entity.id);
            }
        }
        if (!info->has(world, entity.id)) {
            info->add(world, entity.id);
        }
        detail::JsonReader reader(value);
        info->visit(world, entity.id, reader);
    }
    if (parent != nullptr) {
        *parent = Uuid::fromString(core::json::getString(*parsed, "parent"));
    }
    return true;
}

std::string assembleSceneText(const SceneHeader& header,
                              const std::vector<std::optional<std::string>>& records) {
    std::string head =
        core::json::dump(detail::sceneHeaderJson(header.uuid, header.name, header.origin));
    std::size_t length = head.size() + 16;
    for (const std::optional<std::string>& text : records) {
        length += text ? text->size() + 1 : 1;
    }
    std::string out;
    out.reserve(length);
    out.append(head, 0, head.size() - 1);
    out += ",\"entities\":[";
    bool first = true;
    for (const std::optional<std::string>& text : records) {
        if (!text || text->empty()) {
            continue;
        }
        if (!first) {
            out += ',';
        }
        out += *text;
        first = false;
    }
    out += "]}";
    return out;
}

Uuid readSceneUuid(const std::filesystem::path& path) {
    std::optional<std::string> text = core::readWholeFile(path);
    std::optional<Json> document = text ? core::json::parse(*text) : std::nullopt;
    if (!document || !document->is_object()) {
        return {};
    }
    return Uuid::fromString(core::json::getString(*document, "uuid"));
}

} // namespace quorlan::ecs
