// The physics system's implementation object over the rigid-body library. Only physics/ sources
// include this. Two differences from the world model the engine was written against shape it:
// a library body's transform is its centre of mass, while an engine body's position is its
// shape origin (every body keeps the offset between the two); and the library neither filters
// pairs by the engine's layers nor reports contacts as events (both are done here).
#pragma once

#include "ecs/Entity.h"
#include "ecs/EntityId.h"
#include "physics/CollisionLayers.h"
#include "physics/FixedStepClock.h"
#include "physics/PhysicsSystem.h"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorlan::physics {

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

    bool running() const { return dynamics != nullptr; }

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

} // namespace quorlan::physics
