// Reading and changing the motion of one entity's body: velocities, forces, torques and impulses
// with a force mode, waking and sleeping. Characters answer the velocity operations themselves.
#include "ecs/World.h"
#include "physics/PhysicsComponents.h"
#include "physics/detail/PhysicsImpl.h"

namespace quorlan::physics {

namespace {

enum ForceMode : std::int32_t { kForce = 0, kAcceleration = 1, kImpulse = 2, kVelocityChange = 3 };

btScalar massOf(const btRigidBody& body) {
    btScalar inverse = body.getInvMass();
    return inverse > 0 ? 1 / inverse : 0;
}

} // namespace

BodyRecord* PhysicsSystem::Impl::solidBodyOf(ecs::Entity entity) const {
    if (!running() || !entity.valid()) {
        return nullptr;
    }
    auto it = bodies.find(ecs::toBits(entity.id));
    return it == bodies.end() ? nullptr : record(it->second.body);
}

// The body only a dynamic entity's forces and velocities may change.
BodyRecord* PhysicsSystem::Impl::dynamicBodyOf(ecs::Entity entity) const {
    BodyRecord* r = solidBodyOf(entity);
    if (r == nullptr || r->motion != Motion::Dynamic ||
        bodies.at(ecs::toBits(entity.id)).type != 1) {
        return nullptr;
    }
    return r;
}

void PhysicsSystem::Impl::applyPendingForces() {
    for (Slot& slot : slots) {
        BodyRecord* r = slot.record.get();
        if (r == nullptr || r->motion != Motion::Dynamic) {
            continue;
        }
        if (!r->pendingForce.isZero()) {
            r->body->applyCentralForce(r->pendingForce);
        }
        if (!r->pendingTorque.isZero()) {
            r->body->applyTorque(r->pendingTorque);
        }
    }
}

void PhysicsSystem::Impl::clearPendingForces() {
    for (Slot& slot : slots) {
        if (slot.record) {
            slot.record->pendingForce.setZero();
            slot.record->pendingTorque.setZero();
        }
    }
}

core::Vec3 PhysicsSystem::velocity(ecs::Entity entity) const {
    const Impl& d = *impl_;
    if (entity.valid()) {
        auto c = d.characters.find(ecs::toBits(entity.id));
        if (c != d.characters.end()) {
            return c->second.velocity;
        }
    }
    const BodyRecord* r = d.solidBodyOf(entity);
    return r ? fromBt(r->body->getLinearVelocity()) : core::Vec3{};
}

void PhysicsSystem::setVelocity(ecs::Entity entity, const core::Vec3& v) {
    Impl& d = *impl_;
    if (!entity.valid()) {
        return;
    }
    auto c = d.characters.find(ecs::toBits(entity.id));
    if (c != d.characters.end() && c->second.character) {
        setCharacterVelocity(entity, v);
        return;
    }
    if (BodyRecord* r = d.dynamicBodyOf(entity)) {
        r->body->setLinearVelocity(toBt(v));
        r->body->activate(true);
    }
}

void PhysicsSystem::setCharacterVelocity(ecs::Entity entity, const core::Vec3& v) {
    auto c = impl_->characters.find(ecs::toBits(entity.id));
    if (c == impl_->characters.end() || !c->second.character) {
        return;
    }
    CharacterEntry& entry = c->second;
    entry.scriptVelocity = v;
    entry.planarVelocity = {v.x, 0, v.z};
    entry.character->velocity.setY(v.y);
}

core::Vec3 PhysicsSystem::angularVelocity(ecs::Entity entity) const {
    const BodyRecord* r = impl_->solidBodyOf(entity);
    return r ? fromBt(r->body->getAngularVelocity()) : core::Vec3{};
}

void PhysicsSystem::setAngularVelocity(ecs::Entity entity, const core::Vec3& w) {
    if (BodyRecord* r = impl_->dynamicBodyOf(entity)) {
        r->body->setAngularVelocity(toBt(w));
        r->body->activate(true);
    }
}

void PhysicsSystem::addForce(ecs::Entity entity, const core::Vec3& f, std::int32_t mode) {
    Impl& d = *impl_;
    BodyRecord* r = d.dynamicBodyOf(entity);
    if (r == nullptr) {
        return;
    }
    btRigidBody& b = *r->body;
    btVector3 v = toBt(f);
    switch (mode) {
    case kForce:
        r->pendingForce += v;
        break;
    case kAcceleration:
        r->pendingForce += v * massOf(b);
        break;
    case kImpulse:
        b.applyCentralImpulse(v);
        break;
    case kVelocityChange:
        b.applyCentralImpulse(v * massOf(b));
        break;
    default:
        return;
    }
    b.activate(true);
}

void PhysicsSystem::addImpulse(ecs::Entity entity, const core::Vec3& impulse) {
    addForce(entity, impulse, kImpulse);
}

void PhysicsSystem::addForceAtPosition(ecs::Entity entity, const core::Vec3& f,
                                       const core::Vec3& point, std::int32_t mode) {
    Impl& d = *impl_;
    BodyRecord* r = d.dynamicBodyOf(entity);
    if (r == nullptr) {
        return;
    }
    btRigidBody& b = *r->body;
    btVector3 v = toBt(f);
    btVector3 arm = toBt(point) - b.getCenterOfMassPosition();
    if (mode == kImpulse || mode == kVelocityChange) {
        b.applyImpulse(v, arm);
    } else {
        r->pendingForce += v;
        r->pendingTorque += arm.cross(v);
    }
    b.activate(true);
}

void PhysicsSystem::addTorque(ecs::Entity entity, const core::Vec3& t, std::int32_t mode) {
    Impl& d = *impl_;
    BodyRecord* r = d.dynamicBodyOf(entity);
    if (r == nullptr) {
        return;
    }
    btRigidBody& b = *r->body;
    btVector3 v = toBt(t);
    switch (static_cast<std::uint32_t>(mode)) {
    case kForce:
        r->pendingTorque += v;
        break;
    case kAcceleration:
        b.setAngularVelocity(b.getAngularVelocity() + v * d.fixedStep());
        break;
    case kImpulse:
        b.applyTorqueImpulse(v);
        break;
    case kVelocityChange:
        b.setAngularVelocity(b.getAngularVelocity() + v);
        break;
    default:
        return;
    }
    b.activate(true);
}

void PhysicsSystem::wakeUp(ecs::Entity entity) {
    if (BodyRecord* r = impl_->solidBodyOf(entity); r && r->motion != Motion::Static) {
        r->body->activate(true);
    }
}

void PhysicsSystem::sleep(ecs::Entity entity) {
    if (BodyRecord* r = impl_->solidBodyOf(entity); r && r->motion == Motion::Dynamic) {
        r->body->setActivationState(ISLAND_SLEEPING);
        r->body->setLinearVelocity({0, 0, 0});
        r->body->setAngularVelocity({0, 0, 0});
    }
}

bool PhysicsSystem::isSleeping(ecs::Entity entity) const {
    const BodyRecord* r = impl_->solidBodyOf(entity);
    return r != nullptr && !r->body->isActive();
}

bool PhysicsSystem::hasBody(ecs::Entity entity) const {
    return impl_->running() && entity.valid() && impl_->bodies.count(ecs::toBits(entity.id)) != 0;
}

bool PhysicsSystem::hasCharacter(ecs::Entity entity) const {
    if (!entity.valid()) {
        return false;
    }
    auto c = impl_->characters.find(ecs::toBits(entity.id));
    return c != impl_->characters.end() && c->second.character != nullptr;
}

core::Vec3 PhysicsSystem::bodyPosition(ecs::Entity entity) const {
    if (const BodyRecord* r = impl_->solidBodyOf(entity)) {
        return fromBt(r->body->getCenterOfMassPosition());
    }
    return entity.valid() ? entity.worldPosition() : core::Vec3{};
}

bool PhysicsSystem::isCollisionIgnored(ecs::Entity a, ecs::Entity b) const {
    return a.valid() && b.valid() && isIgnoredPair(a.id, b.id);
}

} // namespace quorlan::physics
