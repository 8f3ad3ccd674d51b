// Built-in components that animate characters: the animator, inverse kinematics and procedural
// animation.
#pragma once

#include "ecs/PropertyVisitor.h"

namespace quorlan::ecs {

// Their fields are not described yet: the describe functions visit nothing.
struct Animator {};
struct InverseKinematics {};
struct ProceduralAnimation {};

void describeAnimator(Animator& component, PropertyVisitor& visitor);
void describeInverseKinematics(InverseKinematics& component, PropertyVisitor& visitor);
void describeProceduralAnimation(ProceduralAnimation& component, PropertyVisitor& visitor);

inline void describeComponent(Animator& c, PropertyVisitor& v) {
    describeAnimator(c, v);
}
inline void describeComponent(InverseKinematics& c, PropertyVisitor& v) {
    describeInverseKinematics(c, v);
}
inline void describeComponent(ProceduralAnimation& c, PropertyVisitor& v) {
    describeProceduralAnimation(c, v);
}

} // namespace quorlan::ecs
