#include "ecs/PrefabFile.h"

#include "core/TextFile.h"
#include "ecs/EntityRecord.h"
#include "ecs/Prefab.h"
#include "ecs/PrefabOverrides.h"
#include "ecs/SceneFile.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <system_error>

namespace quorlan::ecs {

namespace {

using core::json::Json;

void setError(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
}

const std::string& linkSource(World& world, Entity entity) {
    static const std::string kNone;
    const PrefabLink* link = world.registry().tryGet<PrefabLink>(entity.id);
    return link != nullptr ? link->source : kNone;
}

// The root's Transform in the old file: that of its first record without a parent text.
const Json* oldRootTransform(const Json& old) {
    for (const Json& element : prefabEntities(old)) {
        const Json* parent = core::json::find(element, "parent");
        if (parent == nullptr || !parent->is_string()) {
            const Json* components = core::json::find(element, "components");
            return components != nullptr ? core::json::find(*components, "Transform") : nullptr;
        }
    }
    return nullptr;
}

// Transforms of old records holding a bone socket, by record Uuid text.
std::unordered_map<std::string, const Json*> oldSocketTransforms(const Json& old) {
    std::unordered_map<std::string, const Json*> transforms;
    for (const Json& element : prefabEntities(old)) {
        const Json* components = core::json::getObject(element, "components");
        if (components == nullptr || !components->is_object()) {
            continue;
        }
        const Json* transform = core::json::find(*components, "Transform");
        if (transform != nullptr && components->contains("BoneSocket")) {
            transforms[core::json::getString(element, "uuid")] = transform;
        }
    }
    return transforms;
}

// `root` is a valid instance root; `old` is the document being replaced, an empty object for a
// new prefab.
std::string writePrefab(World& world, Entity root, const std::filesystem::path& path,
                        const Json& old, std::string* error) {
    unpackNestedPrefabInstances(world, root);
    const std::vector<Entity> subtree = collectSubtree(world, root);
    for (Entity entity : subtree) {
        if (linkSource(world, entity).empty()) {
            placePrefabLink(world, entity, Uuid::generate().toString());
        }
    }
    const Json* rootTransform = oldRootTransform(old);
    const auto socketTransforms = oldSocketTransforms(old);
    UuidTextMap toPrefab;
    for (Entity entity : subtree) {
        toPrefab[entity.uuid().toString()] = linkSource(world, entity);
    }

    Json records = Json::array();
    for (Entity entity : subtree) {
        const bool isRoot = entity == root;
        Json record = writeEntity(world, entity, isRoot);
        remapJsonEntityRefs(world, entity, record, toPrefab);
        record["uuid"] = linkSource(world, entity);
        record["parent"] = isRoot ? Json(nullptr) : Json(linkSource(world, entity.parent()));
        Json& components = record["components"];
        components.erase("PrefabInstance");
        components.erase("PrefabLink");
        auto transform = components.find("Transform");
        if (transform != components.end()) {
            if (isRoot) {
                // Where an instance stands is the scene's business, not the prefab's.
                if (rootTransform != nullptr && rootTransform->is_object()) {
                    *transform = *rootTransform;
                } else {
                    (*transform)["position"] = Json::array({0.0, 0.0, 0.0});
                }
            } else if (detail::followsBone(world, entity)) {
                auto kept = socketTransforms.find(record["uuid"].get<std::string>());
                if (kept != socketTransforms.end()) {
                    *transform = *kept->second;
                }
            }
        }
        records.push_back(std::move(record));
    }

    // Looked up again: dissolving nested instances may have moved the root's component.
    Uuid prefabUuid = Uuid::fromString(core::json::getString(old, "uuid"));
    if (!prefabUuid) {
        prefabUuid = world.registry().get<PrefabInstance>(root.id).prefab.uuid;
    }
    if (!prefabUuid) {
        prefabUuid = Uuid::generate();
    }
    const std::int32_t previous = prefabDocumentRevision(old);
    const std::int32_t revision =
        previous == std::numeric_limits<std::int32_t>::max() ? previous : previous + 1;

    Json document = Json::object();
    for (const auto& [key, value] : old.items()) {
        if (key != "uuid" && key != "name" && key != "format" && key != "version" &&
            key != "revision" && key != "entities") {
            document[key] = value;
        }
    }
    document["format"] = "QuorlanPrefab";
    document["version"] = 1;
    document["uuid"] = prefabUuid.toString();
    document["name"] = root.name();
    document["revision"] = revision;
    document["entities"] = std::move(records);
    std::string text = core::json::dump(document, 2);

    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    if (!core::writeJsonFileAtomic(path, text, error)) {
        return {};
    }
    PrefabInstance& instance = world.registry().get<PrefabInstance>(root.id);
    instance.prefab = {prefabUuid, kAssetPrefab};
    instance.revision = revision;
    instance.overrides.clear();
    return text;
}

} // namespace

bool createPrefab(World& world, Entity root, const std::filesystem::path& path,
                  std::string* error) {
    if (root.world != &world || !root.valid()) {
        setError(error, "no hay entidad");
        return false;
    }
    if (root.has<PrefabInstance>()) {
        unpackPrefabInstance(world, root);
    }
    unpackNestedPrefabInstances(world, root);
    for (Entity entity : collectSubtree(world, root)) {
        removePrefabLink(world, entity);
    }
    placePrefabInstance(world, root).prefab = {Uuid::generate(), kAssetPrefab};
    // A new prefab owes nothing to a file already at the path. That file is not deleted first:
    // the atomic write replaces it, so a failed write leaves it whole.
    return !writePrefab(world, root, path, Json::object(), error).empty();
}

std::string writePrefabFile(World& world, Entity root, const std::filesystem::path& path,
                            std::string* error) {
    if (root.world != &world || !root.valid() || !root.has<PrefabInstance>()) {
        setError(error, "no es una instancia de prefab");
        return {};
    }
    return writePrefab(world, root, path, parsePrefabDocument(readFileText(path)), error);
}

} // namespace quorlan::ecs
