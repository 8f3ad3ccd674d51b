// The keep-across-scene-changes flag of an entity tree, and the synchronous scene change that
// honours it: the flag lives on the root of a tree and keeps the whole tree.
#pragma once

#include "ecs/Entity.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quorlan::ecs {

class World;

// Stores the flag on the root of the entity's tree; nothing for a dead entity.
void setDontDestroyOnLoad(Entity entity, bool keep);
// The flag of the root of the entity's tree; false for a dead entity.
bool isDontDestroyOnLoad(Entity entity);

// A scene change through loadSceneFile that keeps the dontDestroyOnLoad roots: they are written
// as entity lists first and re-created, flagged again, with their own Uuids once the new scene is
// in. When the file cannot be read as a scene the world, kept roots included, stays as it was.
// The re-created roots are appended to `kept` when given.
bool changeScene(World& world, const std::filesystem::path& path, std::string* error = nullptr,
                 std::vector<Entity>* kept = nullptr);

} // namespace quorlan::ecs
