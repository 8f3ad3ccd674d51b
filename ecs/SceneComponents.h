// Built-in components read by rendering and the overlays: mesh renderers, lights, cameras,
// decals and the on-screen statistics panel. Each is a plain value whose member defaults are the
// defaults a new component has; its fields reach files, scripts and tools only through its
// describe function.
#pragma once

#include "core/Math.h"
#include "ecs/PropertyVisitor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorlan::ecs {

// Mesh data built by code (scripts, splines, editable meshes).
struct Mesh;

struct MeshRenderer {
    AssetRef model;
    std::int32_t part = 0;
    bool visible = true;
    // 0 "No", 1 "Si", 2 "Solo sombras".
    std::int32_t cast_shadows = 1;
    float lightmap_scale = 1;
    core::Vec3 tint{1, 1, 1};
    float alpha = 1;
    float emission_scale = 1;
    bool receive_decals = true;
    bool smooth_fade = false;
    // Files carry x, y, z under "instance_dataN" and w under "instance_dataN_w".
    core::Vec4 instance_data0;
    core::Vec4 instance_data1;
    std::vector<AssetRef> materials;
    // A mesh built by code, drawn in place of the model; copies share it.
    std::shared_ptr<Mesh> mesh;
};

struct Light {
    // 0 "Direccional", 1 "Puntual", 2 "Foco".
    std::int32_t type = 1;
    core::Vec3 color{1, 0.85f, 0.6f};
    float intensity = 12;
    float range = 18;
    float inner_angle = 14;
    float outer_angle = 24;
    bool cast_shadows = true;
    float shadow_strength = 1;
    float source_radius = 0.05f;
    // 0 "Mixta", 1 "Horneada", 2 "Solo tiempo real".
    std::int32_t bake_mode = 0;
};

struct Camera {
    float fov = 70;
    float near = 0.1f;
    float far = 2000;
    bool is_main = true;
    bool orthographic = false;
    float ortho_size = 5;
    AssetRef target_texture;
};

struct Decal {
    // 0 "Estampa" (stamp), 1 "Charco" (puddle), 2 "Humedad" (wetness).
    std::int32_t type = 0;
    // Images are paths inside the game's Assets folder, not asset references.
    std::string texture;
    core::Vec3 color{1, 1, 1};
    float opacity = 1;
    float amount = 1;
    bool follow_rain = false;
    float roughness = 0.5f;
    float roughness_amount = 0;
    float metallic = 0;
    std::string normal_texture;
    float normal_strength = 1;
    std::string orm_texture;
    std::string emission_texture;
    core::Vec3 emission_color{1, 1, 1};
    float emission_intensity = 0;
    float edge_softness = 0.15f;
    float max_angle = 60;
};

struct Profiler {
    bool show_fps = true;
    bool show_cpu = true;
    bool show_gpu = true;
    bool show_memory = true;
    bool show_graph = true;
    // 0 "Arriba derecha", 1 "Arriba izquierda", 2 "Abajo derecha", 3 "Abajo izquierda".
    std::int32_t corner = 0;
    float scale = 1;
    float opacity = 0.75f;
};

void describeMeshRenderer(MeshRenderer& component, PropertyVisitor& visitor);
void describeLight(Light& component, PropertyVisitor& visitor);
void describeCamera(Camera& component, PropertyVisitor& visitor);
void describeDecal(Decal& component, PropertyVisitor& visitor);
void describeProfiler(Profiler& component, PropertyVisitor& visitor);

inline void describeComponent(MeshRenderer& c, PropertyVisitor& v) {
    describeMeshRenderer(c, v);
}
inline void describeComponent(Light& c, PropertyVisitor& v) {
    describeLight(c, v);
}
inline void describeComponent(Camera& c, PropertyVisitor& v) {
    describeCamera(c, v);
}
inline void describeComponent(Decal& c, PropertyVisitor& v) {
    describeDecal(c, v);
}
inline void describeComponent(Profiler& c, PropertyVisitor& v) {
    describeProfiler(c, v);
}

} // namespace quorlan::ecs
