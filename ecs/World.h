// The entities of one scene: the registry with every component storage, the ordered root list,
// the index from Uuid to entity, the scene's identity, the floating origin and the counters by
// which other systems notice changes. A world is used by one thread at a time and shares no
// mutable state with any other world.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"
#include "ecs/Components.h"
#include "ecs/Entity.h"
#include "ecs/PropertyVisitor.h"
#include "ecs/Registry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorlan::ecs {

// Absolute position of the world's local zero point.
struct WorldOrigin {
    double x = 0;
    double y = 0;
    double z = 0;
    friend bool operator==(const WorldOrigin&, const WorldOrigin&) = default;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Registry& registry() { return registry_; }
    const Registry& registry() const { return registry_; }
    // Root entities in hierarchy order.
    const std::vector<EntityId>& roots() const { return roots_; }
    const Uuid& sceneUuid() const { return sceneUuid_; }
    void setSceneUuid(const Uuid& uuid) { sceneUuid_ = uuid; }
    const std::string& sceneName() const { return sceneName_; }
    void setSceneName(std::string name) { sceneName_ = std::move(name); }
    // Grows with every structural change; compare for inequality only.
    std::uint64_t changeCounter() const { return changeCounter_; }
    void bumpChangeCounter() { ++changeCounter_; }
    // Bumped from outside whenever the world's content is replaced by another scene.
    std::uint64_t generation() const { return generation_; }
    void bumpGeneration() { ++generation_; }
    const WorldOrigin& origin() const { return origin_; }

    // An entity with the five built-in components, appended to the parent's children (a root
    // when the parent is not alive in this world). A zero or already used Uuid is replaced by a
    // fresh one. The null handle only when every entity index is in use.
    Entity createEntity(std::string name = {}, Entity parent = {}, Uuid uuid = {});
    // The entity and its whole subtree, each entity after its descendants.
    void destroyEntity(Entity entity);
    // Copies the subtree right after its source, with fresh Uuids; references inside the copied
    // subtree are remapped to the copies.
    Entity duplicate(Entity entity);
    void clear();
    // Removes every root that is not persistent, with its subtree, and moves the kept roots to
    // the new origin.
    void clearScene(const WorldOrigin& newOrigin);
    // Moves the roots so that absolute positions stay.
    void setOrigin(const WorldOrigin& newOrigin);
    void shiftOrigin(const core::Vec3& offset);
    // Takes the subtree out of the Uuid index without destroying it.
    void forgetUuids(Entity entity);

    Entity findByUuid(const Uuid& uuid);
    // Searches depth first, pre-order, roots in order.
    Entity findWithTag(std::string_view tag);
    std::vector<Entity> findAllWithTag(std::string_view tag);
    Entity findByName(std::string_view name);

    // Inserts before `index` when 0 <= index < length, else appends; parent kNullEntity (or one
    // not alive) means the roots.
    void attach(EntityId child, EntityId parent, std::int32_t index);
    void detach(EntityId child);
    // The list the entity is in: its parent's children, or the roots.
    std::vector<EntityId>& childList(EntityId entity);

    // Bumps the version of the entity and of its whole subtree, and flags dirty the part of the
    // subtree that was clean. Allocates nothing once the thread's walk stack has grown.
    void markTransformDirty(EntityId entity);
    // Refreshes the entity and its dirty ancestors, reading clean ones from their cache.
    const core::Mat4& worldMatrix(EntityId entity);

private:
    void destroySubtree(EntityId entity);
    EntityId cloneOne(EntityId source, EntityId parent, std::int32_t index, UuidMap& map,
                      std::vector<EntityId>& created);
    void unindex(EntityId entity);

    // Declared first so that it goes last: components are released after the indexes.
    Registry registry_;
    std::vector<EntityId> roots_;
    std::unordered_map<Uuid, EntityId, UuidHash> entityByUuid_;
    Uuid sceneUuid_;
    std::string sceneName_ = "Escena";
    std::uint64_t changeCounter_ = 0;
    std::uint64_t generation_ = 1;
    WorldOrigin origin_;
};

// Rewrites the entity references held in the entity's registered components through the map.
void remapEntityReferences(World& world, Entity entity, const UuidMap& map);

template <class T> bool Entity::has() const {
    return world != nullptr && world->registry().has<T>(id);
}

} // namespace quorlan::ecs
