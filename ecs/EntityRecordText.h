// Scenes one entity record at a time, for tools that keep or edit a scene entity by entity: the
// compact record of one entity, an edited record applied over an existing entity (components
// whose JSON did not change are left alone), a scene document assembled from already printed
// records, and the Uuid of a scene file read without loading it.
#pragma once

#include "core/Uuid.h"
#include "ecs/Entity.h"
#include "ecs/SceneInstantiation.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::ecs {

class World;

// Empty for a dead entity.
std::string entityToJsonText(World& world, Entity entity);

// Applies the record's name, flags and components. A component missing from the record is
// removed, except those the engine never lets go (Transform and the other non-removable types);
// one whose JSON equals the base's is left alone; Transform is read over its current values, any
// other changed component starts again from its defaults. The record's parent Uuid goes to
// `parent` (zero for none). False, with the entity unchanged, for a dead entity or a record that
// is not a JSON object.
bool applyEntityRecord(World& world, Entity entity, std::string_view record,
                       std::optional<std::string_view> base = std::nullopt, Uuid* parent = nullptr,
                       std::string* error = nullptr);

// A compact scene document: the header's keys, then "entities" holding the given texts verbatim
// (absent and empty ones left out). Any thread; the texts are not checked.
std::string assembleSceneText(const SceneHeader& header,
                              const std::vector<std::optional<std::string>>& records);

// The "uuid" of a JSON file (the format is not checked); zero when unreadable. Any thread.
Uuid readSceneUuid(const std::filesystem::path& path);

} // namespace quorlan::ecs
