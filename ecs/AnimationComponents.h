// Built-in components that animate characters: the animator, inverse kinematics and procedural
// animation. Plain values whose member defaults are those of a new component.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"
#include "ecs/PropertyVisitor.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorlan::ecs {

struct Animator {
    AssetRef controller;
    // -1 is the rest pose.
    std::int32_t clip = 0;
    // Chooses the clip by name when not empty.
    std::string clip_name;
    float speed = 1;
    bool loop = true;
    bool playing = true;
    float time = 0;
    float blend_time = 0.2f;

    // The controller's run-time state, kept by render sync and scripts. Never a field, but
    // copied with the component.
    std::int32_t state = -1;
    float stateTime = 0;
    std::unordered_map<std::string, float> parameters;
    // A pending cross-fade: target state (empty for none), its length and its blend kind.
    std::string crossFadeState;
    float crossFadeSeconds = 0.15f;
    bool crossFadeInertial = true;
    std::string currentState;
    std::int32_t lastTransition = -1;
    bool controllerStarted = false;
};

// One of the four limbs; its keys are the limb's prefix followed by a suffix.
struct IkLimb {
    Uuid target;
    Uuid hint;
    float weight = 1;
    bool rotation = false;
    bool use_position = false;
    core::Vec3 position;
};

// A chain of another skeleton (legs, necks, tails): the end bone and how many bones above it
// bend.
struct IkChain {
    std::string bone;
    std::int32_t length = 2;
    bool ground = false;
    Uuid target;
    Uuid hint;
    float weight = 1;
    bool match_rotation = false;
    bool use_position = false;
    core::Vec3 position;
};

struct InverseKinematics {
    bool enabled = true;
    IkLimb left_hand;
    IkLimb right_hand;
    IkLimb left_foot;
    IkLimb right_foot;
    Uuid look_at;
    float look_weight = 1;
    float look_max_angle = 70;
    // Empty: the head.
    std::string look_bone;
    std::int32_t look_chain = 2;
    bool look_use_position = false;
    core::Vec3 look_position;
    bool foot_grounding = false;
    float grounding_weight = 1;
    float max_step = 0.5f;
    bool align_feet = true;
    bool foot_locking = false;
    float foot_lock_speed = 0.5f;
    float foot_lock_release = 0.3f;
    bool align_body = true;
    float body_align_weight = 1;
    std::vector<IkChain> chains;
};

struct SpringBone {
    std::string bone;
    float stiffness = 40;
    float damping = 0.2f;
    float gravity = 4;
    float radius = 0.03f;
};

struct ProceduralLeg {
    std::string bone;
    // -1: automatic.
    std::int32_t group = -1;
};

struct BoneNoise {
    std::string bone;
    float amplitude = 4;
    // Hertz.
    float frequency = 0.4f;
};

struct ProceduralAnimation {
    bool enabled = true;
    std::vector<SpringBone> springs;
    bool body_colliders = true;
    std::vector<ProceduralLeg> legs;
    float step_distance = 0.35f;
    float step_height = 0.12f;
    float step_duration = 0.22f;
    float step_overshoot = 0.5f;
    bool adjust_body = true;
    float body_weight = 1;
    bool breathing = false;
    // Breaths per minute.
    float breath_rate = 14;
    float breath_amount = 2.5f;
    bool lean = false;
    float lean_amount = 10;
    std::vector<BoneNoise> noise;
};

void describeAnimator(Animator& component, PropertyVisitor& visitor);
void describeInverseKinematics(InverseKinematics& component, PropertyVisitor& visitor);
// Opens the limb's group (closed by default) and visits its six fields under prefix + suffix.
void describeIkLimb(PropertyVisitor& visitor, const char* label, const char* prefix, IkLimb& limb);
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
