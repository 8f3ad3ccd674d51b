// Entity records: the one JSON form of an entity in every document that holds entities (scenes,
// entity lists, prefabs, saves). A record carries "uuid", "parent", "name", "active", "tag",
// "layer", "static", "static_batched" and "components" (one object per registered component, in
// the field form of ecs/PropertyJson.h). Subtrees are consecutive records in depth-first
// pre-order, so a record may name any earlier record as its parent.
#pragma once

#include "core/Json.h"
#include "ecs/Components.h"
#include "ecs/Entity.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorlan::ecs {

class World;

// The record of one entity. With `detach`, "parent" is null whatever the parent is.
core::json::Json writeEntity(World& world, Entity entity, bool detach);

// Appends the records of the root's subtree to `records` (an array): the root detached, then its
// descendants in pre-order; descendants flagged persistent are left out with their subtrees.
void writeEntityTree(World& world, Entity root, core::json::Json& records);

// Creates entities from an array of records (or the values of an object, in key order).
//  - fresh: every entity gets a new Uuid and references between the created entities follow;
//    a "parent" naming no earlier record means the default parent.
//  - without fresh: stored Uuids (the world replaces one already in use, references are not
//    rewritten); a "parent" naming no earlier record is looked up in the world, else a root.
//  - duplicateCheck (only without fresh): a record whose Uuid is already in the world is skipped
//    with one "[Escena] UUID repetido" line, and its whole subtree silently.
// A null "parent" means the default parent. Created entities are appended to `created` when
// given. Returns the first entity created, or the null handle.
Entity instantiateEntities(World& world, const core::json::Json& records, bool fresh,
                           Entity defaultParent, std::vector<Entity>* created, bool duplicateCheck);
// Never checks for duplicates (prefab instantiation).
Entity instantiateEntities(World& world, const core::json::Json& records, bool fresh,
                           Entity defaultParent, std::vector<Entity>* created);

// The component's fields as compact JSON; empty when the name is unknown, the entity is gone or
// does not have the component. `toFile`: the text goes into a file (fields kept out of files,
// such as a password's text, stay out).
std::string componentToJson(World& world, Entity entity, std::string_view name,
                            bool toFile = false);
// Adds the component when missing and reads the fields present in `json` (empty text: {}).
// False, with the reason in `error`, and the world unchanged, for an unknown name, a dead entity
// or a text that is not a JSON object.
bool setComponentFromJson(World& world, Entity entity, std::string_view name, std::string_view json,
                          std::string* error = nullptr);

namespace detail {

// The pieces of record reading that every reader shares, so that a record means the same in a
// scene, an entity list, a budgeted load and an edited record.

// "name", or "GameObject" when missing or not a string.
std::string recordName(const core::json::Json& record);
// "active", true when missing or not a boolean.
bool recordActive(const core::json::Json& record);
// Tag, layer and the two static flags; active is the caller's.
void readRecordInfo(const core::json::Json& record, EntityInfo& info);
// Adds and reads every component of the record's "components" object (when it is one), in key
// order; unknown names are reported and skipped.
void readRecordComponents(World& world, Entity entity, const core::json::Json& record);
void reportUnknownComponent(std::string_view key, std::string_view entityName);

} // namespace detail

} // namespace quorlan::ecs
