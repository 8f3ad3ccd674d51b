#include "ecs/SaveDocument.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/EntityList.h"
#include "ecs/EntityRecord.h"
#include "ecs/SaveSystem.h"
#include "ecs/Saveable.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <unordered_set>

namespace quorlan::gameplay {

namespace {

using core::json::Json;

Json vec3Json(const core::Vec3& v) {
    return Json::array({double{v.x}, double{v.y}, double{v.z}});
}

Json quatJson(const core::Quat& q) {
    return Json::array({double{q.x}, double{q.y}, double{q.z}, double{q.w}});
}

Json transformJson(const ecs::Transform& t) {
    Json out = Json::object();
    out["p"] = vec3Json(t.position);
    out["r"] = quatJson(t.rotation);
    out["s"] = vec3Json(t.scale);
    return out;
}

// The names that `components` asks for, in order: "*" for every registered type the entity has,
// else the non-empty pieces between commas and semicolons.
std::vector<std::string> requestedComponents(ecs::World& world, ecs::Entity entity,
                                             std::string_view text) {
    std::vector<std::string> names;
    const std::string list = trimSpaces(text);
    if (list.empty()) {
        return names;
    }
    if (list == "*") {
        for (const ecs::ComponentInfo& info : ecs::ComponentRegistry::instance().components()) {
            if (!isExcludedFromSave(info.name) && info.has(world, entity.id)) {
                names.push_back(info.name);
            }
        }
        return names;
    }
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find_first_of(",;", start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string piece = trimSpaces(std::string_view(list).substr(start, end - start));
        if (!piece.empty()) {
            names.push_back(std::move(piece));
        }
        start = end + 1;
    }
    return names;
}

} // namespace

bool isExcludedFromSave(std::string_view name) {
    return name == "Transform" || name == "Script" || name == "CppScript" || name == "Saveable" ||
           name == "PrefabLink" || name == "PrefabInstance";
}

std::string formatSaveDate(std::int64_t unixSeconds) {
    const std::time_t time = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        return {};
    }
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text, n);
}

void writeSaveableEntity(SaveSystem& saves, Json& record, ecs::World& world, ecs::Entity entity,
                         const Saveable& saveable) {
    if (!record.is_object()) {
        record = Json::object();
    }
    if (saveable.save_active) {
        record["active"] = entity.activeSelf();
    }
    if (saveable.save_transform) {
        record["t"] = transformJson(entity.transform());
        if (saveable.save_children) {
            Json children = Json::array();
            const std::vector<ecs::EntityId>& own = entity.children();
            std::vector<ecs::EntityId> stack(own.rbegin(), own.rend());
            while (!stack.empty()) {
                ecs::Entity child{stack.back(), &world};
                stack.pop_back();
                if (!child.valid()) {
                    continue;
                }
                Json element = transformJson(child.transform());
                element["active"] = child.activeSelf();
                children.push_back(std::move(element));
                const std::vector<ecs::EntityId>& below = child.children();
                stack.insert(stack.end(), below.rbegin(), below.rend());
            }
            record["children"] = std::move(children);
        }
    }
    if (saveable.save_physics && saves.physics != nullptr && saves.physics->hasBody(entity)) {
        record["v"] = vec3Json(saves.physics->velocity(entity));
        record["w"] = vec3Json(saves.physics->angularVelocity(entity));
    }
    Json components = Json::object();
    for (const std::string& name : requestedComponents(world, entity, saveable.components)) {
        if (isExcludedFromSave(name)) {
            continue;
        }
        // Save files are files: fields kept out of files (a password's text) stay out.
        const std::string text = ecs::componentToJson(world, entity, name, /*toFile=*/true);
        if (text.empty()) {
            continue;
        }
        if (std::optional<Json> fields = core::json::parse(text)) {
            components[name] = std::move(*fields);
        }
    }
    if (!components.empty()) {
        record["c"] = std::move(components);
    }
    if (saveable.save_script && saves.scriptStateWriter) {
        Json state = saves.scriptStateWriter(entity);
        if (!state.is_null() && !(state.is_object() && state.empty())) {
            record["script"] = std::move(state);
        }
    }
}

Json buildSaveJson(SaveSystem& saves, ecs::World& world) {
    const std::int64_t now = saves.clock();
    Json document = Json::object();
    document["format"] = "QuorlanSave";
    document["version"] = 1;
    document["scene"] = saves.sceneName;
    document["scene_file"] = saves.sceneFile;
    document["unix_time"] = now;
    document["date"] = formatSaveDate(now);
    document["playtime"] = saves.playtime;
    document["values"] = saves.values.is_object() ? saves.values : Json::object();
    if (saves.extraWriter) {
        document["extra"] = saves.extraWriter();
    }

    Json entities = Json::array();
    Json spawned = Json::array();
    std::unordered_set<std::string> seen;
    std::unordered_set<ecs::EntityId> spawnedRoots;
    for (const SaveableEntry& entry : collectSaveables(world)) {
        seen.insert(entry.saveId);
        const Saveable* saveable = world.registry().tryGet<Saveable>(entry.entity.id);
        if (saveable == nullptr) {
            continue;
        }
        Json record = Json::object();
        writeSaveableEntity(saves, record, world, entry.entity, *saveable);
        record["id"] = entry.saveId;
        if (saves.sceneSaveIds.contains(entry.saveId)) {
            entities.push_back(std::move(record));
            continue;
        }
        // Created during play: the topmost such entity carries its whole subtree.
        bool inside = false;
        for (ecs::Entity up = entry.entity.parent(); up.valid(); up = up.parent()) {
            if (spawnedRoots.contains(up.id)) {
                inside = true;
                break;
            }
        }
        if (inside) {
            continue;
        }
        spawnedRoots.insert(entry.entity.id);
        const ecs::Entity parent = entry.entity.parent();
        record["parent"] = parent.valid() ? Json(saveIdOf(parent)) : Json(nullptr);
        record["entity"] = ecs::entitiesToJson(world, entry.entity);
        spawned.push_back(std::move(record));
    }
    Json destroyed = Json::array();
    for (const std::string& id : saves.sceneSaveIds) {
        if (!seen.contains(id)) {
            destroyed.push_back(id);
        }
    }
    document["entities"] = std::move(entities);
    document["spawned"] = std::move(spawned);
    document["destroyed"] = std::move(destroyed);
    return document;
}

} // namespace quorlan::gameplay
