// Built-in components of a character's rig: skeleton, bone sockets, physical bones and their
// colliders, and the ragdoll.
#pragma once

#include "ecs/PropertyVisitor.h"

namespace quorlan::ecs {

// Their fields are not described yet: the describe functions visit nothing.
struct Skeleton {};
struct BoneSocket {};
struct PhysBones {};
struct PhysBoneCollider {};
struct Ragdoll {};

void describeSkeleton(Skeleton& component, PropertyVisitor& visitor);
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
