// Ragdolls: a dynamic capsule per bone of the animation side's runtime, joined to its parent by
// a cone-twist joint, built when the ragdoll turns active, pushed by the impulses scripts queue,
// written back to the bones interpolated between steps, and torn down with a blend-out time.
#include "ecs/Components.h"
#include "ecs/RigComponents.h"
#include "ecs/World.h"
#include "physics/PhysicsComponents.h"
#include "physics/detail/PhysicsImpl.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace quorlan::physics {

namespace {

constexpr float kMaxInheritedSpeed = 40.0f;

core::Quat unitOr(const core::Quat& q) {
    return core::normalizeQuat(q);
}

// The shortest rotation taking +Y onto `dir` (a unit vector).
core::Quat fromUp(const core::Vec3& dir) {
    if (dir.y < -0.9999f) {
        return {1, 0, 0, 0};
    }
    core::Vec3 axis = core::cross({0, 1, 0}, dir);
    return core::normalizeQuat({axis.x, axis.y, axis.z, 1 + dir.y});
}

core::Vec3 capLength(const core::Vec3& v, float limit) {
    float len = length(v);
    return len > limit ? v * (limit / len) : v;
}

// The bone list must name each parent before its child, so joints can be made in order.
bool bonesValid(const ecs::RagdollRuntime& runtime, std::string& problem) {
    for (std::size_t i = 0; i < runtime.bones.size(); ++i) {
        std::int32_t p = runtime.bones[i].parent;
        if (p < -1 || p >= std::int32_t(i)) {
            problem = "el hueso " + std::to_string(i) + " tiene un padre no valido (" +
                      std::to_string(p) + "): cada padre va antes que su hueso";
            return false;
        }
    }
    return true;
}

} // namespace

void PhysicsSystem::Impl::syncRagdolls(ecs::World& w, bool simulating) {
    ecs::Registry& reg = w.registry();
    for (auto it = ragdolls.begin(); it != ragdolls.end();) {
        ecs::Entity e{ecs::EntityId{it->first}, &w};
        const ecs::Ragdoll* r = e.valid() ? reg.tryGet<ecs::Ragdoll>(e.id) : nullptr;
        bool keep = simulating && r != nullptr && r->active && e.activeInHierarchy() &&
                    r->runtime == it->second.runtime;
        if (keep) {
            ++it;
            continue;
        }
        removeRagdollBodies(it->second, r != nullptr ? r->blend_out : 0);
        ragdollOwners.erase(it->first);
        it = ragdolls.erase(it);
    }
    if (simulating) {
        if (const ecs::StorageBase* storage = reg.find<ecs::Ragdoll>()) {
            std::vector<ecs::EntityId> ids(storage->entities().begin(), storage->entities().end());
            for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
                ecs::Entity e{*it, &w};
                ecs::Ragdoll& r = reg.get<ecs::Ragdoll>(*it);
                if (!r.active) {
                    if (r.runtime) {
                        r.runtime->impulses.clear();
                    }
                    continue;
                }
                if (ragdolls.count(ecs::toBits(*it)) == 0 && e.activeInHierarchy() && r.runtime &&
                    r.runtime->ready && !r.runtime->bones.empty()) {
                    createRagdoll(w, e, r, r.runtime);
                }
            }
        }
    }
    for (auto& [id, record] : ragdolls) {
        if (!record.runtime) {
            continue;
        }
        for (const ecs::RagdollRuntime::Impulse& push : record.runtime->impulses) {
            std::size_t part = 0;
            if (push.bone >= 0 && std::size_t(push.bone) < record.parts.size()) {
                part = std::size_t(push.bone);
            } else if (push.atPoint == 1) {
                float best = 0;
                for (std::size_t j = 0; j < record.currentPositions.size(); ++j) {
                    core::Vec3 d = record.currentPositions[j] - push.point;
                    float dd = core::dot(d, d);
                    if (j == 0 || dd < best) {
                        best = dd;
                        part = j;
                    }
                }
            }
            BodyRecord* body =
                part < record.parts.size() ? this->record(record.parts[part]) : nullptr;
            if (body == nullptr || body->motion != Motion::Dynamic) {
                continue;
            }
            btRigidBody& b = *body->body;
            if (push.atPoint == 1) {
                b.applyImpulse(toBt(push.impulse), toBt(push.point) - b.getCenterOfMassPosition());
            } else {
                b.applyCentralImpulse(toBt(push.impulse));
            }
            b.activate(true);
        }
        record.runtime->impulses.clear();
    }
}

void PhysicsSystem::Impl::createRagdoll(ecs::World& w, ecs::Entity entity,
                                        const ecs::Ragdoll& ragdoll,
                                        const std::shared_ptr<ecs::RagdollRuntime>& runtime) {
    std::uint32_t key = ecs::toBits(entity.id);
    std::string problem;
    if (!bonesValid(*runtime, problem)) {
        if (refusedRagdolls.insert(key).second) {
            std::cerr << "[Fisica] Ragdoll de " << entity.name() << ": " << problem << '\n';
        }
        return;
    }
    refusedRagdolls.erase(key);
    ecs::Registry& reg = w.registry();
    const ecs::EntityInfo* info = reg.tryGet<ecs::EntityInfo>(entity.id);
    ObjectLayer layer = makeObjectLayer(std::clamp(info ? info->layer : 0, 0, 31), false);
    float dt = std::max(0.001f, runtime->poseDt);

    RagdollEntry record;
    record.runtime = runtime;
    std::vector<core::Vec3> directions;
    float lowest = 1e30f;
    for (ecs::RagdollRuntime::Bone& bone : runtime->bones) {
        core::Vec3 p;
        core::Quat q;
        core::Vec3 scale;
        core::decompose(bone.world, p, q, scale);
        q = unitOr(q);
        core::Vec3 v = bone.tip - p;
        float len = length(v);
        core::Vec3 dir = len > 1e-5f ? v * (1 / len) : core::rotate(q, {0, 1, 0});
        float boneLength = std::max(0.02f, len);
        float half = boneLength / 2;
        float radius =
            bone.radius > 0 ? std::clamp(bone.radius, 0.01f, std::max(0.01f, half)) : 0.01f;
        float cylinder = std::max(0.005f, half - radius);
        core::Quat k = fromUp(dir);
        core::Vec3 centre = p + dir * half;

        core::Vec3 linear;
        core::Vec3 angular;
        if (ragdoll.inherit_velocity && runtime->hasPrevious) {
            core::Vec3 pp;
            core::Quat pq;
            core::Vec3 ps;
            core::decompose(bone.previousWorld, pp, pq, ps);
            pq = unitOr(pq);
            core::Vec3 previousAxis = core::rotate(pq, core::rotate(core::conjugate(q), dir));
            linear = (centre - (pp + previousAxis * half)) * (1 / dt);
            core::Quat d = core::quatMul(q, core::conjugate(pq));
            if (d.w < 0) {
                d = {-d.x, -d.y, -d.z, -d.w};
            }
            float angle = 2 * std::acos(std::clamp(d.w, -1.0f, 1.0f));
            float s = std::sqrt(std::max(0.0f, 1 - d.w * d.w));
            if (s > 1e-5f) {
                angular = core::Vec3{d.x, d.y, d.z} * (angle / s / dt);
            }
            linear = capLength(linear, kMaxInheritedSpeed);
            angular = capLength(angular, kMaxInheritedSpeed);
        }

        auto holder = std::make_shared<ShapeHolder>();
        auto capsule = std::make_unique<btCapsuleShape>(radius, 2 * cylinder);
        holder->top = capsule.get();
        holder->top->calculateLocalInertia(1, holder->unitInertia);
        holder->shapes.push_back(std::move(capsule));
        float mass = std::max(0.05f, bone.mass);
        BodyId id =
            createBody(holder, centre, k, Motion::Dynamic, layer, key, false, [&](BodySettings& s) {
                s.friction = ragdoll.friction;
                s.restitution = 0;
                s.linearDamping = std::max(0.0f, ragdoll.damping);
                s.angularDamping = std::max(0.0f, ragdoll.damping) + 0.05f;
                s.mass = mass;
                // Thin limbs must not tunnel through floors.
                s.continuous = true;
                s.linearVelocity = linear;
                s.angularVelocity = angular;
            });
        record.parts.push_back(id);
        if (id != kNoBody) {
            ragdollPartBodies.insert(id);
        }
        record.localRotations.push_back(core::quatMul(core::conjugate(q), k));
        record.halfLengths.push_back(half);
        record.halfHeights.push_back(cylinder);
        record.radii.push_back(radius);
        record.previousPositions.push_back(centre);
        record.currentPositions.push_back(centre);
        record.previousRotations.push_back(k);
        record.currentRotations.push_back(k);
        bone.physicsPosition = p;
        bone.physicsRotation = q;
        directions.push_back(dir);
        lowest = std::min(lowest, centre.y - cylinder * std::fabs(dir.y) - radius);
    }

    for (std::size_t i = 0; i < runtime->bones.size(); ++i) {
        const ecs::RagdollRuntime::Bone& bone = runtime->bones[i];
        if (bone.parent < 0) {
            continue;
        }
        BodyRecord* parent = this->record(record.parts[std::size_t(bone.parent)]);
        BodyRecord* child = this->record(record.parts[i]);
        if (parent == nullptr || child == nullptr) {
            continue;
        }
        // The joint's frame: twist about the bone, swing across it; both bodies share it.
        btVector3 twist = toBt(directions[i]);
        btVector3 reference =
            std::fabs(directions[i].y) < 0.9f ? btVector3(0, 1, 0) : btVector3(1, 0, 0);
        btVector3 plane = twist.cross(reference);
        if (plane.length() <= 1e-6f) {
            btVector3 unused;
            btPlaneSpace1(twist, plane, unused);
        }
        plane.normalize();
        btVector3 normal = twist.cross(plane);
        btMatrix3x3 basis(twist.x(), plane.x(), normal.x(), twist.y(), plane.y(), normal.y(),
                          twist.z(), plane.z(), normal.z());
        btTransform frame(basis, toBt(bone.physicsPosition));
        btRigidBody& a = *parent->body;
        btRigidBody& b = *child->body;
        auto joint = std::make_unique<btConeTwistConstraint>(
            a, b, a.getCenterOfMassTransform().inverse() * frame,
            b.getCenterOfMassTransform().inverse() * frame);
        float swing = std::clamp(bone.swing, 1.0f, 179.0f) * core::kDegToRad;
        float twistLimit = std::clamp(bone.twist, 0.5f, 179.0f) * core::kDegToRad;
        if (!std::isfinite(swing)) {
            swing = core::kDegToRad;
        }
        if (!std::isfinite(twistLimit)) {
            twistLimit = 0.5f * core::kDegToRad;
        }
        joint->setLimit(swing, swing, twistLimit);
        dynamics->addConstraint(joint.get(), true);
        RagdollJoint entry;
        entry.constraint = std::move(joint);
        entry.parent = parent->id;
        entry.child = child->id;
        entry.maxFrictionTorque = std::max(0.0f, ragdoll.joint_friction) * bone.mass;
        record.joints.push_back(std::move(entry));
    }

    record.follow = ragdoll.follow_entity;
    core::Vec3 at = entity.worldPosition();
    const core::Vec3& root = runtime->bones.front().physicsPosition;
    record.followOffset = {root.x - at.x, lowest - at.y, root.z - at.z};
    runtime->simulated = true;
    runtime->poseWritten = true;
    runtime->blendOutLeft = 0;
    for (ecs::Entity a = entity.parent(); a.valid(); a = a.parent()) {
        if (reg.has<CharacterController>(a.id)) {
            ragdollOwners[key] = ecs::toBits(a.id);
            break;
        }
    }
    std::cout << "[Fisica] Ragdoll de " << entity.name() << ": " << record.parts.size()
              << " cuerpos, " << record.joints.size() << " articulaciones\n";
    ragdolls[key] = std::move(record);
}

void PhysicsSystem::Impl::removeRagdollBodies(RagdollEntry& record, float blendOut) {
    if (running()) {
        for (RagdollJoint& joint : record.joints) {
            dynamics->removeConstraint(joint.constraint.get());
        }
    }
    record.joints.clear();
    for (BodyId id : record.parts) {
        ragdollPartBodies.erase(id);
        BodyRecord* r = running() ? this->record(id) : nullptr;
        if (r == nullptr) {
            continue;
        }
        bodyOwners.erase(id);
        endContactsOf(id);
        wakeAround(*r->body, 0.25f);
        destroyBody(id);
    }
    record.parts.clear();
    if (record.runtime) {
        record.runtime->simulated = false;
        float t = std::isfinite(blendOut) ? std::max(0.0f, blendOut) : 0.0f;
        record.runtime->blendOutTime = record.runtime->blendOutLeft = t;
        record.runtime->impulses.clear();
    }
}

void PhysicsSystem::Impl::captureRagdollPoses() {
    for (auto& [id, record] : ragdolls) {
        for (std::size_t j = 0; j < record.parts.size(); ++j) {
            const BodyRecord* r = this->record(record.parts[j]);
            if (r == nullptr) {
                continue;
            }
            record.previousPositions[j] = record.currentPositions[j];
            record.previousRotations[j] = record.currentRotations[j];
            record.currentPositions[j] = bodyPosition(*r);
            record.currentRotations[j] = core::normalizeQuat(bodyRotation(*r));
        }
    }
}

void PhysicsSystem::Impl::applyJointFriction(float dt) {
    // A motor holding the relative spin at zero, never stronger than the friction torque.
    for (auto& [id, record] : ragdolls) {
        for (const RagdollJoint& joint : record.joints) {
            BodyRecord* a = this->record(joint.parent);
            BodyRecord* b = this->record(joint.child);
            if (a == nullptr || b == nullptr || joint.maxFrictionTorque <= 0) {
                continue;
            }
            btRigidBody& ba = *a->body;
            btRigidBody& bb = *b->body;
            btVector3 spin = bb.getAngularVelocity() - ba.getAngularVelocity();
            btScalar speed = spin.length();
            if (speed < 1e-6f) {
                continue;
            }
            btVector3 axis = spin / speed;
            btScalar k = axis.dot(ba.getInvInertiaTensorWorld() * axis) +
                         axis.dot(bb.getInvInertiaTensorWorld() * axis);
            if (k <= 0) {
                continue;
            }
            btScalar impulse = std::min<btScalar>(speed / k, joint.maxFrictionTorque * dt);
            ba.applyTorqueImpulse(axis * impulse);
            bb.applyTorqueImpulse(-axis * impulse);
        }
    }
}

void PhysicsSystem::Impl::writeBackRagdolls(ecs::World& w, float alpha) {
    float t = std::clamp(alpha, 0.0f, 1.0f);
    for (auto& [id, record] : ragdolls) {
        if (!record.runtime || record.runtime->bones.size() != record.parts.size()) {
            continue;
        }
        float lowest = 1e30f;
        for (std::size_t j = 0; j < record.parts.size(); ++j) {
            core::Quat k =
                slerpShortest(record.previousRotations[j], record.currentRotations[j], t);
            ecs::RagdollRuntime::Bone& bone = record.runtime->bones[j];
            bone.physicsRotation =
                core::normalizeQuat(core::quatMul(k, core::conjugate(record.localRotations[j])));
            core::Vec3 c = record.previousPositions[j] +
                           (record.currentPositions[j] - record.previousPositions[j]) * t;
            core::Vec3 axis = core::rotate(k, {0, 1, 0});
            bone.physicsPosition = c - axis * record.halfLengths[j];
            lowest =
                std::min(lowest, c.y - std::fabs(axis.y) * record.halfHeights[j] - record.radii[j]);
        }
        record.runtime->poseWritten = true;
        ecs::Entity e{ecs::EntityId{id}, &w};
        if (record.follow && e.valid() && !record.parts.empty()) {
            const core::Vec3& root = record.runtime->bones.front().physicsPosition;
            e.setWorldPosition({root.x - record.followOffset.x, lowest - record.followOffset.y,
                                root.z - record.followOffset.z});
        }
    }
}

} // namespace quorlan::physics
