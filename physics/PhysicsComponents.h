// The physics components: a rigid body, the five collider shapes, the character controller, the
// wheeled vehicle and its wheels. Plain values read by the physics world and never written by
// it; member defaults are a new component's defaults. Fields reach files, scripts and tools only
// through the describe functions, whose keys and order are the file format.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"
#include "ecs/PropertyVisitor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::physics {

struct Rigidbody {
    // 0 "Estatico", 1 "Dinamico", 2 "Cinematico".
    std::int32_t type = 1;
    float mass = 1.0f;
    float linear_damping = 0.05f;
    float angular_damping = 0.05f;
    bool use_gravity = true;
    float gravity_scale = 1.0f;
    bool freeze_pos_x = false;
    bool freeze_pos_y = false;
    bool freeze_pos_z = false;
    bool freeze_rot_x = false;
    bool freeze_rot_y = false;
    bool freeze_rot_z = false;
    core::Vec3 initial_velocity;
    core::Vec3 initial_angular_velocity;
    bool continuous = false;
    bool allow_sleep = true;
    // Layer masks: bit i is collision layer i. Exclusion wins over inclusion.
    std::uint32_t include_layers = 0;
    std::uint32_t exclude_layers = 0;
    bool interpolate = true;
};

// The fields every collider starts with.
struct ColliderCommon {
    bool is_trigger = false;
    float friction = 0.6f;
    float bounciness = 0.0f;
    std::uint32_t include_layers = 0;
    std::uint32_t exclude_layers = 0;
};

struct BoxCollider : ColliderCommon {
    // Full edge lengths.
    core::Vec3 size{1, 1, 1};
    core::Vec3 center;
};

struct SphereCollider : ColliderCommon {
    float radius = 0.5f;
    core::Vec3 center;
};

struct CapsuleCollider : ColliderCommon {
    float radius = 0.5f;
    // Total, both hemispheres included.
    float height = 2.0f;
    // 0 "X", 1 "Y", 2 "Z".
    std::int32_t axis = 1;
    core::Vec3 center;
};

// Built from the model of the entity's own mesh.
struct MeshCollider : ColliderCommon {
    bool convex = false;
};

struct PlaneCollider : ColliderCommon {};

struct CharacterController {
    float height = 2.0f;
    float radius = 0.4f;
    core::Vec3 center{0, 1, 0};
    float slope_limit = 45.0f;
    float step_offset = 0.35f;
    float skin_width = 0.02f;
    bool stick_to_floor = true;
    float mass = 70.0f;
    float push_strength = 300.0f;
    bool push_rigidbodies = true;
    // 0 "Manual (script)", 1 "Integrado".
    std::int32_t movement = 1;
    bool keyboard = true;
    float walk_speed = 4.0f;
    float run_speed = 7.5f;
    float crouch_speed = 2.0f;
    float acceleration = 40.0f;
    float air_control = 0.35f;
    float jump_height = 1.2f;
    std::int32_t max_jumps = 1;
    float coyote_time = 0.12f;
    float gravity_scale = 1.0f;
    float crouch_height = 1.2f;
    bool rotate_to_movement = true;
    float rotation_speed = 720.0f;
};

// x: rpm from 0 to 1 between min_rpm and max_rpm; y: torque as a share of engine_torque.
struct TorquePoint {
    float x = 0.0f;
    float y = 1.0f;
};

struct GearRatio {
    float ratio = 1.0f;
};

struct Vehicle {
    float engine_torque = 500.0f;
    float min_rpm = 1000.0f;
    float max_rpm = 6000.0f;
    std::vector<TorquePoint> torque_curve{{0.0f, 0.8f}, {0.66f, 1.0f}, {1.0f, 0.8f}};
    float engine_inertia = 0.5f;
    float engine_damping = 0.2f;
    bool automatic = true;
    // Forward gears, first gear first.
    std::vector<GearRatio> gears{{2.66f}, {1.78f}, {1.3f}, {1.0f}, {0.74f}};
    float reverse_ratio = 2.9f;
    float shift_up_rpm = 4000.0f;
    float shift_down_rpm = 2000.0f;
    float shift_time = 0.5f;
    float clutch_strength = 10.0f;
    float final_drive = 3.42f;
    float limited_slip = 1.4f;
    float front_torque_split = 0.5f;
    float max_pitch_roll = 60.0f;
    bool anti_roll_bars = true;
    float anti_roll_stiffness = 1500.0f;
    core::Vec3 center_of_mass_offset;
    bool keyboard = true;
    bool use_input_actions = true;
    std::string drive_action = "Move";
    std::string handbrake_action = "Jump";
    std::string brake_action;
    std::string shift_up_action;
    std::string shift_down_action;
    float steer_speed = 5.0f;
    Uuid engine_sound;
    float engine_pitch_min = 0.7f;
    float engine_pitch_max = 2.0f;
    float engine_volume_min = 0.4f;
    float engine_volume_max = 1.0f;
    Uuid skid_sound;
    Uuid skid_particles;
    float skid_threshold = 0.15f;
};

struct WheelCollider {
    float radius = 0.38f;
    float width = 0.25f;
    float mass = 20.0f;
    float suspension_min = 0.05f;
    float suspension_max = 0.35f;
    float suspension_preload = 0.0f;
    float spring_frequency = 1.6f;
    float damping = 0.5f;
    // Degrees; 0 does not steer.
    float max_steer_angle = 0.0f;
    bool drive = true;
    float max_brake_torque = 1500.0f;
    float max_handbrake_torque = 0.0f;
    float grip = 1.0f;
    float forward_extremum_slip = 0.06f;
    float forward_extremum_value = 1.2f;
    float forward_asymptote_slip = 0.2f;
    float forward_asymptote_value = 1.0f;
    float sideways_extremum_slip = 3.0f;
    float sideways_extremum_value = 1.2f;
    float sideways_asymptote_slip = 20.0f;
    float sideways_asymptote_value = 1.0f;
    Uuid visual;
};

void describeRigidbody(Rigidbody& component, ecs::PropertyVisitor& visitor);
void describeBoxCollider(BoxCollider& component, ecs::PropertyVisitor& visitor);
void describeSphereCollider(SphereCollider& component, ecs::PropertyVisitor& visitor);
void describeCapsuleCollider(CapsuleCollider& component, ecs::PropertyVisitor& visitor);
void describeMeshCollider(MeshCollider& component, ecs::PropertyVisitor& visitor);
void describePlaneCollider(PlaneCollider& component, ecs::PropertyVisitor& visitor);
void describeCharacterController(CharacterController& component, ecs::PropertyVisitor& visitor);
void describeVehicle(Vehicle& component, ecs::PropertyVisitor& visitor);
void describeWheelCollider(WheelCollider& component, ecs::PropertyVisitor& visitor);

inline void describeComponent(Rigidbody& c, ecs::PropertyVisitor& v) {
    describeRigidbody(c, v);
}
inline void describeComponent(BoxCollider& c, ecs::PropertyVisitor& v) {
    describeBoxCollider(c, v);
}
inline void describeComponent(SphereCollider& c, ecs::PropertyVisitor& v) {
    describeSphereCollider(c, v);
}
inline void describeComponent(CapsuleCollider& c, ecs::PropertyVisitor& v) {
    describeCapsuleCollider(c, v);
}
inline void describeComponent(MeshCollider& c, ecs::PropertyVisitor& v) {
    describeMeshCollider(c, v);
}
inline void describeComponent(PlaneCollider& c, ecs::PropertyVisitor& v) {
    describePlaneCollider(c, v);
}
inline void describeComponent(CharacterController& c, ecs::PropertyVisitor& v) {
    describeCharacterController(c, v);
}
inline void describeComponent(Vehicle& c, ecs::PropertyVisitor& v) {
    describeVehicle(c, v);
}
inline void describeComponent(WheelCollider& c, ecs::PropertyVisitor& v) {
    describeWheelCollider(c, v);
}

} // namespace quorlan::physics
