// The components of the camera rigs: virtual cameras, the brain on the real camera that shows
// the chosen one, dolly tracks and the carts that ride them, and cinematic sequences of shots.
// Plain values whose member defaults are those of a new component; the rest of the engine reaches
// them by name once registerCinemaComponents has run.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"
#include "ecs/ComponentRegistry.h"
#include "ecs/PropertyVisitor.h"

#include <cstdint>
#include <vector>

namespace quorlan::cinema {

// Position units of a rail: 0 "Metros", 1 "Normalizado (0-1)", 2 "Unidades de punto".
// Blend curves: 0 "Corte", 1 "Suave (entrada y salida)", 2 "Lineal", 3 "Suave al entrar",
// 4 "Suave al salir" (the curves of ecs::evaluateEasing).

struct VirtualCamera {
    // The live camera is the one with the highest priority.
    std::int32_t priority = 10;
    // Vertical degrees.
    float fov = 60;
    float dutch = 0;
    Uuid follow;
    Uuid look_at;
    // 0 "Nada", 1 "Transposer (distancia fija)", 2 "Riel (Tracked Dolly)", 3 "Orbita",
    // 4 "Pegada al objetivo".
    std::int32_t body = 0;
    // 0 "Ejes del mundo", 1 "Ejes del objetivo".
    std::int32_t binding = 0;
    core::Vec3 follow_offset{0, 2.5f, 6};
    // Seconds per axis.
    core::Vec3 damping{1, 1, 1};
    float orbit_radius = 6;
    float orbit_height = 2;
    float orbit_angle = 0;
    // Degrees per second.
    float orbit_speed = 20;
    // An entity with a DollyTrack.
    Uuid track;
    float path_position = 0;
    std::int32_t path_units = 1;
    bool auto_dolly = true;
    float auto_dolly_offset = 0;
    float dolly_damping = 0.5f;
    // 0 "Nada", 1 "Composer (mirar con suavidad)", 2 "Mirar al instante",
    // 3 "Igual que el objetivo Follow".
    std::int32_t aim = 1;
    core::Vec3 look_offset{0, 1, 0};
    float aim_damping = 0.4f;
    float noise_amplitude = 0;
    // Hertz.
    float noise_frequency = 0.5f;
};

struct CameraBrain {
    // Seconds; 0 cuts.
    float default_blend = 1.5f;
    std::int32_t curve = 1;
    bool update_in_editor = true;
};

struct DollyWaypoint {
    // In the track entity's local space.
    core::Vec3 position;
    // Degrees.
    float roll = 0;
    // The outgoing handle as an offset from the point; the incoming one is its opposite. Zero
    // means automatic.
    core::Vec3 tangent;
};

struct DollyTrack {
    std::vector<DollyWaypoint> waypoints{
        {{-4, 0, 0}, 0, {}}, {{0, 0, -3}, 0, {}}, {{4, 0, 0}, 0, {}}};
    // 0 "Suave (automatica)", 1 "Bezier (asas editables)".
    std::int32_t mode = 0;
    bool looped = false;
    std::int32_t resolution = 16;
};

struct DollyCart {
    Uuid track;
    // Units per second.
    float speed = 2;
    float position = 0;
    std::int32_t units = 0;
    bool orient_to_path = true;
    bool play_in_editor = false;
};

struct SequenceShot {
    // A virtual camera.
    Uuid camera;
    float start = 0;
    float duration = 3;
    float blend_in = 1;
    std::int32_t curve = 1;
};

struct SequenceActivation {
    Uuid entity;
    float start = 0;
    float end = 2;
};

struct CinematicSequence {
    std::vector<SequenceShot> shots;
    std::vector<SequenceActivation> activations;
    bool play_on_start = true;
    bool loop = false;
    float speed = 1;
};

void describeVirtualCamera(VirtualCamera& component, ecs::PropertyVisitor& visitor);
void describeCameraBrain(CameraBrain& component, ecs::PropertyVisitor& visitor);
void describeDollyTrack(DollyTrack& component, ecs::PropertyVisitor& visitor);
void describeDollyCart(DollyCart& component, ecs::PropertyVisitor& visitor);
void describeCinematicSequence(CinematicSequence& component, ecs::PropertyVisitor& visitor);

inline void describeComponent(VirtualCamera& c, ecs::PropertyVisitor& v) {
    describeVirtualCamera(c, v);
}
inline void describeComponent(CameraBrain& c, ecs::PropertyVisitor& v) {
    describeCameraBrain(c, v);
}
inline void describeComponent(DollyTrack& c, ecs::PropertyVisitor& v) {
    describeDollyTrack(c, v);
}
inline void describeComponent(DollyCart& c, ecs::PropertyVisitor& v) {
    describeDollyCart(c, v);
}
inline void describeComponent(CinematicSequence& c, ecs::PropertyVisitor& v) {
    describeCinematicSequence(c, v);
}

// Registers the five types under "VirtualCamera", "CameraBrain", "DollyTrack", "DollyCart" and
// "CinematicSequence"; a second call changes nothing.
void registerCinemaComponents();

} // namespace quorlan::cinema

namespace quorlan::ecs {

// The brain's three fields are visited directly, without the counting wrapper; the result is
// the same.
template <> struct ComponentHooks<cinema::CameraBrain> : GenericHooks<cinema::CameraBrain> {
    static bool visit(World& world, EntityId entity, PropertyVisitor& visitor);
};

} // namespace quorlan::ecs
