// The save document ("QuorlanSave" v1): the running game as a difference from its scene. Every
// saveable entity of the scene gets a record of what its Saveable asks for; saveable entities
// created during play travel whole as entity lists; saveable scene entities that are gone are
// listed by save id. Building and applying run on the main thread.
#pragma once

#include "core/Json.h"
#include "ecs/Entity.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quorlan::ecs {
class World;
}

namespace quorlan::gameplay {

class SaveSystem;
struct Saveable;

// The document without "slot" and "label".
core::json::Json buildSaveJson(SaveSystem& saves, ecs::World& world);

// The members of one record that the switches ask for; the caller adds "id" (and "parent" and
// "entity" for spawned records).
void writeSaveableEntity(SaveSystem& saves, core::json::Json& record, ecs::World& world,
                         ecs::Entity entity, const Saveable& saveable);

// Local time, "%Y-%m-%d %H:%M".
std::string formatSaveDate(std::int64_t unixSeconds);

// The components a save never writes nor sets: identity, scripts and prefab links belong to the
// scene, not to the save.
bool isExcludedFromSave(std::string_view componentName);

// Restores one entity from its record, whatever its Saveable says now.
void applySaveableEntity(SaveSystem& saves, ecs::World& world, ecs::Entity entity,
                         const core::json::Json& record);

} // namespace quorlan::gameplay
