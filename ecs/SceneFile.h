// Scene documents ("QuorlanScene", version 2) and scene files (".qlscene"): the scene's Uuid,
// name and origin and every entity that belongs to the scene as entity records, printed with
// two-space indentation. Documents of version 1 or older are upgraded in memory when read.
#pragma once

#include "core/Json.h"
#include "core/Uuid.h"
#include "ecs/Entity.h"
#include "ecs/World.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorlan::ecs {

class World;

inline constexpr std::int64_t kSceneFormatVersion = 2;

// Returns true for a root to leave out of the document, with its subtree.
using SceneExclusion = std::function<bool(Entity root)>;

// Roots flagged persistent are never written.
std::string sceneToJson(World& world, const SceneExclusion& exclude = {});

// Written to "<target>.tmp", synced and renamed over the target; the old target stays intact
// until the rename. False with the reason in `error`.
bool saveSceneFile(World& world, const std::filesystem::path& target, std::string* error = nullptr,
                   const SceneExclusion& exclude = {});

// Replaces the scene (persistent roots stay, moved to the new origin). False, with the world
// untouched, when the text is not a scene document.
bool sceneFromJson(World& world, std::string_view text, std::string* error = nullptr);

// Reads, parses and checks the file, then empties the world completely (persistent roots too),
// bumps its generation and reads the scene. A missing file or a text that is not a scene leaves
// the world untouched.
bool loadSceneFile(World& world, const std::filesystem::path& path, std::string* error = nullptr);

// Brings a parsed document of an older `version` up to date in place; any thread.
void upgradeSceneDocument(core::json::Json& document, std::int64_t version);

namespace detail {

// Parses `text` and checks that it is a scene document, with the texts every scene reader
// reports; the document's "version" is returned through `version`.
std::optional<core::json::Json> parseSceneDocument(std::string_view text, std::int64_t& version,
                                                   std::string* error);
// "format", "version", "uuid", "name" and, when any part is not zero, "origin".
core::json::Json sceneHeaderJson(const Uuid& uuid, const std::string& name,
                                 const WorldOrigin& origin);
// "origin" when it is an array of exactly three finite numbers.
bool readSceneOrigin(const core::json::Json& document, double (&origin)[3]);

} // namespace detail

} // namespace quorlan::ecs
