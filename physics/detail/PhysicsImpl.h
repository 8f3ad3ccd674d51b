// The physics system's implementation object over the rigid-body library. Only physics/ sources
// include this. Two differences from the world model the engine was written against shape it:
// a library body's transform is its centre of mass, while an engine body's position is its
// shape origin (every body keeps the offset between the two); and the library neither filters
// pairs by the engine's layers nor reports contacts as events (both are done here).
#pragma once

#include "assets/ModelData.h"
#include "ecs/Entity.h"
#include "ecs/EntityId.h"
#include "ecs/RagdollRuntime.h"
#include "physics/CharacterTypes.h"
#include "physics/CollisionLayers.h"
#include "physics/FixedStepClock.h"
#include "physics/MeshTriangles.h"
#include "physics/PhysicsQueries.h"
#include "physics/PhysicsSystem.h"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorlan::ecs {
struct Ragdoll;
}

namespace quorlan::physics {

struct CharacterController;

using BodyId = std::uint32_t;
inline constexpr BodyId kNoBody = 0xFFFFFFFFu;
inline constexpr std::uint32_t kNoEntity = 0xFFFFFFFFu;

enum class Motion : std::uint8_t { Static, Kinematic, Dynamic };

// A friction and bounciness shared by every collider with the same values (in thousandths).
// Never changes once made; shapes point at it through their user pointer.
struct ColliderPhysicsMaterial {
    float friction = 0;
    float bounciness = 0;
};

// The shapes of one body and everything the library borrows from them (it counts no
// references): child shapes, triangle data and edge information live exactly as long as this.
struct ShapeHolder {
    // Shared shapes some of the pieces point into (cooked meshes).
    std::vector<std::shared_ptr<const void>> borrowed;
    std::unique_ptr<btTriangleMesh> mesh;
    std::unique_ptr<btTriangleInfoMap> edges;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    btCollisionShape* top = nullptr;
    // Shape origin to centre-of-mass frame.
    btTransform centreOfMass = btTransform::getIdentity();
    // Inertia of the shape for a mass of 1, about its principal axes.
    btVector3 unitInertia{0, 0, 0};
};

// One piece of an entity's collision before the pieces are joined.
struct ColliderPart {
    std::unique_ptr<btCollisionShape> shape;
    btVector3 offset{0, 0, 0};
    btQuaternion rotation = btQuaternion::getIdentity();
    // What `shape` points into and must outlive it.
    std::shared_ptr<const void> borrowed;
};

// What a customiser may change before a body is made.
struct BodySettings {
    float friction = 0.2f;
    float restitution = 0.0f;
    float linearDamping = 0.05f;
    float angularDamping = 0.05f;
    float gravityFactor = 1.0f;
    // Dynamic bodies only; <= 0 leaves the mass of a density of 1000.
    float mass = 0;
    // Bits 0-2 translation X, Y, Z; bits 3-5 rotation X, Y, Z.
    std::uint8_t allowedDofs = 0x3F;
    bool continuous = false;
    bool allowSleep = true;
    core::Vec3 linearVelocity;
    core::Vec3 angularVelocity;
};

struct BodyRecord {
    BodyId id = kNoBody;
    std::uint32_t entity = kNoEntity;
    ObjectLayer objectLayer = 0;
    Motion motion = Motion::Static;
    bool sensor = false;
    float gravityFactor = 1;
    float linearDamping = 0;
    float angularDamping = 0;
    std::shared_ptr<ShapeHolder> shape;
    std::unique_ptr<btRigidBody> body;
    // Forces and torques asked for the next fixed step; the library forgets its own after every
    // substep, so they are applied again before each one.
    btVector3 pendingForce{0, 0, 0};
    btVector3 pendingTorque{0, 0, 0};
};

// ---- Mesh collider shapes ---------------------------------------------------------------------

// A mesh collider's shape data, built once and then only read, shared by every body made from
// it: the triangles (owned here, since the library only borrows them) with their internal-edge
// information, or the vertices of a convex hull, or a box.
struct MeshShapeData {
    std::unique_ptr<btTriangleMesh> triangles;
    std::unique_ptr<btBvhTriangleMeshShape> bvh;
    std::unique_ptr<btTriangleInfoMap> edges;
    std::vector<btVector3> hull;
    btVector3 boxHalf{0, 0, 0};
    btVector3 boxCentre{0, 0, 0};
};

struct MeshShapeKey {
    const void* model = nullptr;
    bool convex = false;
    const ColliderPhysicsMaterial* material = nullptr;
    friend bool operator<(const MeshShapeKey& a, const MeshShapeKey& b) {
        if (a.model != b.model) {
            return std::less<const void*>()(a.model, b.model);
        }
        if (a.convex != b.convex) {
            return a.convex < b.convex;
        }
        return std::less<const void*>()(a.material, b.material);
    }
};

// One background cook, shared by the main thread and the job that runs it.
struct PendingMeshShape {
    // 0 queued, 1 cooking, 2 done; the cook publishes `shape` and `failed` with its store of 2.
    std::atomic<std::uint32_t> state{0};
    // The model's arrays, shared (never written after loading); released by the cook.
    asset::SharedVector<asset::SkinnedVertex> vertices;
    asset::SharedVector<std::uint32_t> indices;
    std::shared_ptr<const MeshShapeData> shape;
    bool failed = false;
    std::uint64_t generation = 0;
    std::int32_t waitedFrames = 0;
    btVector3 boundsMin{1e30f, 1e30f, 1e30f};
    btVector3 boundsMax{-1e30f, -1e30f, -1e30f};

    // Runs the cook unless another thread claimed it; true when this call ran it.
    bool cook();
};

// Null with a reason when no triangle has area or a coordinate is not finite.
std::shared_ptr<const MeshShapeData>
buildTriangleShape(const std::vector<asset::SkinnedVertex>& vertices,
                   const std::vector<std::uint32_t>& indices, std::string& reason);
// Null when the points enclose no volume.
std::shared_ptr<const MeshShapeData> buildHullShape(const std::vector<btVector3>& points);
// One body's piece over the shared data, placed at `offset`.
std::unique_ptr<btCollisionShape> meshPartShape(const MeshShapeData& data, btVector3& offset);

// A height field over a snapshot: the shape borrows `samples`, and `offset` puts its corner at
// the body's origin. Null shape and `error` set when the heights are unusable.
struct HeightField {
    std::unique_ptr<btCollisionShape> shape;
    std::shared_ptr<const std::vector<float>> samples;
    btVector3 offset{0, 0, 0};
    std::uint32_t sampleCount = 0;
};
HeightField buildHeightField(const TerrainSnapshot* snapshot, float height, float size,
                             std::string& error);

// One background height-field build, shared by the main thread and the job that runs it.
struct TerrainBuild {
    // 0 queued, 1 running, 2 done; the build publishes `field` and `error` with its store of 2.
    std::atomic<std::int32_t> state{0};
    std::atomic<bool> cancel{false};
    // Released when the build ends.
    std::shared_ptr<const TerrainSnapshot> snapshot;
    float height = 0;
    float size = 0;
    HeightField field;
    std::string error;

    // Runs the build unless another thread took it; true when this call ran it.
    bool run();
    // Runs it here, or waits for the worker that holds it.
    void finish();
};

struct TerrainBuildRecord {
    std::uint64_t key = 0;
    std::shared_ptr<TerrainBuild> build;
    std::int32_t waitedPasses = 0;
    std::uint64_t lastSeenPass = 0;
    std::uint64_t generation = 0;
};

// ---- Characters ------------------------------------------------------------------------------

// A capsule standing upright, `offset` from the character's position to the capsule's centre.
struct CharacterShape {
    std::shared_ptr<ShapeHolder> holder;
    btVector3 offset{0, 0, 0};
    float radius = 0;
    float halfHeight = 0;
    const btConvexShape* convex() const { return static_cast<const btConvexShape*>(holder->top); }
};

// What a character's sweeps may meet, and whether it may push what it walks into.
class CharacterMoverFilter {
public:
    virtual ~CharacterMoverFilter() = default;
    virtual bool accepts(const btCollisionObject& object) const = 0;
    virtual bool mayPush(const btCollisionObject& object) const = 0;
};

struct MoverContact {
    const BodyRecord* body = nullptr;
    btVector3 point{0, 0, 0};
    // From the touched surface towards the character.
    btVector3 normal{0, 0, 0};
    // The move ran into it (rather than finding it within reach afterwards).
    bool collided = false;
};

// The character mover: a capsule moved by velocity with convex sweeps, collide-and-slide with a
// padding kept from every surface, penetration recovery, stair stepping and sticking to the
// floor, and the ground state read below it.
class CharacterMover {
public:
    btVector3 position{0, 0, 0};
    btVector3 velocity{0, 0, 0};
    CharacterShape shape;
    float padding = 0.02f;
    float walkableCos = 0.707f;
    float mass = 70;
    float maxStrength = 300;

    std::int32_t groundState = kInAir;
    btVector3 groundNormal{0, 1, 0};
    btVector3 groundPoint{0, 0, 0};
    btVector3 groundVelocity{0, 0, 0};
    BodyId groundBody = kNoBody;
    std::vector<MoverContact> contacts;

    // Moves by velocity x dt. `stickDown` > 0 keeps a character that was supported on the floor
    // below within that distance; `stepUp` > 0 climbs steps up to that height.
    void update(btCollisionWorld& world, const CharacterMoverFilter& filter, float dt,
                float stickDown, float stepUp);
    // Switches to `next` unless it would sink deeper than `maxPenetration` into something.
    bool trySetShape(btCollisionWorld& world, const CharacterMoverFilter& filter,
                     const CharacterShape& next, float maxPenetration);
    // Contacts and ground state at the current position, without moving.
    void refreshContacts(btCollisionWorld& world, const CharacterMoverFilter& filter);
    // Velocity of the ground at the ground point, as the ground body moves now.
    void updateGroundVelocity(const std::function<const BodyRecord*(BodyId)>& lookup);
    btVector3 centre() const { return position + shape.offset; }

private:
    void recoverFromPenetration(btCollisionWorld& world, const CharacterMoverFilter& filter);
    bool slide(btCollisionWorld& world, const CharacterMoverFilter& filter,
               const btVector3& displacement, float dt);
    bool climbStep(btCollisionWorld& world, const CharacterMoverFilter& filter,
                   const btVector3& direction, float distance, float stepUp);
    void findGround(btCollisionWorld& world, const CharacterMoverFilter& filter);
    void push(const MoverContact& contact, const CharacterMoverFilter& filter, float dt);
    std::vector<const BodyRecord*> pushed_;
};

struct CharacterContact {
    std::uint32_t otherEntity = kNoEntity;
    bool touched = false;
    bool reported = false;
    core::Vec3 point;
    core::Vec3 normal;
    core::Vec3 relativeVelocity;
};

struct CharacterEntry {
    std::unique_ptr<CharacterMover> character;
    CharacterShape standingShape;
    CharacterShape crouchingShape;
    BodyId innerBody = kNoBody;
    std::uint64_t configHash = 0;
    std::int32_t layer = 0;
    core::Vec3 lastWrittenPosition;
    core::Vec3 previousPosition;
    core::Vec3 currentPosition;
    float previousYaw = 0;
    float yaw = 0;
    bool yawFromMovement = false;
    core::Vec3 scale{1, 1, 1};
    core::Vec3 moveInput;
    bool running = false;
    bool crouchWanted = false;
    bool crouching = false;
    bool jumpHeld = false;
    float jumpRequest = 0;
    float jumpHeightOverride = -1;
    float airTime = 0;
    std::int32_t jumps = 0;
    core::Vec3 planarVelocity;
    core::Vec3 scriptVelocity;
    core::Vec3 addedVelocity;
    core::Vec3 velocity;
    std::int32_t collisionFlags = 0;
    std::unordered_map<BodyId, CharacterContact> contacts;
    std::uint64_t pass = 0;
};

// ---- Ragdolls ----------------------------------------------------------------------------------

struct RagdollJoint {
    std::unique_ptr<btConeTwistConstraint> constraint;
    BodyId parent = kNoBody;
    BodyId child = kNoBody;
    // Joint friction: the largest torque that holds the two bodies' relative spin back.
    float maxFrictionTorque = 0;
};

struct RagdollEntry {
    std::shared_ptr<ecs::RagdollRuntime> runtime;
    std::vector<BodyId> parts;
    std::vector<RagdollJoint> joints;
    std::vector<core::Quat> localRotations;
    std::vector<float> halfLengths;
    std::vector<float> halfHeights;
    std::vector<float> radii;
    std::vector<core::Vec3> previousPositions;
    std::vector<core::Vec3> currentPositions;
    std::vector<core::Quat> previousRotations;
    std::vector<core::Quat> currentRotations;
    bool follow = false;
    core::Vec3 followOffset;
};

struct BodyEntry {
    std::uint32_t entity = kNoEntity;
    BodyId body = kNoBody;
    BodyId sensorBody = kNoBody;
    std::int32_t type = 0;
    std::uint64_t configDigest = 0;
    core::Vec3 position;
    core::Quat rotation = core::kIdentityQuat;
    core::Vec3 scale{1, 1, 1};
    core::Mat4 worldMatrix{{}};
    core::Vec3 previousPosition;
    core::Quat previousRotation = core::kIdentityQuat;
    core::Vec3 currentPosition;
    core::Quat currentRotation = core::kIdentityQuat;
    bool interpolate = true;
    std::int32_t layer = 0;
    std::uint64_t lastSeenPass = 0;
};

struct KeptVelocity {
    core::Vec3 linear;
    core::Vec3 angular;
};

struct StaticMeshRecord {
    core::Vec3 origin;
    std::vector<core::Vec3> vertices;
    std::int32_t layer = 0;
    BodyId body = kNoBody;
};

// A pair of bodies touching now.
struct ContactPair {
    std::uint32_t entityId = kNoEntity;
    std::uint32_t otherId = kNoEntity;
    BodyId body = kNoBody;
    BodyId otherBody = kNoBody;
    std::uint8_t type = 0;
    std::uint8_t swapped = 0;
    bool touched = false;
    bool isNew = false;
    core::Vec3 point;
    core::Vec3 normal;
    core::Vec3 relativeVelocity;
    float depth = 0;
    std::uint32_t pointCount = 0;
};

struct ListenerSlot {
    int id = 0;
    std::uint32_t filter = kNoEntity;
    std::shared_ptr<PhysicsSystem::EventListener> function;
};

class PairFilter final : public btOverlapFilterCallback {
public:
    explicit PairFilter(PhysicsSystem::Impl& impl) : impl_(impl) {}
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;

private:
    PhysicsSystem::Impl& impl_;
};

struct PhysicsSystem::Impl {
    Impl();

    // Settings and filtering.
    PhysicsSettings settings;
    LayerOverrides overrides;
    std::unordered_set<std::uint64_t> ignoredPairs;
    PairFilter pairFilter{*this};

    // The simulated world; "running" means `dynamics` exists. Destroyed world first.
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics;

    // Body pool: ids carry a sequence number so a reused slot never answers to an old id.
    struct Slot {
        std::uint32_t sequence = 0;
        std::unique_ptr<BodyRecord> record;
    };
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
    std::uint32_t liveBodies = 0;
    std::uint32_t capacity = 0;

    // Entity records.
    std::unordered_map<std::uint32_t, BodyEntry> bodies;
    std::unordered_map<BodyId, std::uint32_t> bodyOwners;
    std::map<std::pair<std::int32_t, std::int32_t>, std::shared_ptr<ColliderPhysicsMaterial>>
        materialCache;
    std::unordered_set<std::uint32_t> warnedEntities;
    std::unordered_map<std::uint64_t, StaticMeshRecord> staticMeshes;
    std::unordered_set<std::uint32_t> dirtyEntities;
    ecs::World* world = nullptr;
    std::uint64_t frameCount = 0;
    bool firstSync = true;
    std::uint32_t buildingEntity = kNoEntity;

    // Clock.
    FixedStepClock clock;
    std::uint64_t stepCount = 0;
    double simulatedTime = 0;
    float lastUpdateMs = 0;

    // Contacts and events.
    std::unordered_map<std::uint64_t, ContactPair> activeContacts;
    std::vector<ContactPoint> stepContactPoints;
    std::vector<PhysicsEvent> events;
    std::vector<ListenerSlot> eventListeners;
    int nextListenerId = 1;
    int dispatchDepth = 0;

    // Characters (PhysicsCharacters.cpp).
    std::unordered_map<std::uint32_t, CharacterEntry> characters;
    std::unordered_set<BodyId> characterInnerBodies;
    std::uint64_t characterPass = 0;

    // Ragdolls (PhysicsRagdolls.cpp).
    std::unordered_map<std::uint32_t, RagdollEntry> ragdolls;
    std::unordered_map<std::uint32_t, std::uint32_t> ragdollOwners;
    std::unordered_set<BodyId> ragdollPartBodies;
    // Ragdolls refused for a bad bone list, told once between two starts.
    std::unordered_set<std::uint32_t> refusedRagdolls;

    // Mesh collider shapes (PhysicsMeshShapes.cpp).
    PhysicsSystem::ModelProvider modelProvider;
    // Buoyancy (PhysicsBuoyancy.cpp).
    PhysicsSystem::WaterProvider waterProvider;
    // Terrain height fields (PhysicsTerrain.cpp): this pass's terrains by entity.
    PhysicsSystem::TerrainProvider terrainProvider;
    std::unordered_map<std::uint32_t, TerrainCollider> terrains;
    std::unordered_map<std::uint32_t, TerrainBuildRecord> terrainBuilds;
    // A finished build handed to buildEntry instead of building the field there.
    TerrainBuild* prebuiltTerrain = nullptr;
    // Finished builds applied this pass and when the first one was.
    int terrainsApplied = 0;
    std::chrono::steady_clock::time_point terrainApplyStart;
    // Removes the entry's bodies and records what it is about to be built from.
    void resetEntry(BodyEntry& entry, std::uint32_t entity, std::uint64_t digest,
                    const core::Mat4& matrix, const core::Vec3& position, const core::Quat& rotation,
                    const core::Vec3& scale);
    bool asyncTerrainEligible(ecs::World& w, ecs::EntityId id) const;
    void syncTerrainAsync(ecs::World& w, ecs::EntityId id, std::uint64_t digest,
                          const core::Mat4& matrix, const core::Vec3& position, bool simulating);
    bool terrainBusy(const core::Vec3& corner, float size, float height) const;
    void dropUnaskedTerrainBuilds();
    void clearTerrainBuilds();
    void gatherTerrains(ecs::World& w);
    const TerrainCollider* terrainOf(ecs::EntityId id) const;
    std::map<MeshShapeKey, std::shared_ptr<const MeshShapeData>> meshShapes;
    std::map<MeshShapeKey, std::shared_ptr<PendingMeshShape>> pendingMeshShapes;
    std::map<MeshShapeKey, std::vector<std::uint32_t>> meshWaiters;
    std::set<MeshShapeKey> failedMeshKeys;
    std::set<const MeshShapeData*> idleCachedShapes;

    // Query history (PhysicsQueries.cpp).
    bool recordQueries = false;
    mutable std::vector<QueryRecord> queryRecords;

    bool running() const { return dynamics != nullptr; }
    bool isCharacterBody(BodyId id) const {
        return !characterInnerBodies.empty() && characterInnerBodies.count(id) != 0;
    }
    float fixedStep() const {
        float f = settings.fixed_step;
        return std::isfinite(f) && f > 0 ? f : 1.0f / 60.0f;
    }

    // Lifecycle (PhysicsSystem.cpp).
    void createWorld();
    void destroyWorld();
    void applyWorldSettings();
    void step(float f);
    void dispatchEvent(const PhysicsEvent& event);
    void processContacts();
    PhysicsEvent eventOf(const ContactPair& pair, std::uint32_t kind) const;
    void endContactsOf(BodyId body);
    void writeBackBodies(ecs::World& world, float alpha);
    bool pairAllowed(const BodyRecord& a, const BodyRecord& b) const;

    // Bodies (PhysicsBodies.cpp).
    BodyRecord* record(BodyId id) const;
    BodyId createBody(const std::shared_ptr<ShapeHolder>& shape, const core::Vec3& position,
                      const core::Quat& rotation, Motion motion, ObjectLayer layer,
                      std::uint32_t entity, bool sensor,
                      const std::function<void(BodySettings&)>& customise);
    void destroyBody(BodyId id);
    core::Vec3 bodyPosition(const BodyRecord& r) const;
    core::Quat bodyRotation(const BodyRecord& r) const;
    void setBodyPose(BodyRecord& r, const core::Vec3& position, const core::Quat& rotation,
                     bool wake);
    void applyGravity(BodyRecord& r);
    void syncBodies(ecs::World& world, bool simulating);
    void syncEntity(ecs::World& world, ecs::EntityId entity, bool simulating);
    void buildEntry(ecs::World& world, ecs::EntityId entity, BodyEntry& entry, bool simulating,
                    const KeptVelocity* kept);
    void removeEntryBodies(BodyEntry& entry);
    // Wakes every body whose bounds come within `margin` of this body's.
    void wakeAround(const btRigidBody& body, float margin);
    std::uint64_t computeConfigDigest(ecs::World& world, ecs::EntityId entity,
                                      std::int32_t layer) const;
    void collectColliderShapes(ecs::World& world, ecs::EntityId entity, std::int32_t type,
                               std::vector<ColliderPart>& solid,
                               std::vector<ColliderPart>& trigger);
    std::shared_ptr<ShapeHolder> combineColliderParts(std::vector<ColliderPart>& parts,
                                                      const core::Vec3& scale,
                                                      const std::string& name,
                                                      const core::Vec3& centreOfMassOffset);
    const ColliderPhysicsMaterial* colliderMaterial(float friction, float bounciness);
    void warnOnce(std::uint32_t entity, const std::string& name, const char* message);
    void buildStaticMesh(StaticMeshRecord& record);
    void removeStaticMeshBody(StaticMeshRecord& record);
    // Moves kinematic bodies towards their targets and advances the world by f seconds.
    void simulate(float f, int substeps);
    void captureDynamicPoses();

    // Mesh collider shapes.
    std::shared_ptr<const MeshShapeData>
    meshShape(const std::shared_ptr<const asset::ModelData>& model, bool convex,
              const ColliderPhysicsMaterial* material, const std::string& name);
    bool movingBodyNear(const BodyEntry& entry, const PendingMeshShape& cook) const;
    std::shared_ptr<const asset::ModelData> colliderModel(ecs::Entity entity) const;
    void completeMeshCooks();
    void pruneShapeCaches();
    void clearMeshShapes();
    void applyBuoyancy(float dt);

    // Body control and queries (BodyControl.cpp, PhysicsQueries.cpp).
    BodyRecord* solidBodyOf(ecs::Entity entity) const;
    BodyRecord* dynamicBodyOf(ecs::Entity entity) const;
    void applyPendingForces();
    void clearPendingForces();
    void recordQuery(const QueryRecord& record, bool wanted) const;

    // Characters.
    void syncCharacters(ecs::World& world, bool simulating);
    void stepCharacters(ecs::World& world, float step);
    void writeBackCharacters(ecs::World& world, float alpha);
    void createCharacter(ecs::World& world, ecs::Entity entity, CharacterEntry& entry);
    void destroyCharacter(std::uint32_t entity, CharacterEntry& entry);
    void moveCharacterBody(std::uint32_t entity, CharacterEntry& entry,
                           const CharacterController& controller, const core::Vec3& velocity,
                           float dt, bool stick);
    void teleportCharacter(CharacterEntry& entry, const core::Vec3& position);
    void characterEventPass();
    void clearCharacters();

    // Ragdolls.
    void syncRagdolls(ecs::World& world, bool simulating);
    void createRagdoll(ecs::World& world, ecs::Entity entity, const ecs::Ragdoll& ragdoll,
                       const std::shared_ptr<ecs::RagdollRuntime>& runtime);
    void removeRagdollBodies(RagdollEntry& record, float blendOut);
    void captureRagdollPoses();
    void applyJointFriction(float dt);
    void writeBackRagdolls(ecs::World& world, float alpha);
};

// Bullet and engine vector types meet only in physics/ sources.
inline btVector3 toBt(const core::Vec3& v) {
    return {v.x, v.y, v.z};
}
inline btQuaternion toBt(const core::Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline core::Vec3 fromBt(const btVector3& v) {
    return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
inline core::Quat fromBt(const btQuaternion& q) {
    return {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()),
            static_cast<float>(q.w())};
}

// The shorter way from q0 to q1; linear weights when the two are nearly equal.
inline core::Quat slerpShortest(core::Quat q0, core::Quat q1, float t) {
    float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    if (d < 0) {
        q1 = {-q1.x, -q1.y, -q1.z, -q1.w};
        d = -d;
    }
    float a = 1 - t;
    float b = t;
    if (d < 0.9995f) {
        float theta = std::acos(d);
        float s = std::sin(theta);
        a = std::sin((1 - t) * theta) / s;
        b = std::sin(t * theta) / s;
    }
    return core::normalizeQuat(
        {q0.x * a + q1.x * b, q0.y * a + q1.y * b, q0.z * a + q1.z * b, q0.w * a + q1.w * b});
}

} // namespace quorlan::physics
