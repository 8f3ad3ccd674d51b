// The character mover on convex sweeps: collide-and-slide keeping a padding from surfaces,
// penetration recovery, stair stepping, sticking to the floor, pushing dynamic bodies, and the
// ground state found below the capsule.
#include "physics/detail/PhysicsImpl.h"

#include <algorithm>
#include <cmath>

namespace quorlan::physics {

namespace {

constexpr int kSlideIterations = 5;
constexpr int kRecoveryIterations = 4;
// Overlaps shallower than this are left alone.
constexpr float kCollisionTolerance = 0.001f;
// A step needs at least this much forward room; a short step forward is checked again this far
// ahead, since at high step rates the way down may graze the step's edge.
constexpr float kMinStepForward = 0.02f;
constexpr float kStepForwardTest = 0.15f;

const BodyRecord* recordOf(const btCollisionObject* object) {
    return static_cast<const BodyRecord*>(object->getUserPointer());
}

struct Sweep {
    bool hit = false;
    btScalar fraction = 1;
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 0, 0};
    const btCollisionObject* object = nullptr;
};

// The closest surface the shape runs into; surfaces it moves along or away from are passed, so
// a character touching a wall can leave it.
class SweepCallback final : public btCollisionWorld::ConvexResultCallback {
public:
    SweepCallback(const CharacterMoverFilter& filter, const btVector3& direction)
        : filter_(filter), direction_(direction) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter_.accepts(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool inWorld) override {
        btVector3 n =
            inWorld ? r.m_hitNormalLocal
                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.length2() < 1e-12f) {
            return m_closestHitFraction;
        }
        n.normalize();
        if (n.dot(direction_) > -1e-4f || r.m_hitFraction >= m_closestHitFraction) {
            return m_closestHitFraction;
        }
        m_closestHitFraction = r.m_hitFraction;
        result.hit = true;
        result.fraction = r.m_hitFraction;
        result.point = r.m_hitPointLocal;
        result.normal = n;
        result.object = r.m_hitCollisionObject;
        return r.m_hitFraction;
    }

    Sweep result;

private:
    const CharacterMoverFilter& filter_;
    btVector3 direction_;
};

Sweep sweepShape(btCollisionWorld& world, const CharacterMoverFilter& filter,
                 const btConvexShape* shape, const btVector3& from, const btVector3& delta) {
    if (delta.length2() < 1e-12f) {
        return {};
    }
    SweepCallback callback(filter, delta.normalized());
    btTransform start(btQuaternion::getIdentity(), from);
    btTransform end(btQuaternion::getIdentity(), from + delta);
    world.convexSweepTest(shape, start, end, callback, 0);
    return callback.result;
}

struct Overlap {
    const btCollisionObject* object;
    btVector3 point;
    btVector3 normal;
    btScalar distance;
};

// Every surface within `reach` of the shape placed at `centre`.
class OverlapCallback final : public btCollisionWorld::ContactResultCallback {
public:
    OverlapCallback(const CharacterMoverFilter& filter, const btCollisionObject& self, float reach)
        : filter_(filter), self_(self) {
        m_closestDistanceThreshold = reach;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return object != &self_ && filter_.accepts(*object);
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        bool selfFirst = w0->getCollisionObject() == &self_;
        const btCollisionObject* other =
            selfFirst ? w1->getCollisionObject() : w0->getCollisionObject();
        // The library's normal points from the second object to the first.
        btVector3 n = selfFirst ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        btVector3 p = selfFirst ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA();
        found.push_back({other, p, n, cp.getDistance()});
        return 0;
    }

    std::vector<Overlap> found;

private:
    const CharacterMoverFilter& filter_;
    const btCollisionObject& self_;
};

std::vector<Overlap> overlapsAt(btCollisionWorld& world, const CharacterMoverFilter& filter,
                                const CharacterShape& shape, const btVector3& centre, float reach) {
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btConvexShape*>(shape.convex()));
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), centre));
    OverlapCallback callback(filter, probe, reach);
    world.contactTest(&probe, callback);
    return std::move(callback.found);
}

// How a motion continues along a surface it ran into. Walkable ground keeps the horizontal
// motion and follows the surface (pressing into it is absorbed); a slope too steep to walk is a
// wall for the horizontal motion while what falls slides down it.
btVector3 alongSurface(const btVector3& r, const btVector3& n, float walkableCos) {
    btScalar into = r.dot(n);
    if (into >= 0) {
        return r;
    }
    if (n.y() >= walkableCos) {
        btScalar y = -(n.x() * r.x() + n.z() * r.z()) / n.y();
        return {r.x(), y, r.z()};
    }
    btVector3 out = r - n * into;
    if (n.y() > 0 && out.y() > std::max<btScalar>(r.y(), 0)) {
        btVector3 wall(n.x(), 0, n.z());
        if (wall.length2() > 1e-12f) {
            wall.normalize();
            btVector3 h(r.x(), 0, r.z());
            btScalar hi = h.dot(wall);
            if (hi < 0) {
                h -= wall * hi;
            }
            btVector3 v(0, r.y(), 0);
            btScalar vi = v.dot(n);
            if (vi < 0) {
                v -= n * vi;
            }
            out = h + v;
        }
    }
    return out;
}

// What is left of a velocity after running into a surface. Walkable ground only absorbs the
// fall: walking up a ramp must not turn into a launch off its top.
btVector3 velocityAlong(const btVector3& v, const btVector3& n, float walkableCos) {
    if (v.dot(n) >= 0) {
        return v;
    }
    if (n.y() >= walkableCos) {
        return {v.x(), std::max<btScalar>(v.y(), 0), v.z()};
    }
    return alongSurface(v, n, walkableCos);
}

} // namespace

void CharacterMover::update(btCollisionWorld& world, const CharacterMoverFilter& filter, float dt,
                            float stickDown, float stepUp) {
    contacts.clear();
    pushed_.clear();
    bool wasSupported = groundState == kOnGround || groundState == kOnSteepGround;
    recoverFromPenetration(world, filter);
    btVector3 start = position;
    btVector3 displacement = velocity * dt;
    bool blocked = slide(world, filter, displacement, dt);
    btVector3 wanted(displacement.x(), 0, displacement.z());
    if (stepUp > 0 && wasSupported && blocked && wanted.length2() > 1e-12f) {
        btVector3 direction = wanted.normalized();
        btVector3 done = position - start;
        btScalar left = wanted.length() - btVector3(done.x(), 0, done.z()).dot(direction);
        if (left > 1e-5f) {
            climbStep(world, filter, direction, float(left), stepUp);
        }
    }
    findGround(world, filter);
    if (stickDown > 0 && wasSupported && (groundState == kInAir || groundState == kNotSupported)) {
        Sweep down = sweepShape(world, filter, shape.convex(), centre(), {0, -stickDown, 0});
        if (down.hit && down.normal.y() >= walkableCos) {
            position.setY(position.y() -
                          std::max<btScalar>(0, stickDown * down.fraction - padding));
            findGround(world, filter);
        }
    }
}

void CharacterMover::recoverFromPenetration(btCollisionWorld& world,
                                            const CharacterMoverFilter& filter) {
    for (int i = 0; i < kRecoveryIterations; ++i) {
        std::vector<Overlap> found = overlapsAt(world, filter, shape, centre(), 0);
        const Overlap* deepest = nullptr;
        for (const Overlap& o : found) {
            if (o.distance < -kCollisionTolerance &&
                (deepest == nullptr || o.distance < deepest->distance)) {
                deepest = &o;
            }
        }
        if (deepest == nullptr) {
            return;
        }
        position += deepest->normal * (-deepest->distance);
        contacts.push_back({recordOf(deepest->object), deepest->point, deepest->normal, true});
    }
}

bool CharacterMover::slide(btCollisionWorld& world, const CharacterMoverFilter& filter,
                           const btVector3& displacement, float dt) {
    bool blocked = false;
    btVector3 remaining = displacement;
    for (int i = 0; i < kSlideIterations; ++i) {
        btScalar len = remaining.length();
        if (len < 1e-6f) {
            break;
        }
        btVector3 direction = remaining / len;
        Sweep hit = sweepShape(world, filter, shape.convex(), centre(), remaining);
        if (!hit.hit) {
            position += remaining;
            break;
        }
        // Keep the padding measured along the surface's normal, not along the motion.
        btScalar facing = std::max<btScalar>(-direction.dot(hit.normal), 0.05f);
        btScalar travel = std::max<btScalar>(0, len * hit.fraction - padding / facing);
        position += direction * travel;
        MoverContact contact{recordOf(hit.object), hit.point, hit.normal, true};
        contacts.push_back(contact);
        push(contact, filter, dt);
        if (hit.normal.y() < walkableCos && hit.normal.y() > -0.1f &&
            btVector3(remaining.x(), 0, remaining.z()).dot(hit.normal) < 0) {
            blocked = true;
        }
        remaining = alongSurface(direction * (len - travel), hit.normal, walkableCos);
        velocity = velocityAlong(velocity, hit.normal, walkableCos);
    }
    return blocked;
}

bool CharacterMover::climbStep(btCollisionWorld& world, const CharacterMoverFilter& filter,
                               const btVector3& direction, float distance, float stepUp) {
    btScalar bottom = centre().y() - shape.halfHeight - shape.radius;
    Sweep up = sweepShape(world, filter, shape.convex(), centre(), {0, stepUp, 0});
    btScalar rise = up.hit ? std::max<btScalar>(0, stepUp * up.fraction - padding) : stepUp;
    if (rise < 1e-4f) {
        return false;
    }
    btVector3 high = position + btVector3(0, rise, 0);
    struct Landing {
        btVector3 position;
        btVector3 normal;
        btVector3 point;
    };
    auto forwardThenDown = [&](btScalar ahead, Landing& landing) {
        btVector3 p = high;
        Sweep forward =
            sweepShape(world, filter, shape.convex(), p + shape.offset, direction * ahead);
        btScalar moved = ahead;
        if (forward.hit) {
            btScalar facing = std::max<btScalar>(-direction.dot(forward.normal), 0.05f);
            moved = std::max<btScalar>(0, ahead * forward.fraction - padding / facing);
        }
        if (moved < std::min<btScalar>(ahead, kMinStepForward) * 0.5f) {
            return false; // a wall at the top of the step too
        }
        p += direction * moved;
        btScalar reach = rise + 2 * padding;
        Sweep down = sweepShape(world, filter, shape.convex(), p + shape.offset, {0, -reach, 0});
        if (!down.hit) {
            return false;
        }
        p.setY(p.y() - std::max<btScalar>(0, reach * down.fraction - padding));
        landing = {p, down.normal, down.point};
        return true;
    };
    // What the character lands on must lie within the step height of where it stood.
    auto withinStep = [&](const Landing& l) {
        return l.point.y() <= bottom + stepUp + padding && l.position.y() > position.y() + 1e-3f;
    };
    Landing landing;
    if (!forwardThenDown(std::max<btScalar>(distance, kMinStepForward), landing) ||
        !withinStep(landing)) {
        return false;
    }
    if (landing.normal.y() < walkableCos) {
        Landing further;
        if (!forwardThenDown(kStepForwardTest, further) || further.normal.y() < walkableCos ||
            !withinStep(further)) {
            return false;
        }
    }
    position = landing.position;
    return true;
}

void CharacterMover::findGround(btCollisionWorld& world, const CharacterMoverFilter& filter) {
    groundState = contacts.empty() ? kInAir : kNotSupported;
    groundBody = kNoBody;
    groundNormal = {0, 1, 0};
    groundPoint = {0, 0, 0};
    btScalar reach = 2 * padding + 0.02f;
    Sweep down = sweepShape(world, filter, shape.convex(), centre(), {0, -reach, 0});
    if (!down.hit) {
        return;
    }
    btScalar gap = reach * down.fraction;
    if (gap <= 2 * padding + 1e-4f) {
        contacts.push_back({recordOf(down.object), down.point, down.normal, false});
    }
    // Only what touches the lower hemisphere below its centre supports the character.
    btScalar support = centre().y() - shape.halfHeight;
    if (down.point.y() > support + 1e-3f) {
        groundState = kNotSupported;
        return;
    }
    groundState = down.normal.y() >= walkableCos ? kOnGround : kOnSteepGround;
    groundNormal = down.normal;
    groundPoint = down.point;
    const BodyRecord* r = recordOf(down.object);
    groundBody = r != nullptr ? r->id : kNoBody;
}

void CharacterMover::refreshContacts(btCollisionWorld& world, const CharacterMoverFilter& filter) {
    contacts.clear();
    for (const Overlap& o : overlapsAt(world, filter, shape, centre(), 2 * padding)) {
        if (o.distance <= 2 * padding) {
            contacts.push_back({recordOf(o.object), o.point, o.normal, o.distance < 0});
        }
    }
    findGround(world, filter);
}

bool CharacterMover::trySetShape(btCollisionWorld& world, const CharacterMoverFilter& filter,
                                 const CharacterShape& next, float maxPenetration) {
    for (const Overlap& o : overlapsAt(world, filter, next, position + next.offset, 0)) {
        if (o.distance < -maxPenetration) {
            return false;
        }
    }
    shape = next;
    return true;
}

void CharacterMover::updateGroundVelocity(const std::function<const BodyRecord*(BodyId)>& lookup) {
    groundVelocity = {0, 0, 0};
    if (groundState == kInAir || groundBody == kNoBody) {
        return;
    }
    const BodyRecord* r = lookup(groundBody);
    if (r == nullptr || r->motion == Motion::Static) {
        return;
    }
    const btRigidBody& b = *r->body;
    groundVelocity = b.getVelocityInLocalPoint(groundPoint - b.getCenterOfMassPosition());
}

void CharacterMover::push(const MoverContact& contact, const CharacterMoverFilter& filter,
                          float dt) {
    const BodyRecord* r = contact.body;
    if (r == nullptr || r->motion != Motion::Dynamic || r->sensor || maxStrength <= 0 ||
        !filter.mayPush(*r->body)) {
        return;
    }
    if (std::find(pushed_.begin(), pushed_.end(), r) != pushed_.end()) {
        return;
    }
    pushed_.push_back(r);
    btRigidBody& b = *r->body;
    btVector3 arm = contact.point - b.getCenterOfMassPosition();
    btScalar closing = (velocity - b.getVelocityInLocalPoint(arm)).dot(-contact.normal);
    if (closing <= 0) {
        return;
    }
    // The push never exceeds what the character's strength gives over the step.
    btScalar impulse = std::min<btScalar>(mass * closing, maxStrength * dt);
    b.activate(true);
    b.applyImpulse(-contact.normal * impulse, arm);
}

} // namespace quorlan::physics
