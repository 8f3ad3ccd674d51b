// Prefabs compiled for repeated instantiation. Building runs every component's field description
// once against the JSON reader and records each value it accepts on the component tape; an
// instantiation then replays the tape into new components without touching JSON, and references
// between the prefab's own entities are already entity indexes. A component whose description
// asks for something other than what was recorded is read from its JSON instead, and its entity
// has its references remapped once every entity exists.
//
// Tape record: tag (1 byte), FNV-1a 32 of the field key (4), found (1), then, when found, the
// value: float 4, int 4, bool 1, string 4 + n, vec3 12, vec2 8, enum 4, asset Uuid 16, entity
// flag 1 + (index 4 | Uuid 16), array count 4. Little-endian; a Uuid is its high then low half.
#pragma once

#include "core/Json.h"
#include "core/Uuid.h"
#include "ecs/Entity.h"
#include "ecs/PropertyVisitor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorlan::ecs {

class World;

// A parsed prefab document with its object records; immutable and shared.
class PrefabDocument {
public:
    // Null unless the text is an object with an "entities" array holding an object.
    static std::shared_ptr<const PrefabDocument> parse(std::string_view text);

    PrefabDocument();
    ~PrefabDocument();
    PrefabDocument(const PrefabDocument&) = delete;
    PrefabDocument& operator=(const PrefabDocument&) = delete;

    std::size_t entityCount() const { return records_.size(); }
    const std::vector<const core::json::Json*>& records() const { return records_; }
    const Uuid& prefabUuid() const { return prefabUuid_; }
    std::int32_t revision() const { return revision_; }

private:
    std::unique_ptr<core::json::Json> document_;
    std::vector<const core::json::Json*> records_;
    Uuid prefabUuid_;
    std::int32_t revision_ = 0;
};

struct EntityTemplate {
    std::string name = "GameObject";
    std::string tag;
    // The record's "uuid" byte for byte: the source of every instance entity's PrefabLink.
    std::string uuidText;
    std::int32_t parent = -1;
    std::int32_t layer = 0;
    bool active = true;
    bool isStatic = false;
    bool static_batched = false;
    std::int32_t firstComponent = 0;
    std::int32_t componentCount = 0;
};

struct ComponentRecord {
    std::uint64_t registryIndex = 0;
    std::uint32_t tapeOffset = 0;
    std::uint32_t tapeLength = 0;
    // Inside the template's document; read only when the replay fails.
    const core::json::Json* json = nullptr;
};

class PrefabTemplate {
public:
    // Null for a null document. Reads the component registry only and works in a private world,
    // so it may run on any thread once registration is over.
    static std::shared_ptr<const PrefabTemplate> build(std::shared_ptr<const PrefabDocument> document);
    static std::shared_ptr<const PrefabTemplate> parse(std::string_view text);

    // One instance at once; records without a parent in the template go under `parent`. With
    // `activate` false the root's own active flag is cleared.
    static Entity instantiate(World& world, const PrefabTemplate& prefab, Entity parent,
                              bool activate);
    // One entity of the template with its components and its PrefabLink. An entity whose
    // components fell back to JSON is appended to `remapList`.
    static Entity instantiateEntity(World& world, const PrefabTemplate& prefab, std::size_t index,
                                    Entity parent, const std::vector<Uuid>& newUuids,
                                    std::vector<Entity>& remapList);
    static std::vector<Uuid> makeUuids(std::size_t count);
    // Template Uuid -> new Uuid for every entity with a Uuid (a repeated one maps to the later).
    static UuidMap uuidRemap(const PrefabTemplate& prefab, const std::vector<Uuid>& newUuids);

    // Estimated memory held, the document left out.
    std::uint64_t byteSize() const;
    std::size_t entityCount() const { return entities_.size(); }
    std::uint64_t localReferenceCount() const { return localReferences_; }
    const std::vector<EntityTemplate>& entities() const { return entities_; }
    const std::vector<ComponentRecord>& components() const { return components_; }
    const std::vector<std::uint8_t>& tape() const { return tape_; }
    const Uuid& prefabUuid() const { return prefabUuid_; }
    std::int32_t revision() const { return revision_; }

private:
    std::shared_ptr<const PrefabDocument> document_;
    std::vector<EntityTemplate> entities_;
    std::vector<ComponentRecord> components_;
    std::vector<std::uint8_t> tape_;
    std::vector<Uuid> uuids_;
    std::uint64_t localReferences_ = 0;
    Uuid prefabUuid_;
    std::int32_t revision_ = 0;
};

namespace detail {

// Replays one component's tape stretch into the entity's component through its visit hook.
// False when the tape did not match the description or stopped short; fields replayed before
// that keep their replayed values. `newUuids` resolves local entity references.
bool replayComponentTape(World& world, EntityId entity, std::uint64_t registryIndex,
                         const std::uint8_t* tape, std::size_t length,
                         const std::vector<Uuid>& newUuids);

} // namespace detail

} // namespace quorlan::ecs
