// The player's one physics world. It turns the entities' rigid bodies and colliders into bodies of
// a simulated world, steps it at a fixed rate inside the frame, writes the results back into the
// entities' transforms (interpolated between the last two steps) and reports contacts and
// triggers as events. Everything here runs on the main thread; the simulation library stays
// behind the implementation object.
#pragma once

#include "core/Math.h"
#include "ecs/Entity.h"
#include "physics/CharacterTypes.h"
#include "physics/PhysicsEvent.h"
#include "physics/PhysicsQueries.h"
#include "physics/PhysicsSettings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace quorlan::ecs {
class World;
}

namespace quorlan::asset {
struct ModelData;
}

namespace quorlan::physics {

struct PhysicsStats {
    std::uint32_t numBodies = 0;
    std::uint32_t numActiveBodies = 0;
    std::uint32_t numCollisionContacts = 0;
    std::uint32_t numTriggerContacts = 0;
    std::uint64_t steps = 0;
    float lastUpdateMs = 0;
    // Mesh collider shapes cached for sharing between entities.
    std::uint32_t cachedMeshShapes = 0;
};

// One contact point of the last step, for debug drawing.
struct ContactPoint {
    core::Vec3 point;
    core::Vec3 normal;
    bool trigger = false;
};

// Writes the fitted fields for bounds in the entity's local space; false when nothing was sized.
bool fitCollidersToBounds(ecs::Entity entity, const core::Vec3& min, const core::Vec3& max,
                          std::string_view name);

// The water a body is over, sampled at one point: whether the point is over the water's area, the
// world height of the surface there (waves included), its normal and the water's velocity.
struct WaterSample {
    bool inside = false;
    float height = 0;
    core::Vec3 normal{0, 1, 0};
    core::Vec3 flow;
};

// One water body that makes dynamic bodies float. `density` 1 is water (the buoyancy factor is
// 1.4 times it); `drag` slows what floats.
struct BuoyantWater {
    float density = 1;
    float drag = 0;
    std::function<WaterSample(const core::Vec3& point)> sample;
};

// An immutable copy of a terrain's heights: `resolution` vertices per side, row by row with rows
// along Z, each value times the terrain's height in metres. Safe to read on any thread.
struct TerrainSnapshot {
    std::uint32_t resolution = 0;
    std::vector<float> heights;
    // Resizes `out` to m x m values, m = max(n, 2), sampled bilinearly at (i / (m - 1),
    // j / (m - 1)) of the grid and times `scale`; zeros without heights or below 2 per side.
    void resample(float scale, std::uint32_t n, std::vector<float>& out) const;
};

// A terrain that collides: its corner sits at the entity and it covers `size` metres towards +X
// and +Z; `version` changes whenever the heights do. Height fields are never rotated or scaled.
struct TerrainCollider {
    ecs::EntityId entity;
    float size = 0;
    float height = 0;
    float friction = 0.6f;
    std::uint64_t version = 0;
    std::shared_ptr<const TerrainSnapshot> snapshot;
};

class PhysicsSystem {
public:
    using EventListener = std::function<void(const PhysicsEvent&)>;

    // Registers the physics components (harmless when they already are).
    PhysicsSystem();
    ~PhysicsSystem();
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    // Gravity and the sleep threshold apply at once to a running world; the step settings at the
    // next update; capacity and threads at the next start.
    void setSettings(const PhysicsSettings& settings);
    const PhysicsSettings& settings() const;

    // Creates the simulated world for `world` (a running one is cleared first). Entity bodies
    // appear with the next update; keyed static meshes are rebuilt now.
    void start(ecs::World& world);
    // Tears the simulated world down; no exit events are sent. Nothing when not running.
    void clear();
    bool isRunning() const;
    // Floating origin: every position the layer holds moves by -offset.
    void shiftOrigin(const core::Vec3& offset);
    // The next synchronisation builds every mesh shape on the main thread and finishes every
    // background cook still pending.
    void waitForPendingBuilds();

    // Where mesh colliders find their model: the model part an entity's renderer shows, or null
    // while it is not loaded (the body is then built without the mesh and rebuilt later).
    using ModelProvider = std::function<std::shared_ptr<const asset::ModelData>(ecs::Entity)>;
    void setModelProvider(ModelProvider provider);
    // The buoyant waters of the scene, asked before every fixed step, in the order they apply.
    using WaterProvider = std::function<std::vector<BuoyantWater>(ecs::World&)>;
    void setWaterProvider(WaterProvider provider);
    // The terrains whose collision is on, asked at every body synchronisation.
    using TerrainProvider = std::function<std::vector<TerrainCollider>(ecs::World&)>;
    void setTerrainProvider(TerrainProvider provider);
    // Background mesh cooks not yet taken in.
    std::size_t pendingMeshBuilds() const;
    // Sizes the entity's box, sphere and capsule colliders (or only the one named) to its mesh,
    // or to its active descendants' meshes; true when one was sized.
    bool fitColliderToMesh(ecs::Entity entity, std::string_view name);

    // Once per frame: synchronises bodies, runs the fixed steps that fit and writes the poses
    // back. Returns the number of steps taken; 0 when not running or not simulating.
    int update(ecs::World& world, float dt, bool simulating);
    // Synchronises, takes exactly one step and writes back without interpolation.
    void stepOnce(ecs::World& world);
    double simulatedTime() const;
    // The frame time never simulated since the last call.
    float takeDroppedTime();

    // Listeners are called on the main thread at the end of the step in which the event
    // happened. Ids start at 1. With an entity, the listener hears only events of that entity,
    // told from its side.
    int addEventListener(EventListener listener);
    int addEventListener(ecs::Entity entity, EventListener listener);
    void removeEventListener(int id);
    // Dispatches a copy stamped with the current step.
    void emitEvent(const PhysicsEvent& event);
    // This frame's events in dispatch order.
    const std::vector<PhysicsEvent>& events() const;
    const std::vector<ContactPoint>& stepContactPoints() const;

    // The two entities stop (or start again) colliding from the next step on.
    void ignoreCollision(ecs::Entity a, ecs::Entity b, bool ignore);
    bool isIgnoredPair(ecs::EntityId a, ecs::EntityId b) const;

    // Static triangle meshes owned by the caller's key, kept across clear and rebuilt by start.
    // Vertices are relative to `origin`, three per triangle; fewer than three removes the key.
    void setStaticMesh(std::uint64_t key, const core::Vec3& origin,
                       std::vector<core::Vec3>&& vertices, std::int32_t layer);
    void removeStaticMesh(std::uint64_t key);
    void clearStaticMeshes();
    std::size_t staticMeshCount() const;

    // The next synchronisation rebuilds this entity's bodies.
    void addDirtyEntity(ecs::EntityId entity);
    void requestFullResync();

    // ---- Body control (main thread). Force modes: 0 force (N, over the next fixed step),
    // 1 acceleration (m/s², times the mass), 2 impulse (N·s, at once), 3 velocity change (m/s,
    // times the mass); any other mode does nothing.
    core::Vec3 velocity(ecs::Entity entity) const;
    void setVelocity(ecs::Entity entity, const core::Vec3& velocity);
    void setCharacterVelocity(ecs::Entity entity, const core::Vec3& velocity);
    core::Vec3 angularVelocity(ecs::Entity entity) const;
    void setAngularVelocity(ecs::Entity entity, const core::Vec3& velocity);
    void addForce(ecs::Entity entity, const core::Vec3& force, std::int32_t mode);
    void addImpulse(ecs::Entity entity, const core::Vec3& impulse);
    // The mass never scales it: modes 2 and 3 are impulses at the point, the rest forces.
    void addForceAtPosition(ecs::Entity entity, const core::Vec3& force, const core::Vec3& point,
                            std::int32_t mode);
    // Mode 1 is an angular acceleration over one fixed step and mode 3 an angular velocity
    // change, both regardless of inertia.
    void addTorque(ecs::Entity entity, const core::Vec3& torque, std::int32_t mode);
    void wakeUp(ecs::Entity entity);
    void sleep(ecs::Entity entity);
    bool isSleeping(ecs::Entity entity) const;
    // True as soon as the entity has a body record, built or not.
    bool hasBody(ecs::Entity entity) const;
    bool hasCharacter(ecs::Entity entity) const;
    // Centre of mass of the body; the entity's world position without one.
    core::Vec3 bodyPosition(ecs::Entity entity) const;
    bool isCollisionIgnored(ecs::Entity a, ecs::Entity b) const;

    // ---- Queries (main thread). Directions need not be normalised; nothing is hit when the
    // world is not running, the direction is shorter than 1e-8 or the distance is not positive.
    bool raycast(const core::Vec3& origin, const core::Vec3& direction, float maxDistance,
                 QueryHit& hit, const QueryFilter& filter) const;
    // Nearest first, at most one hit per body.
    std::vector<QueryHit> raycastAll(const core::Vec3& origin, const core::Vec3& direction,
                                     float maxDistance, const QueryFilter& filter) const;
    bool sphereCast(const core::Vec3& origin, float radius, const core::Vec3& direction,
                    float maxDistance, QueryHit& hit, const QueryFilter& filter) const;
    // Entities whose colliders touch the shape, each once; bodies without an owner are left out.
    std::vector<ecs::Entity> overlapSphere(const core::Vec3& centre, float radius,
                                           const QueryFilter& filter) const;
    std::vector<ecs::Entity> overlapBox(const core::Vec3& centre, const core::Vec3& halfExtents,
                                        const core::Quat& rotation,
                                        const QueryFilter& filter) const;
    // Scenery under a ray: skips triggers, dynamic bodies, ragdolls, characters and whatever
    // moves with `ignored`, and accepts only surfaces facing the ray within 60 degrees.
    bool raycastIgnoring(const core::Vec3& origin, const core::Vec3& direction, float maxDistance,
                         core::Vec3& point, core::Vec3& normal, ecs::Entity ignored) const;
    // Switching off empties the history.
    void setQueryRecording(bool on);
    const std::vector<QueryRecord>& queryRecords() const;
    void clearQueryRecords();

    // ---- Character controllers (main thread). Entries exist while the world simulates.
    // Moves now, colliding and sliding; returns the collision flags.
    std::int32_t moveCharacter(ecs::World& world, ecs::Entity entity,
                               const core::Vec3& displacement);
    void setMoveInput(ecs::Entity entity, const core::Vec3& direction, bool running);
    // A negative height uses the component's `jump_height`. The result is a forecast.
    bool jump(ecs::Entity entity, float height);
    void setCrouch(ecs::Entity entity, bool crouch);
    void addCharacterVelocity(ecs::Entity entity, const core::Vec3& velocity);
    void updateCharacterInput(ecs::World& world, const CharacterInput& input);
    CharacterState characterState(ecs::Entity entity) const;
    // From the entity up through its parents, the first character: 1 supported, 0 not, -1 none.
    std::int32_t characterStateInParents(ecs::Entity entity) const;

    PhysicsStats stats() const;
    std::uint32_t bodyCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace quorlan::physics
