#include "ecs/SceneFile.h"

#include "core/TextFile.h"
#include "ecs/EntityRecord.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace quorlan::ecs {

namespace {

using core::json::Json;

void setError(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
}

// Replaces the world's scene with the checked document's: a scene clear to the new origin, then
// identity and entities.
void applySceneDocument(World& world, const Json& document);

void readCheckedScene(World& world, Json& document, std::int64_t version) {
    if (version > kSceneFormatVersion) {
        std::fprintf(stderr,
                     "[Escena] Formato %lld mas nuevo que el del motor (%lld): se lee lo que se "
                     "entienda\n",
                     static_cast<long long>(version), static_cast<long long>(kSceneFormatVersion));
    }
    upgradeSceneDocument(document, version);
    applySceneDocument(world, document);
}

void applySceneDocument(World& world, const Json& document) {
    double origin[3] = {0, 0, 0};
    detail::readSceneOrigin(document, origin);
    world.clearScene({origin[0], origin[1], origin[2]});
    Uuid uuid = Uuid::fromString(core::json::getString(document, "uuid"));
    world.setSceneUuid(uuid ? uuid : Uuid::generate());
    world.setSceneName(core::json::getString(document, "name", "Escena"));
    if (const Json* entities = core::json::getArray(document, "entities")) {
        instantiateEntities(world, *entities, false, Entity{}, nullptr, false);
    }
}

} // namespace

namespace detail {

std::optional<Json> parseSceneDocument(std::string_view text, std::int64_t& version,
                                       std::string* error) {
    std::optional<Json> document = core::json::parse(text);
    if (!document || !document->is_object()) {
        setError(error, "JSON no valido");
        return std::nullopt;
    }
    if (core::json::getString(*document, "format") != "QuorlanScene") {
        setError(error, "no es una escena de Quorlan");
        return std::nullopt;
    }
    version = core::json::getInt64(*document, "version", 0);
    return document;
}

Json sceneHeaderJson(const Uuid& uuid, const std::string& name, const WorldOrigin& origin) {
    Json document = Json::object();
    document["format"] = "QuorlanScene";
    document["version"] = kSceneFormatVersion;
    document["uuid"] = uuid.toString();
    document["name"] = name;
    // A NaN differs from zero too, so it is written (as null) rather than silently dropped.
    if (!(origin.x == 0) || !(origin.y == 0) || !(origin.z == 0)) {
        document["origin"] = Json::array({origin.x, origin.y, origin.z});
    }
    return document;
}

bool readSceneOrigin(const Json& document, double (&origin)[3]) {
    const Json* value = core::json::getArray(document, "origin");
    if (value == nullptr || value->size() != 3) {
        return false;
    }
    double read[3];
    for (std::size_t i = 0; i < 3; ++i) {
        std::optional<double> d = core::json::toDouble((*value)[i]);
        if (!d) {
            return false;
        }
        read[i] = *d;
    }
    std::memcpy(origin, read, sizeof(read));
    return true;
}

} // namespace detail

std::string sceneToJson(World& world, const SceneExclusion& exclude) {
    Json document = detail::sceneHeaderJson(world.sceneUuid(), world.sceneName(), world.origin());
    Json entities = Json::array();
    entities.get_ref<Json::array_t&>().reserve(world.registry().alive());
    for (EntityId id : world.roots()) {
        Entity root{id, &world};
        const EntityInfo* info = world.registry().tryGet<EntityInfo>(id);
        if ((info != nullptr && info->persistent) || (exclude && exclude(root))) {
            continue;
        }
        writeEntityTree(world, root, entities);
    }
    document["entities"] = std::move(entities);
    return core::json::dump(document, 2);
}

bool saveSceneFile(World& world, const std::filesystem::path& target, std::string* error,
                   const SceneExclusion& exclude) {
    return core::writeJsonFileAtomic(target, sceneToJson(world, exclude), error);
}

bool sceneFromJson(World& world, std::string_view text, std::string* error) {
    std::int64_t version = 0;
    std::optional<Json> document = detail::parseSceneDocument(text, version, error);
    if (!document) {
        return false;
    }
    readCheckedScene(world, *document, version);
    return true;
}

bool loadSceneFile(World& world, const std::filesystem::path& path, std::string* error) {
    std::optional<std::string> text = core::readWholeFile(path);
    if (!text) {
        setError(error, "no se pudo abrir " + path.string());
        return false;
    }
    // Checked before anything is cleared: a file that is not a scene must not cost the world.
    std::int64_t version = 0;
    std::optional<Json> document = detail::parseSceneDocument(*text, version, error);
    if (!document) {
        return false;
    }
    text.reset();
    world.clear();
    world.bumpGeneration();
    readCheckedScene(world, *document, version);
    return true;
}

void upgradeSceneDocument(Json& document, std::int64_t version) {
    if (version > 1) {
        return;
    }
    Json* entities =
        document.is_object() && document.contains("entities") ? &document["entities"] : nullptr;
    if (entities == nullptr || !entities->is_array()) {
        return;
    }
    // Older engines stored the volumetric density five times too high.
    for (Json& record : *entities) {
        if (!record.is_object()) {
            continue;
        }
        auto components = record.find("components");
        if (components == record.end() || !components->is_object()) {
            continue;
        }
        auto post = components->find("PostProcessing");
        if (post == components->end() || !post->is_object()) {
            continue;
        }
        auto density = post->find("volumetric_density");
        if (density != post->end() && density->is_number() &&
            std::fabs(density->get<double>() - 0.02) < 0.000001) {
            *density = 0.004;
        }
    }
}

} // namespace quorlan::ecs
