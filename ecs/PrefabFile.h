// Writing prefab files from a world: making a new prefab out of a subtree, and writing an
// instance back into its prefab so that the instance's changes become the prefab's content.
// Editor operations; the file is the document the player's prefab readers take.
#pragma once

#include "ecs/Entity.h"

#include <filesystem>
#include <string>

namespace quorlan::ecs {

class World;

// Makes `root` and its subtree the first revision of a new prefab at `path` (replacing any file
// there, atomically) and the subtree an instance of it. False, with `error` set when given, on
// failure; the file at `path` is then as it was.
bool createPrefab(World& world, Entity root, const std::filesystem::path& path,
                  std::string* error = nullptr);

// Writes the instance rooted at `root` into the prefab file at `path` as its next revision and
// returns the text written; empty, with `error` set when given, on failure.
std::string writePrefabFile(World& world, Entity root, const std::filesystem::path& path,
                            std::string* error = nullptr);

} // namespace quorlan::ecs
