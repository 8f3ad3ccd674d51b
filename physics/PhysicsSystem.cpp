// The physics system's lifecycle, its fixed-step clock, the write-back of simulated poses, and
// the turning of the library's contact manifolds into the engine's events.
#include "physics/PhysicsSystem.h"

#include "ecs/World.h"
#include "physics/PhysicsRegistration.h"
#include "physics/detail/PhysicsImpl.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>
#include <thread>

namespace quorlan::physics {

namespace {

// Velocity caps of the engine's world model; the library has none of its own.
constexpr float kMaxLinearVelocity = 500.0f;
constexpr float kMaxAngularVelocity = 0.25f * 3.14159265358979f * 60.0f;
constexpr std::size_t kMaxStepContactPoints = 4096;

std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
    return (std::uint64_t{std::max(a, b)} << 32) | std::min(a, b);
}

const BodyRecord* recordOf(const btCollisionObject* object) {
    return static_cast<const BodyRecord*>(object->getUserPointer());
}

const ColliderPhysicsMaterial* materialOf(const btCollisionObjectWrapper* w) {
    return static_cast<const ColliderPhysicsMaterial*>(w->getCollisionShape()->getUserPointer());
}

bool isTriangleMesh(const btCollisionObjectWrapper* w) {
    return w->getCollisionObject()->getCollisionShape()->getShapeType() ==
           TRIANGLE_MESH_SHAPE_PROXYTYPE;
}

// The one process-wide contact hook: per-collider friction and bounciness, and internal-edge
// correction so that bodies sliding over a triangle mesh do not bump on its inner edges.
bool contactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                  const btCollisionObjectWrapper* w1, int part1, int index1) {
    if (isTriangleMesh(w1)) {
        btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
    } else if (isTriangleMesh(w0)) {
        // The correction expects the mesh second: present the point the other way round.
        btManifoldPoint s = cp;
        std::swap(s.m_localPointA, s.m_localPointB);
        std::swap(s.m_positionWorldOnA, s.m_positionWorldOnB);
        s.m_normalWorldOnB = -cp.m_normalWorldOnB;
        btAdjustInternalEdgeContacts(s, w0, w1, part0, index0);
        cp.m_normalWorldOnB = -s.m_normalWorldOnB;
        cp.m_positionWorldOnA = s.m_positionWorldOnB;
        cp.m_positionWorldOnB = s.m_positionWorldOnA;
        cp.m_localPointA = s.m_localPointB;
        cp.m_localPointB = s.m_localPointA;
        cp.m_distance1 = s.m_distance1;
    }
    const ColliderPhysicsMaterial* m0 = materialOf(w0);
    const ColliderPhysicsMaterial* m1 = materialOf(w1);
    float f0 = m0 ? m0->friction : float(w0->getCollisionObject()->getFriction());
    float f1 = m1 ? m1->friction : float(w1->getCollisionObject()->getFriction());
    float r0 = m0 ? m0->bounciness : float(w0->getCollisionObject()->getRestitution());
    float r1 = m1 ? m1->bounciness : float(w1->getCollisionObject()->getRestitution());
    cp.m_combinedFriction = (f0 + f1) * 0.5f;
    cp.m_combinedRestitution = std::max(r0, r1);
    return true;
}

// Damping as the engine's world model applies it, v *= 1 - d * dt, with its velocity caps; the
// library's own damping (which clamps d to [0, 1] and uses another formula) is switched off.
void beforeSubstep(btDynamicsWorld* world, btScalar dt) {
    auto* impl = static_cast<PhysicsSystem::Impl*>(world->getWorldUserInfo());
    impl->applyPendingForces();
    impl->applyJointFriction(float(dt));
    btCollisionObjectArray& objects = world->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        btRigidBody* body = btRigidBody::upcast(objects[i]);
        if (body == nullptr || body->isStaticOrKinematicObject() || !body->isActive()) {
            continue;
        }
        const BodyRecord* r = recordOf(body);
        btVector3 v = body->getLinearVelocity() * std::max(0.0f, 1.0f - r->linearDamping * dt);
        btVector3 w = body->getAngularVelocity() * std::max(0.0f, 1.0f - r->angularDamping * dt);
        if (v.length2() > kMaxLinearVelocity * kMaxLinearVelocity) {
            v *= kMaxLinearVelocity / v.length();
        }
        if (w.length2() > kMaxAngularVelocity * kMaxAngularVelocity) {
            w *= kMaxAngularVelocity / w.length();
        }
        body->setLinearVelocity(v);
        body->setAngularVelocity(w);
    }
}

void setUpProcessOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        gContactAddedCallback = contactAdded;
        // Time a body must rest before it sleeps.
        gDeactivationTime = 0.5f;
    });
}

bool awake(const BodyRecord& r) {
    return r.motion != Motion::Static && r.body->isActive();
}

core::Vec3 velocityAt(const BodyRecord& r, const btVector3& point) {
    if (r.motion == Motion::Static) {
        return {};
    }
    const btRigidBody& b = *r.body;
    btVector3 arm = point - b.getCenterOfMassPosition();
    return fromBt(b.getLinearVelocity() + b.getAngularVelocity().cross(arm));
}

// Drops every broad-phase pair in one pass, so tearing the world down afterwards costs no
// search of the pair table per body.
struct DropAllPairs final : btOverlapCallback {
    bool processOverlap(btBroadphasePair&) override { return true; }
};

} // namespace

PhysicsSystem::Impl::Impl() = default;

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    const BodyRecord* ra = recordOf(static_cast<const btCollisionObject*>(a->m_clientObject));
    const BodyRecord* rb = recordOf(static_cast<const btCollisionObject*>(b->m_clientObject));
    return ra != nullptr && rb != nullptr && impl_.pairAllowed(*ra, *rb);
}

bool PhysicsSystem::Impl::pairAllowed(const BodyRecord& a, const BodyRecord& b) const {
    auto [first, second] = orderPair({a.id, a.objectLayer}, {b.id, b.objectLayer});
    if (!layerPairCollides(settings, overrides.includeMatrix(), first.layer, second.layer)) {
        return false;
    }
    // Kinematic bodies meet static ones (the layer test above refuses static pairs).
    if (a.entity == b.entity && a.entity != kNoEntity) {
        return false;
    }
    if (!ignoredPairs.empty() && ignoredPairs.count(pairKey(a.entity, b.entity)) != 0) {
        return false;
    }
    // A character's inner body only meets triggers and dynamic bodies: the character's own
    // sweeps deal with everything else.
    if (!a.sensor && !b.sensor &&
        ((isCharacterBody(a.id) && b.motion != Motion::Dynamic) ||
         (isCharacterBody(b.id) && a.motion != Motion::Dynamic))) {
        return false;
    }
    return overrides.allow(settings, first, second);
}

void PhysicsSystem::Impl::createWorld() {
    capacity = std::max(settings.max_bodies, 16u);
    btDefaultCollisionConstructionInfo info;
    int pool = static_cast<int>(std::clamp<std::uint32_t>(capacity, 4096, 32768));
    info.m_defaultMaxPersistentManifoldPoolSize = pool;
    info.m_defaultMaxCollisionAlgorithmPoolSize = pool;
    configuration = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamics = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                         solver.get(), configuration.get());
    dynamics->getPairCache()->setOverlapFilterCallback(&pairFilter);
    dynamics->setInternalTickCallback(beforeSubstep, this, true);
    applyWorldSettings();
}

void PhysicsSystem::Impl::applyWorldSettings() {
    dynamics->setGravity(toBt(settings.gravity));
    float threshold = std::max(settings.sleep_threshold, 0.0001f);
    for (Slot& slot : slots) {
        if (slot.record && slot.record->motion == Motion::Dynamic) {
            // The library's world gravity would overwrite every body's; each keeps its factor.
            applyGravity(*slot.record);
            slot.record->body->setSleepingThresholds(threshold, threshold);
        }
    }
}

void PhysicsSystem::Impl::destroyWorld() {
    DropAllPairs drop;
    dynamics->getPairCache()->processAllOverlappingPairs(&drop, dispatcher.get());
    dynamics.reset();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    configuration.reset();
    slots.clear();
    freeSlots.clear();
    liveBodies = 0;
}

PhysicsSystem::PhysicsSystem() : impl_(std::make_unique<Impl>()) {
    setUpProcessOnce();
    registerPhysicsComponents();
}

PhysicsSystem::~PhysicsSystem() {
    impl_->dispatchDepth = 0;
    clear();
}

void PhysicsSystem::setSettings(const PhysicsSettings& settings) {
    impl_->settings = settings;
    if (impl_->running()) {
        impl_->applyWorldSettings();
    }
}

const PhysicsSettings& PhysicsSystem::settings() const {
    return impl_->settings;
}

void PhysicsSystem::start(ecs::World& world) {
    Impl& d = *impl_;
    if (d.dispatchDepth > 0) {
        return; // not from inside an event listener: the world is being walked
    }
    clear();
    d.world = &world;
    d.createWorld();
    d.clock.reset();
    d.stepCount = 0;
    d.simulatedTime = 0;
    d.events.clear();
    d.stepContactPoints.clear();
    d.activeContacts.clear();
    d.warnedEntities.clear();
    d.refusedRagdolls.clear();
    d.firstSync = true;
    for (auto& [key, record] : d.staticMeshes) {
        record.body = kNoBody;
        d.buildStaticMesh(record);
    }
}

void PhysicsSystem::clear() {
    Impl& d = *impl_;
    if (!d.running() || d.dispatchDepth > 0) {
        return;
    }
    for (auto& [entity, ragdoll] : d.ragdolls) {
        for (RagdollJoint& joint : ragdoll.joints) {
            d.dynamics->removeConstraint(joint.constraint.get());
        }
        ragdoll.joints.clear();
        ragdoll.parts.clear();
        if (ragdoll.runtime) {
            ragdoll.runtime->simulated = false;
            ragdoll.runtime->blendOutTime = ragdoll.runtime->blendOutLeft = 0;
            ragdoll.runtime->impulses.clear();
        }
    }
    d.ragdolls.clear();
    d.ragdollPartBodies.clear();
    d.clearCharacters();
    d.clearMeshShapes();
    d.clearTerrainBuilds();
    d.queryRecords.clear();
    d.activeContacts.clear();
    d.ignoredPairs.clear();
    d.bodies.clear();
    for (auto& [key, record] : d.staticMeshes) {
        record.body = kNoBody;
    }
    d.bodyOwners.clear();
    d.overrides.clear();
    // The whole world goes at once: removing bodies one by one costs a search each.
    d.destroyWorld();
    d.dirtyEntities.clear();
    d.stepContactPoints.clear();
    d.world = nullptr;
}

bool PhysicsSystem::isRunning() const {
    return impl_->running();
}

void PhysicsSystem::shiftOrigin(const core::Vec3& offset) {
    Impl& d = *impl_;
    for (auto& [entity, entry] : d.bodies) {
        entry.position = entry.position - offset;
        entry.previousPosition = entry.previousPosition - offset;
        entry.currentPosition = entry.currentPosition - offset;
        entry.worldMatrix[12] -= offset.x;
        entry.worldMatrix[13] -= offset.y;
        entry.worldMatrix[14] -= offset.z;
    }
    for (auto& [key, record] : d.staticMeshes) {
        record.origin = record.origin - offset;
    }
    for (auto& [key, entry] : d.characters) {
        entry.lastWrittenPosition = entry.lastWrittenPosition - offset;
        entry.previousPosition = entry.previousPosition - offset;
        entry.currentPosition = entry.currentPosition - offset;
        if (entry.character) {
            entry.character->position -= toBt(offset);
            entry.character->groundPoint -= toBt(offset);
        }
    }
    for (auto& [key, ragdoll] : d.ragdolls) {
        for (core::Vec3& p : ragdoll.previousPositions) {
            p = p - offset;
        }
        for (core::Vec3& p : ragdoll.currentPositions) {
            p = p - offset;
        }
    }
    d.queryRecords.clear();
    if (!d.running()) {
        return;
    }
    btVector3 shift = toBt(offset);
    for (Impl::Slot& slot : d.slots) {
        if (slot.record) {
            btRigidBody& body = *slot.record->body;
            btTransform t = body.getWorldTransform();
            t.setOrigin(t.getOrigin() - shift);
            body.setWorldTransform(t);
            body.setInterpolationWorldTransform(t);
        }
    }
}

void PhysicsSystem::waitForPendingBuilds() {
    impl_->firstSync = true;
}

int PhysicsSystem::update(ecs::World& world, float dt, bool simulating) {
    Impl& d = *impl_;
    if (!d.running() || d.dispatchDepth > 0) {
        return 0;
    }
    d.events.clear();
    auto began = std::chrono::steady_clock::now();
    d.syncBodies(world, simulating);
    d.syncCharacters(world, simulating);
    d.syncRagdolls(world, simulating);
    int steps = 0;
    if (!simulating) {
        d.clock.emptyAccumulator();
        d.stepContactPoints.clear();
    } else {
        float f = d.settings.fixed_step;
        if (!(std::isfinite(f) && f > 0)) {
            f = 1.0f / 60.0f;
        }
        steps = d.clock.advance(dt, f, d.settings.max_substeps, [&] { d.step(f); });
        if (d.running()) {
            float alpha = d.clock.alpha(f);
            d.writeBackBodies(world, alpha);
            d.writeBackCharacters(world, alpha);
            d.writeBackRagdolls(world, alpha);
        }
    }
    auto ended = std::chrono::steady_clock::now();
    d.lastUpdateMs = std::chrono::duration<float, std::milli>(ended - began).count();
    return steps;
}

void PhysicsSystem::stepOnce(ecs::World& world) {
    Impl& d = *impl_;
    if (!d.running() || d.dispatchDepth > 0) {
        return;
    }
    d.events.clear();
    d.syncBodies(world, true);
    d.syncCharacters(world, true);
    d.syncRagdolls(world, true);
    d.step(d.fixedStep());
    d.writeBackBodies(world, 1.0f);
    d.writeBackCharacters(world, 1.0f);
    d.writeBackRagdolls(world, 1.0f);
}

double PhysicsSystem::simulatedTime() const {
    return impl_->simulatedTime;
}

float PhysicsSystem::takeDroppedTime() {
    return impl_->clock.takeDroppedTime();
}

void PhysicsSystem::Impl::step(float f) {
    if (world != nullptr) {
        stepCharacters(*world, f);
    }
    applyBuoyancy(f);
    simulate(f, std::max(settings.collision_steps, 1));
    clearPendingForces();
    stepCount += 1;
    simulatedTime += f;
    captureDynamicPoses();
    captureRagdollPoses();
    processContacts();
}

void PhysicsSystem::Impl::captureDynamicPoses() {
    for (auto& [entity, entry] : bodies) {
        if (entry.type != 1 || entry.body == kNoBody) {
            continue;
        }
        const BodyRecord* r = record(entry.body);
        if (r == nullptr) {
            continue;
        }
        entry.previousPosition = entry.currentPosition;
        entry.previousRotation = entry.currentRotation;
        entry.currentPosition = bodyPosition(*r);
        entry.currentRotation = core::normalizeQuat(bodyRotation(*r));
    }
}

namespace {

bool near(const core::Vec3& a, const core::Vec3& b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

float absDot(const core::Quat& a, const core::Quat& b) {
    return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
}

} // namespace

void PhysicsSystem::Impl::writeBackBodies(ecs::World& w, float alpha) {
    for (auto& [id, entry] : bodies) {
        if (entry.type != 1 || entry.body == kNoBody) {
            continue;
        }
        ecs::Entity e{ecs::EntityId{entry.entity}, &w};
        if (!e.valid()) {
            continue;
        }
        float t = (!entry.interpolate || alpha > 1) ? 1.0f : std::max(0.0f, alpha);
        core::Quat q = slerpShortest(entry.previousRotation, entry.currentRotation, t);
        core::Vec3 p =
            entry.previousPosition + (entry.currentPosition - entry.previousPosition) * t;
        if (near(p, entry.position, 1e-6f) && absDot(q, entry.rotation) > 0.999999f) {
            continue;
        }
        entry.position = p;
        entry.rotation = q;
        e.setWorldMatrix(core::composeTrs(p, q, entry.scale));
        entry.worldMatrix = e.worldMatrix();
    }
}

// ---- Contacts ------------------------------------------------------------------------------

void PhysicsSystem::Impl::processContacts() {
    stepContactPoints.clear();
    for (auto& [key, pair] : activeContacts) {
        pair.touched = false;
        pair.isNew = false;
    }
    std::vector<std::uint64_t> newPairs;
    std::unordered_set<std::uint64_t> restingTouches;

    int manifolds = dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const BodyRecord* a = recordOf(m->getBody0());
        const BodyRecord* b = recordOf(m->getBody1());
        if (a == nullptr || b == nullptr) {
            continue;
        }
        // A pair touches only with a point at or below zero distance.
        int count = 0;
        btVector3 pointSum(0, 0, 0);
        btScalar deepest = 1;
        btVector3 normal(0, 0, 0);
        for (int p = 0; p < m->getNumContacts(); ++p) {
            const btManifoldPoint& cp = m->getContactPoint(p);
            if (cp.getDistance() > 0) {
                continue;
            }
            ++count;
            btVector3 mid = (cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f;
            pointSum += mid;
            if (cp.getDistance() < deepest) {
                deepest = cp.getDistance();
                // The library's normal points from the second body to the first.
                normal = -cp.m_normalWorldOnB;
            }
        }
        if (count == 0) {
            continue;
        }
        std::uint64_t key = pairKey(a->id, b->id);
        if (!a->sensor && !b->sensor && (isCharacterBody(a->id) || isCharacterBody(b->id))) {
            continue; // the character's own contacts report these
        }
        if (!awake(*a) && !awake(*b)) {
            // A sleeping pair keeps touching without reporting.
            restingTouches.insert(key);
            continue;
        }
        btVector3 point = pointSum / btScalar(count);
        for (int p = 0; p < m->getNumContacts(); ++p) {
            const btManifoldPoint& cp = m->getContactPoint(p);
            if (cp.getDistance() <= 0 && stepContactPoints.size() < kMaxStepContactPoints) {
                btVector3 mid = (cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f;
                stepContactPoints.push_back(
                    {fromBt(mid), fromBt(-cp.m_normalWorldOnB), a->sensor || b->sensor});
            }
        }
        auto it = activeContacts.find(key);
        if (it == activeContacts.end()) {
            // Bodies without an entity (keyed static meshes) make no events.
            if (bodyOwners.count(a->id) == 0 || bodyOwners.count(b->id) == 0) {
                continue;
            }
            std::uint8_t type = (a->sensor || b->sensor) ? 1 : 0;
            // A trigger pair is told from the sensor's side.
            bool inOrder = a->sensor || !b->sensor;
            ContactPair pair;
            pair.entityId = inOrder ? a->entity : b->entity;
            pair.otherId = inOrder ? b->entity : a->entity;
            pair.body = inOrder ? a->id : b->id;
            pair.otherBody = inOrder ? b->id : a->id;
            pair.type = type;
            pair.swapped = inOrder ? 0 : 1;
            pair.isNew = true;
            it = activeContacts.emplace(key, pair).first;
            newPairs.push_back(key);
        }
        ContactPair& pair = it->second;
        BodyId creatingFirst = pair.swapped ? pair.otherBody : pair.body;
        float sign = a->id == creatingFirst ? 1.0f : -1.0f;
        pair.point = fromBt(point);
        pair.normal = fromBt(normal) * sign;
        pair.relativeVelocity = (velocityAt(*b, point) - velocityAt(*a, point)) * sign;
        pair.depth = static_cast<float>(std::max<btScalar>(0, -deepest));
        pair.pointCount = static_cast<std::uint32_t>(count);
        pair.touched = true;
    }

    // Events are gathered first and dispatched after the table is settled: listeners may do
    // anything but change it.
    std::vector<PhysicsEvent> pending;
    for (std::uint64_t key : newPairs) {
        auto it = activeContacts.find(key);
        if (it != activeContacts.end()) {
            pending.push_back(eventOf(it->second, 3u * it->second.type));
        }
    }
    for (auto it = activeContacts.begin(); it != activeContacts.end();) {
        ContactPair& pair = it->second;
        if (pair.touched) {
            if (!pair.isNew) {
                pending.push_back(eventOf(pair, 3u * pair.type + 1));
            }
            ++it;
        } else if (restingTouches.count(it->first) != 0) {
            ++it;
        } else {
            if (world != nullptr) {
                pending.push_back(eventOf(pair, 3u * pair.type + 2));
            }
            it = activeContacts.erase(it);
        }
    }
    for (const PhysicsEvent& event : pending) {
        dispatchEvent(event);
    }
}

PhysicsEvent PhysicsSystem::Impl::eventOf(const ContactPair& pair, std::uint32_t kind) const {
    PhysicsEvent e;
    e.kind = kind;
    e.entity = {ecs::EntityId{pair.entityId}, world};
    e.other = {ecs::EntityId{pair.otherId}, world};
    e.point = pair.point;
    float sign = pair.swapped ? -1.0f : 1.0f;
    e.normal = pair.normal * sign;
    e.relativeVelocity = pair.relativeVelocity * sign;
    e.depth = pair.depth;
    e.contactCount = pair.pointCount;
    e.step = stepCount;
    return e;
}

void PhysicsSystem::Impl::endContactsOf(BodyId body) {
    std::vector<PhysicsEvent> pending;
    for (auto it = activeContacts.begin(); it != activeContacts.end();) {
        if (it->second.body == body || it->second.otherBody == body) {
            if (world != nullptr) {
                pending.push_back(eventOf(it->second, 3u * it->second.type + 2));
            }
            it = activeContacts.erase(it);
        } else {
            ++it;
        }
    }
    for (const PhysicsEvent& event : pending) {
        dispatchEvent(event);
    }
}

void PhysicsSystem::Impl::dispatchEvent(const PhysicsEvent& event) {
    events.push_back(event);
    ++dispatchDepth;
    std::size_t count = eventListeners.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::shared_ptr<EventListener> function = eventListeners[i].function;
        if (!function) {
            continue;
        }
        std::uint32_t filter = eventListeners[i].filter;
        if ((filter & ecs::kEntityIndexMask) == ecs::kEntityIndexMask ||
            filter == ecs::toBits(event.entity.id)) {
            (*function)(event);
        } else if (filter == ecs::toBits(event.other.id)) {
            (*function)(event.swapped());
        }
    }
    if (--dispatchDepth == 0) {
        std::erase_if(eventListeners, [](const ListenerSlot& s) { return !s.function; });
    }
}

int PhysicsSystem::addEventListener(EventListener listener) {
    Impl& d = *impl_;
    int id = d.nextListenerId++;
    d.eventListeners.push_back(
        {id, kNoEntity, std::make_shared<EventListener>(std::move(listener))});
    return id;
}

int PhysicsSystem::addEventListener(ecs::Entity entity, EventListener listener) {
    Impl& d = *impl_;
    int id = d.nextListenerId++;
    d.eventListeners.push_back(
        {id, ecs::toBits(entity.id), std::make_shared<EventListener>(std::move(listener))});
    return id;
}

void PhysicsSystem::removeEventListener(int id) {
    Impl& d = *impl_;
    if (d.dispatchDepth > 0) {
        for (ListenerSlot& slot : d.eventListeners) {
            if (slot.id == id) {
                slot.function.reset();
            }
        }
        return;
    }
    std::erase_if(d.eventListeners, [id](const ListenerSlot& s) { return s.id == id; });
}

void PhysicsSystem::emitEvent(const PhysicsEvent& event) {
    PhysicsEvent copy = event;
    copy.step = impl_->stepCount;
    impl_->dispatchEvent(copy);
}

const std::vector<PhysicsEvent>& PhysicsSystem::events() const {
    return impl_->events;
}

const std::vector<ContactPoint>& PhysicsSystem::stepContactPoints() const {
    return impl_->stepContactPoints;
}

void PhysicsSystem::ignoreCollision(ecs::Entity a, ecs::Entity b, bool ignore) {
    Impl& d = *impl_;
    if (!a.valid() || !b.valid() || a == b) {
        return;
    }
    std::uint64_t key = pairKey(ecs::toBits(a.id), ecs::toBits(b.id));
    bool changed = ignore ? d.ignoredPairs.insert(key).second : d.ignoredPairs.erase(key) != 0;
    if (!changed || !d.running()) {
        return;
    }
    // The library filters a pair once, when it first overlaps: only taking the solid bodies out
    // and back in again drops their pairs, stale contact points included, and filters anew.
    for (ecs::Entity e : {a, b}) {
        auto it = d.bodies.find(ecs::toBits(e.id));
        if (it == d.bodies.end()) {
            continue;
        }
        if (BodyRecord* r = d.record(it->second.body)) {
            d.dynamics->removeRigidBody(r->body.get());
            d.dynamics->addRigidBody(r->body.get());
            if (r->motion == Motion::Dynamic) {
                // A body asleep on the other one must notice that its support is gone.
                d.applyGravity(*r);
                r->body->activate(true);
            }
        }
    }
}

bool PhysicsSystem::isIgnoredPair(ecs::EntityId a, ecs::EntityId b) const {
    const Impl& d = *impl_;
    return !d.ignoredPairs.empty() &&
           d.ignoredPairs.count(pairKey(ecs::toBits(a), ecs::toBits(b))) != 0;
}

void PhysicsSystem::addDirtyEntity(ecs::EntityId entity) {
    if (!ecs::isNoEntity(entity)) {
        impl_->dirtyEntities.insert(ecs::toBits(entity));
    }
}

void PhysicsSystem::requestFullResync() {
    impl_->firstSync = true;
}

PhysicsStats PhysicsSystem::stats() const {
    const Impl& d = *impl_;
    PhysicsStats s;
    if (!d.running()) {
        return s;
    }
    s.numBodies = d.liveBodies;
    for (const Impl::Slot& slot : d.slots) {
        if (slot.record && slot.record->motion != Motion::Static && slot.record->body->isActive()) {
            ++s.numActiveBodies;
        }
    }
    for (const auto& [key, pair] : d.activeContacts) {
        (pair.type == 0 ? s.numCollisionContacts : s.numTriggerContacts) += 1;
    }
    s.steps = d.stepCount;
    s.lastUpdateMs = d.lastUpdateMs;
    for (const auto& [key, shape] : d.meshShapes) {
        s.cachedMeshShapes += shape != nullptr;
    }
    return s;
}

std::uint32_t PhysicsSystem::bodyCount() const {
    return impl_->running() ? impl_->liveBodies : 0;
}

} // namespace quorlan::physics
