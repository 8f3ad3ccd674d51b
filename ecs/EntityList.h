// Entity list documents ("QuorlanEntities", compact JSON): one entity subtree detached from any
// scene. They carry dontDestroyOnLoad roots across scene changes, world partition cells,
// replays' spawned entities and saved subtrees.
#pragma once

#include "core/Json.h"
#include "core/Uuid.h"
#include "ecs/Entity.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quorlan::ecs {

class World;

// A parsed entity list or scene document. Filled by the thread that parses it, then shared and
// only read, so any number of threads may hold it.
class ParsedEntities {
public:
    explicit ParsedEntities(core::json::Json document);
    ~ParsedEntities();
    ParsedEntities(const ParsedEntities&) = delete;
    ParsedEntities& operator=(const ParsedEntities&) = delete;

    const core::json::Json& document() const { return *document_; }
    // Elements of "entities" when it is an array, else 0.
    std::uint64_t entityCount() const;

private:
    std::unique_ptr<const core::json::Json> document_;
};

// The root's subtree (persistent descendants left out); an empty list for a dead root.
std::string entitiesToJson(World& world, Entity root);

// Copies: fresh Uuids, references between the copies follow. The default parent receives the
// root. Returns the first entity created, or the null handle for a text that is not a list.
Entity copyEntitiesFromText(World& world, std::string_view text, Entity defaultParent);

// Re-creates the entities with their stored Uuids; a record whose Uuid is already in the world is
// skipped with its subtree ("[Escena] UUID repetido").
Entity entitiesFromText(World& world, std::string_view text, Entity defaultParent);

// Any thread. Empty when the text is not JSON, not an object or has no "entities" array.
std::shared_ptr<const ParsedEntities> parseEntityList(std::string_view text);

// The creation of entitiesFromText over a parsed document.
Entity instantiateParsedEntities(World& world, const ParsedEntities& parsed, Entity defaultParent);

// The Uuid of the list's first record; zero when there is none.
Uuid entityListRootUuid(const ParsedEntities& parsed);

} // namespace quorlan::ecs
