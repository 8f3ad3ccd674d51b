// Built-in components of a character's rig: skeleton, bone sockets, physical bones and their
// colliders, and the ragdoll. Plain values whose member defaults are those of a new component.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"
#include "ecs/PropertyVisitor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorlan::ecs {

// A bone posed on top of the animation.
struct SkeletonBone {
    std::string bone;
    // Euler degrees.
    core::Vec3 rotation;
    core::Vec3 position;
    core::Vec3 scale{1, 1, 1};
    float weight = 1;
};

struct Skeleton {
    bool show_bones = true;
    bool show_names = false;
    float bone_size = 1;
    std::string selected;
    std::vector<SkeletonBone> bones;
};

struct BoneSocket {
    // Bone of an ancestor's (or sibling's) model; empty for none.
    std::string bone;
    // 0 "Seguir al hueso": the entity follows the bone; 1 "Mover el hueso": the bone follows it.
    std::int32_t mode = 0;
    // In the bone's axes.
    core::Vec3 position;
    core::Vec3 rotation;
    bool drive_position = false;
    float weight = 1;
    // Files carry the key only when it is true.
    bool bone_object = false;
};

struct PhysBoneChain {
    std::string bone;
    // Bone names that do not move, separated by commas.
    std::string ignore;
    float pull = 0.2f;
    float spring = 0.2f;
    float stiffness = 0.2f;
    float gravity = 0;
    float gravity_falloff = 0;
    float immobile = 0;
    // 0: free.
    float max_angle = 0;
    float radius = 0.02f;
    // Negative: the same as `radius`.
    float radius_tip = -1;
    float end_length = 0;
    bool collide = true;
};

struct PhysBones {
    bool enabled = true;
    std::vector<PhysBoneChain> chains;
    // Entities with a PhysBoneCollider; empty means every one of the scene.
    std::vector<Uuid> colliders;
};

struct PhysBoneCollider {
    // 0 "Esfera", 1 "Capsula", 2 "Plano".
    std::int32_t shape = 0;
    float radius = 0.1f;
    float height = 0.3f;
    core::Vec3 offset;
    bool inside = false;
};

struct RagdollBone {
    std::string bone;
    // The three zeros mean "automatic".
    float radius = 0;
    float length = 0;
    float mass = 0;
    float swing = 40;
    float twist = 20;
};

// The state of one simulated ragdoll, shared by render sync and the physics world.
struct RagdollRuntime;

struct Ragdoll {
    bool active = false;
    // Kilograms, the whole body.
    float mass = 70;
    float blend = 1;
    float blend_out = 0.35f;
    float friction = 0.7f;
    float damping = 0.05f;
    float joint_friction = 1;
    bool follow_entity = true;
    bool inherit_velocity = true;
    std::vector<RagdollBone> bones;
    // Created by the ragdoll runtime when it first needs it; never copied to another entity.
    std::shared_ptr<RagdollRuntime> runtime;
};

void describeSkeleton(Skeleton& component, PropertyVisitor& visitor);
// Leaves `bone_object` out of the files' JSON writer while it is false.
void describeBoneSocket(BoneSocket& component, PropertyVisitor& visitor);
void describePhysBones(PhysBones& component, PropertyVisitor& visitor);
void describePhysBoneCollider(PhysBoneCollider& component, PropertyVisitor& visitor);
void describeRagdoll(Ragdoll& component, PropertyVisitor& visitor);

inline void describeComponent(Skeleton& c, PropertyVisitor& v) {
    describeSkeleton(c, v);
}
inline void describeComponent(BoneSocket& c, PropertyVisitor& v) {
    describeBoneSocket(c, v);
}
inline void describeComponent(PhysBones& c, PropertyVisitor& v) {
    describePhysBones(c, v);
}
inline void describeComponent(PhysBoneCollider& c, PropertyVisitor& v) {
    describePhysBoneCollider(c, v);
}
inline void describeComponent(Ragdoll& c, PropertyVisitor& v) {
    describeRagdoll(c, v);
}

} // namespace quorlan::ecs
