#include "ecs/EntityList.h"

#include "ecs/EntityRecord.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

namespace quorlan::ecs {

namespace {

using core::json::Json;

constexpr std::int64_t kEntityListVersion = 2;

const Json* entitiesOf(const Json& document) {
    return core::json::getArray(document, "entities");
}

Entity instantiateText(World& world, std::string_view text, Entity defaultParent, bool fresh) {
    std::optional<Json> document = core::json::parse(text);
    const Json* entities = document ? entitiesOf(*document) : nullptr;
    if (entities == nullptr) {
        return {};
    }
    return instantiateEntities(world, *entities, fresh, defaultParent, nullptr, !fresh);
}

} // namespace

ParsedEntities::ParsedEntities(Json document)
    : document_(std::make_unique<const Json>(std::move(document))) {}

ParsedEntities::~ParsedEntities() = default;

std::uint64_t ParsedEntities::entityCount() const {
    const Json* entities = entitiesOf(*document_);
    return entities ? entities->size() : 0;
}

std::string entitiesToJson(World& world, Entity root) {
    Json document = Json::object();
    document["format"] = "QuorlanEntities";
    document["version"] = kEntityListVersion;
    Json entities = Json::array();
    if (root.world == &world) {
        writeEntityTree(world, root, entities);
    }
    document["entities"] = std::move(entities);
    return core::json::dump(document);
}

Entity copyEntitiesFromText(World& world, std::string_view text, Entity defaultParent) {
    return instantiateText(world, text, defaultParent, true);
}

Entity entitiesFromText(World& world, std::string_view text, Entity defaultParent) {
    return instantiateText(world, text, defaultParent, false);
}

std::shared_ptr<const ParsedEntities> parseEntityList(std::string_view text) {
    std::optional<Json> document = core::json::parse(text);
    if (!document || entitiesOf(*document) == nullptr) {
        return nullptr;
    }
    return std::make_shared<const ParsedEntities>(std::move(*document));
}

Entity instantiateParsedEntities(World& world, const ParsedEntities& parsed, Entity defaultParent) {
    const Json* entities = entitiesOf(parsed.document());
    if (entities == nullptr) {
        return {};
    }
    return instantiateEntities(world, *entities, false, defaultParent, nullptr, true);
}

Uuid entityListRootUuid(const ParsedEntities& parsed) {
    const Json* entities = entitiesOf(parsed.document());
    if (entities == nullptr || entities->empty() || !(*entities)[0].is_object()) {
        return {};
    }
    return Uuid::fromString(core::json::getString((*entities)[0], "uuid"));
}

} // namespace quorlan::ecs
