// Prefabs: a reusable entity subtree kept in a ".qlprefab" document, and the two components that
// tie a world's entities to it. `PrefabInstance` sits on the root of an instance (which prefab,
// the revision last taken, the instance's own changes); `PrefabLink` sits on every entity made
// from a prefab entity, naming that entity's Uuid text. Entities without a link belong to the
// scene.
//
// A prefab document is an object with "entities" (entity records of ecs/EntityRecord.h, the root
// first, parents before children), "format" "QuorlanPrefab", "name", "revision", "uuid" and
// "version" 1. Readers use only "uuid", "revision" and the object elements of "entities".
// Every function taking prefab text parses it without throwing: bad text reads as an empty
// document.
#pragma once

#include "core/Json.h"
#include "core/Uuid.h"
#include "ecs/Entity.h"
#include "ecs/PropertyVisitor.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorlan::ecs {

class World;

inline constexpr std::int32_t kAssetPrefab = 7;

struct PrefabInstance {
    AssetRef prefab{Uuid{}, kAssetPrefab};
    std::int32_t revision = 0;
    // Sorted override keys (ecs/PrefabOverrides.h); seen only by visitors of all fields.
    std::vector<std::string> overrides;
};

struct PrefabLink {
    // The prefab entity's Uuid text; empty means no link.
    std::string source;
};

void describeComponent(PrefabInstance& instance, PropertyVisitor& visitor);
void describeComponent(PrefabLink& link, PropertyVisitor& visitor);

// Registers "PrefabInstance" and "PrefabLink" unless known; part of start-up registration.
void registerPrefabComponents();

// Prefab Uuid text -> the instance entity made from that prefab entity.
using PrefabLinkMap = std::unordered_map<std::string, Entity>;

// The whole file, byte for byte; empty when it cannot be read. Any thread.
std::string readFileText(const std::filesystem::path& path);

// Root and descendants, depth first, parents before children, children in order.
std::vector<Entity> collectSubtree(World& world, Entity root);
// The links of the instance at `root`, not descending into nested instance roots; a later entity
// with the same source wins.
PrefabLinkMap collectPrefabLinks(World& world, Entity root);
// Removes the instance's links and then its PrefabInstance.
void unpackPrefabInstance(World& world, Entity root);
// Dissolves every instance rooted strictly below `root`.
void unpackNestedPrefabInstances(World& world, Entity root);

// Puts a default component in place of any the entity has, bumping the change counter; the
// caller then sets its fields.
PrefabInstance& placePrefabInstance(World& world, Entity entity);
void placePrefabLink(World& world, Entity entity, std::string source);
// Removes the component when present, bumping the change counter.
void removePrefabLink(World& world, Entity entity);
void removePrefabInstance(World& world, Entity entity);

namespace detail {
// "PrefabInstance" or "PrefabLink": never part of a prefab's own content.
bool isPrefabComponent(std::string_view name);
// Carries a BoneSocket in mode 0 with a bone: the bone, not the prefab, places the entity.
bool followsBone(World& world, Entity entity);
} // namespace detail

// ---- Reading prefab text ----

// A parsed prefab document, immutable and shared.
class ParsedPrefab {
public:
    ParsedPrefab(core::json::Json document, std::int32_t revision);
    ~ParsedPrefab();
    ParsedPrefab(const ParsedPrefab&) = delete;
    ParsedPrefab& operator=(const ParsedPrefab&) = delete;

    const core::json::Json& document() const { return *document_; }
    std::int32_t revision() const { return revision_; }

private:
    std::unique_ptr<const core::json::Json> document_;
    std::int32_t revision_;
};

// The document as an object (an empty object for text that is not one).
core::json::Json parsePrefabDocument(std::string_view text);
// "revision" of a parsed document; 0 when absent or not a 32-bit integer.
std::int32_t prefabDocumentRevision(const core::json::Json& document);
// "entities" when the document is an object holding an array; a shared empty array otherwise.
const core::json::Json& prefabEntities(const core::json::Json& document);
// Whether the text is a prefab at all: an object with an "entities" array. Anything else is a
// damaged file, which must never be taken for a prefab that lost its entities.
bool isReadablePrefab(const core::json::Json& document);

// One instance under `parent` (null: top level) with new Uuids; null when the text holds no
// entity record.
Entity instantiatePrefab(World& world, std::string_view text, Entity parent);
Entity instantiatePrefabFile(World& world, const std::filesystem::path& path, Entity parent);
// The entity itself or its nearest ancestor carrying PrefabInstance; null otherwise.
Entity findPrefabRoot(Entity entity);
std::int32_t readPrefabRevision(std::string_view text);
Uuid readPrefabUuid(std::string_view text);
std::string readPrefabName(std::string_view text);
// Instance roots of the prefab, in reverse storage order.
std::vector<Entity> instancesOfPrefab(World& world, const Uuid& prefab);
// Null when the text is not a JSON object.
std::shared_ptr<const ParsedPrefab> parsePrefabText(std::string_view text);

} // namespace quorlan::ecs
