// Scene queries against the running world: rays (closest and all hits), sphere sweeps, sphere
// and box overlaps, the scenery ray that ignores a moving entity, and the bounded history of
// recorded queries. The library's ray test misses convex shapes that hold the ray's origin, so
// those are found first and hit at distance 0, facing back along the ray.
#include "ecs/Components.h"
#include "ecs/RigComponents.h"
#include "ecs/World.h"
#include "physics/PhysicsComponents.h"
#include "physics/detail/PhysicsImpl.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>

namespace quorlan::physics {

namespace {

const BodyRecord* recordOf(const btCollisionObject* object) {
    return static_cast<const BodyRecord*>(object->getUserPointer());
}

// The one filter of every query: layer mask, trigger mode and the ignored entity's bodies.
class QueryRules {
public:
    QueryRules(const PhysicsSystem::Impl& d, const QueryFilter& filter)
        : mask_(filter.layerMask),
          hitTriggers_(filter.triggers == 0 ? d.settings.queries_hit_triggers
                                            : filter.triggers == 1) {
        ecs::Entity e = filter.ignore;
        if (!d.running() || !e.valid()) {
            return;
        }
        auto entry = d.bodies.find(ecs::toBits(e.id));
        if (entry != d.bodies.end()) {
            ignored_[0] = entry->second.body;
            ignored_[1] = entry->second.sensorBody;
            return;
        }
        auto character = d.characters.find(ecs::toBits(e.id));
        if (character != d.characters.end() && character->second.character) {
            ignored_[0] = character->second.innerBody;
        }
    }

    bool accepts(const btCollisionObject& object) const {
        const BodyRecord* r = recordOf(&object);
        if (r == nullptr || (mask_ >> (r->objectLayer & kLayerIndexMask) & 1u) == 0) {
            return false;
        }
        if (r->id == ignored_[0] || r->id == ignored_[1]) {
            return false;
        }
        return hitTriggers_ || !r->sensor;
    }

private:
    std::uint32_t mask_;
    bool hitTriggers_;
    BodyId ignored_[2] = {kNoBody, kNoBody};
};

struct RayHit {
    const btCollisionObject* object;
    btScalar fraction;
    btVector3 normal;
};

class RayCollector final : public btCollisionWorld::RayResultCallback {
public:
    explicit RayCollector(const QueryRules& rules) : rules_(rules) {
        // Back faces of triangles are hit too.
        m_flags = 0;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return rules_.accepts(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool inWorld) override {
        btVector3 n =
            inWorld ? r.m_hitNormalLocal
                    : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hits.push_back({r.m_collisionObject, r.m_hitFraction, n});
        m_collisionObject = r.m_collisionObject;
        // Keep looking: every hit is wanted.
        return m_closestHitFraction;
    }
    std::vector<RayHit> hits;

private:
    const QueryRules& rules_;
};

bool containsPoint(const btCollisionShape* shape, const btTransform& where, const btVector3& p) {
    if (shape->isCompound()) {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            if (containsPoint(compound->getChildShape(i), where * compound->getChildTransform(i),
                              p)) {
                return true;
            }
        }
        return false;
    }
    if (!shape->isConvex()) {
        return false;
    }
    btGjkEpaSolver2::sResults results;
    btScalar distance = btGjkEpaSolver2::SignedDistance(
        p, 0, static_cast<const btConvexShape*>(shape), where, results);
    return distance < 0;
}

// Bodies whose convex shapes hold the point: a ray from there hits them at distance 0.
std::vector<const btCollisionObject*>
solidsHolding(btCollisionWorld& world, const QueryRules& rules, const btVector3& point) {
    struct Gather final : btBroadphaseAabbCallback {
        std::vector<const btCollisionObject*> found;
        bool process(const btBroadphaseProxy* proxy) override {
            found.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            return true;
        }
    } gather;
    btVector3 e(1e-4f, 1e-4f, 1e-4f);
    world.getBroadphase()->aabbTest(point - e, point + e, gather);
    std::vector<const btCollisionObject*> inside;
    for (const btCollisionObject* o : gather.found) {
        if (rules.accepts(*o) &&
            containsPoint(o->getCollisionShape(), o->getWorldTransform(), point)) {
            inside.push_back(o);
        }
    }
    return inside;
}

struct RaySetup {
    btVector3 origin;
    btVector3 direction;
    float maxDistance;
};

// Every hit of the ray, nearest first, at most one per body.
std::vector<RayHit> castRay(btCollisionWorld& world, const QueryRules& rules, const RaySetup& ray) {
    std::vector<RayHit> hits;
    for (const btCollisionObject* o : solidsHolding(world, rules, ray.origin)) {
        hits.push_back({o, 0, -ray.direction});
    }
    RayCollector collector(rules);
    world.rayTest(ray.origin, ray.origin + ray.direction * ray.maxDistance, collector);
    std::stable_sort(collector.hits.begin(), collector.hits.end(),
                     [](const RayHit& a, const RayHit& b) { return a.fraction < b.fraction; });
    hits.insert(hits.end(), collector.hits.begin(), collector.hits.end());
    std::vector<RayHit> unique;
    std::unordered_set<BodyId> taken;
    for (const RayHit& h : hits) {
        if (taken.insert(recordOf(h.object)->id).second) {
            unique.push_back(h);
        }
    }
    return unique;
}

ecs::Entity ownerOf(const PhysicsSystem::Impl& d, BodyId id) {
    auto it = d.bodyOwners.find(id);
    if (it == d.bodyOwners.end() || d.world == nullptr) {
        return {};
    }
    return {ecs::EntityId{it->second}, d.world};
}

QueryHit makeHit(const PhysicsSystem::Impl& d, const RayHit& h, const RaySetup& ray) {
    const BodyRecord* r = recordOf(h.object);
    QueryHit hit;
    hit.entity = ownerOf(d, r->id);
    hit.distance = float(h.fraction) * ray.maxDistance;
    hit.point = fromBt(ray.origin + ray.direction * btScalar(hit.distance));
    hit.normal = fromBt(-ray.direction);
    if (hit.distance > 0 && h.normal.length2() > 1e-12f) {
        hit.normal = fromBt(h.normal.normalized());
    }
    hit.trigger = r->sensor;
    hit.layer = std::int32_t(r->objectLayer & kLayerIndexMask);
    return hit;
}

bool unitDirection(const core::Vec3& direction, btVector3& out) {
    float len = length(direction);
    if (!(len >= 1e-8f) || !std::isfinite(len)) {
        return false;
    }
    out = toBt(direction * (1 / len));
    return true;
}

class ShapeOverlap final : public btCollisionWorld::ContactResultCallback {
public:
    ShapeOverlap(const QueryRules& rules, const btCollisionObject& self)
        : rules_(rules), self_(self) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != &self_ && rules_.accepts(*o);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        if (cp.getDistance() <= 0) {
            found.push_back(w0->getCollisionObject() == &self_ ? w1->getCollisionObject()
                                                               : w0->getCollisionObject());
        }
        return 0;
    }
    std::vector<const btCollisionObject*> found;

private:
    const QueryRules& rules_;
    const btCollisionObject& self_;
};

// Closest sweep hit of a convex shape, back faces included.
class SweepClosest final : public btCollisionWorld::ClosestConvexResultCallback {
public:
    SweepClosest(const QueryRules& rules, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), rules_(rules) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return rules_.accepts(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

private:
    const QueryRules& rules_;
};

} // namespace

void PhysicsSystem::Impl::recordQuery(const QueryRecord& r, bool wanted) const {
    if (!wanted || !recordQueries) {
        return;
    }
    if (queryRecords.size() >= kMaxQueryRecords) {
        queryRecords.erase(queryRecords.begin());
    }
    queryRecords.push_back(r);
}

bool PhysicsSystem::raycast(const core::Vec3& origin, const core::Vec3& direction,
                            float maxDistance, QueryHit& hit, const QueryFilter& filter) const {
    const Impl& d = *impl_;
    btVector3 dir;
    if (!(maxDistance > 0) || !d.running() || !unitDirection(direction, dir)) {
        return false;
    }
    QueryRules rules(d, filter);
    RaySetup ray{toBt(origin), dir, maxDistance};
    std::vector<RayHit> hits = castRay(*d.dynamics, rules, ray);
    QueryRecord record;
    record.kind = 0;
    record.origin = origin;
    record.end = fromBt(ray.origin + dir * maxDistance);
    if (!hits.empty()) {
        hit = makeHit(d, hits.front(), ray);
        record.end = hit.point;
        record.hit = true;
        record.hitPoint = hit.point;
        record.hitNormal = hit.normal;
        record.count = 1;
    }
    d.recordQuery(record, filter.record);
    return !hits.empty();
}

std::vector<QueryHit> PhysicsSystem::raycastAll(const core::Vec3& origin,
                                                const core::Vec3& direction, float maxDistance,
                                                const QueryFilter& filter) const {
    const Impl& d = *impl_;
    std::vector<QueryHit> result;
    btVector3 dir;
    if (!(maxDistance > 0) || !d.running() || !unitDirection(direction, dir)) {
        return result;
    }
    QueryRules rules(d, filter);
    RaySetup ray{toBt(origin), dir, maxDistance};
    for (const RayHit& h : castRay(*d.dynamics, rules, ray)) {
        result.push_back(makeHit(d, h, ray));
    }
    QueryRecord record;
    record.kind = 0;
    record.origin = origin;
    record.end = fromBt(ray.origin + dir * maxDistance);
    record.hit = !result.empty();
    if (record.hit) {
        record.hitPoint = result.front().point;
        record.hitNormal = result.front().normal;
    }
    record.count = std::int32_t(result.size());
    d.recordQuery(record, filter.record);
    return result;
}

bool PhysicsSystem::sphereCast(const core::Vec3& origin, float radius, const core::Vec3& direction,
                               float maxDistance, QueryHit& hit, const QueryFilter& filter) const {
    const Impl& d = *impl_;
    btVector3 dir;
    if (!(radius > 0) || !d.running() || !unitDirection(direction, dir)) {
        return false;
    }
    QueryRules rules(d, filter);
    btSphereShape sphere(radius);
    btVector3 from = toBt(origin);
    btVector3 to = from + dir * maxDistance;
    SweepClosest sweep(rules, from, to);
    d.dynamics->convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                btTransform(btQuaternion::getIdentity(), to), sweep, 0);
    QueryRecord record;
    record.kind = 1;
    record.origin = origin;
    record.extents = {radius, radius, radius};
    record.end = fromBt(to);
    bool found = sweep.hasHit();
    if (found) {
        const BodyRecord* r = recordOf(sweep.m_hitCollisionObject);
        hit = QueryHit{};
        hit.entity = ownerOf(d, r->id);
        hit.distance = float(sweep.m_closestHitFraction) * maxDistance;
        hit.point = fromBt(sweep.m_hitPointWorld);
        btVector3 n = sweep.m_hitNormalWorld;
        hit.normal = n.length2() > 1e-12f ? fromBt(n.normalized()) : fromBt(-dir);
        hit.trigger = r->sensor;
        hit.layer = std::int32_t(r->objectLayer & kLayerIndexMask);
        record.end = fromBt(from + dir * btScalar(hit.distance));
        record.hit = true;
        record.hitPoint = hit.point;
        record.hitNormal = hit.normal;
        record.count = 1;
    }
    d.recordQuery(record, filter.record);
    return found;
}

namespace {

std::vector<ecs::Entity> overlapShape(const PhysicsSystem::Impl& d, btCollisionShape& shape,
                                      const btTransform& where, const QueryFilter& filter) {
    QueryRules rules(d, filter);
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(where);
    ShapeOverlap overlap(rules, probe);
    d.dynamics->contactTest(&probe, overlap);
    std::vector<ecs::Entity> result;
    std::unordered_set<std::uint32_t> taken;
    for (const btCollisionObject* o : overlap.found) {
        ecs::Entity e = ownerOf(d, recordOf(o)->id);
        if (e.valid() && taken.insert(ecs::toBits(e.id)).second) {
            result.push_back(e);
        }
    }
    return result;
}

} // namespace

std::vector<ecs::Entity> PhysicsSystem::overlapSphere(const core::Vec3& centre, float radius,
                                                      const QueryFilter& filter) const {
    const Impl& d = *impl_;
    if (!d.running() || !(radius > 0)) {
        return {};
    }
    btSphereShape sphere(radius);
    std::vector<ecs::Entity> result =
        overlapShape(d, sphere, btTransform(btQuaternion::getIdentity(), toBt(centre)), filter);
    QueryRecord record;
    record.kind = 2;
    record.origin = record.end = centre;
    record.extents = {radius, radius, radius};
    record.hit = !result.empty();
    record.count = std::int32_t(result.size());
    d.recordQuery(record, filter.record);
    return result;
}

std::vector<ecs::Entity> PhysicsSystem::overlapBox(const core::Vec3& centre,
                                                   const core::Vec3& halfExtents,
                                                   const core::Quat& rotation,
                                                   const QueryFilter& filter) const {
    const Impl& d = *impl_;
    if (!d.running()) {
        return {};
    }
    auto raise = [](float h) { return std::isfinite(h) ? std::max(0.001f, h) : 0.001f; };
    core::Vec3 h{raise(halfExtents.x), raise(halfExtents.y), raise(halfExtents.z)};
    btBoxShape box(toBt(h));
    box.setMargin(std::min({0.05f, h.x / 2, h.y / 2, h.z / 2}));
    std::vector<ecs::Entity> result = overlapShape(
        d, box, btTransform(toBt(core::normalizeQuat(rotation)), toBt(centre)), filter);
    QueryRecord record;
    record.kind = 3;
    record.origin = record.end = centre;
    record.extents = h;
    record.rotation = rotation;
    record.hit = !result.empty();
    record.count = std::int32_t(result.size());
    d.recordQuery(record, filter.record);
    return result;
}

namespace {

bool isStrictAncestor(ecs::Entity ancestor, ecs::Entity e) {
    return ancestor.valid() && e.valid() && ancestor != e && e.isDescendantOf(ancestor);
}

// Whether a hit on `h` may count as scenery under a ray that ignores `ignored`.
bool sceneryFor(ecs::Entity h, ecs::Entity ignored) {
    if (!h.valid()) {
        return true;
    }
    if (h == ignored || isStrictAncestor(ignored, h) || isStrictAncestor(h, ignored)) {
        return false;
    }
    ecs::Registry& reg = h.world->registry();
    if (ignored.valid()) {
        for (ecs::Entity a = ignored.parent(); a.valid(); a = a.parent()) {
            const Rigidbody* rb = reg.tryGet<Rigidbody>(a.id);
            if (reg.has<CharacterController>(a.id) || (rb != nullptr && rb->type != 0)) {
                if (isStrictAncestor(a, h)) {
                    return false;
                }
                break;
            }
        }
    }
    if (reg.has<ecs::Ragdoll>(h.id)) {
        return false;
    }
    if (const Rigidbody* rb = reg.tryGet<Rigidbody>(h.id); rb != nullptr && rb->type == 1) {
        return false;
    }
    for (ecs::Entity a = h; a.valid(); a = a.parent()) {
        if (reg.has<CharacterController>(a.id)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool PhysicsSystem::raycastIgnoring(const core::Vec3& origin, const core::Vec3& direction,
                                    float maxDistance, core::Vec3& point, core::Vec3& normal,
                                    ecs::Entity ignored) const {
    btVector3 dir;
    if (!unitDirection(direction, dir)) {
        return false;
    }
    QueryFilter filter;
    filter.layerMask = 0xFFFFFFFBu;
    filter.triggers = 2;
    core::Vec3 d = fromBt(dir);
    float best = maxDistance + 1;
    for (const QueryHit& h : raycastAll(origin, direction, maxDistance, filter)) {
        if (h.trigger) {
            continue;
        }
        if (h.distance < best && h.distance >= 0.001f && core::dot(d, h.normal) <= -0.5f &&
            sceneryFor(h.entity, ignored)) {
            best = h.distance;
            point = h.point;
            normal = h.normal;
        }
    }
    return maxDistance >= best;
}

void PhysicsSystem::setQueryRecording(bool on) {
    impl_->recordQueries = on;
    if (!on) {
        impl_->queryRecords.clear();
    }
}

const std::vector<QueryRecord>& PhysicsSystem::queryRecords() const {
    return impl_->queryRecords;
}

void PhysicsSystem::clearQueryRecords() {
    impl_->queryRecords.clear();
}

} // namespace quorlan::physics
