// The field lists of the nineteen built-in components: every call in order with its kind and the
// default of a new component, and which fields a tool that hides fields is offered per state.
#include "tests/support/FieldTable.h"

#include "anim/KeyframeAnimation.h"
#include "ecs/AnimationComponents.h"
#include "ecs/PostProcessing.h"
#include "ecs/RigComponents.h"
#include "ecs/SceneComponents.h"
#include "ecs/SkyComponents.h"
#include "world/Environment.h"

#include <gtest/gtest.h>

namespace quorlan::ecs {
namespace {

using test::ComponentTable;
using test::Field;
using test::kNone;
using test::setUp;
using test::v2;
using test::v3;
using K = test::Kind;

std::vector<Field> limb(const std::string& prefix, const char* label) {
    return {{label, K::Group, false},
            {prefix + "_target", K::Entity, kNone},
            {prefix + "_hint", K::Entity, kNone},
            {prefix + "_weight", K::Float, 1},
            {prefix + "_rotation", K::Bool, false},
            {prefix + "_use_position", K::Bool, false},
            {prefix + "_position", K::Position, v3(0, 0, 0)}};
}

std::vector<Field> concat(std::initializer_list<std::vector<Field>> parts) {
    std::vector<Field> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

const char* const kLightTypes = "Direccional|Puntual|Foco";

std::vector<ComponentTable> animationTables() {
    ComponentTable animator{"Animator",
                            {{"controller", K::Asset, kNone, "kind 4"},
                             {"clip", K::Int, 0, "-1..1024"},
                             {"clip_name", K::String, ""},
                             {"speed", K::Float, 1},
                             {"loop", K::Bool, true},
                             {"playing", K::Bool, true},
                             {"time", K::Float, 0},
                             {"blend_time", K::Float, 0.2}},
                            {{"no field depends on another", nullptr, {}}}};

    ComponentTable ik{
        "InverseKinematics",
        concat({{{"enabled", K::Bool, true}},
                limb("left_hand", "Mano izquierda"),
                limb("right_hand", "Mano derecha"),
                limb("left_foot", "Pie izquierdo"),
                limb("right_foot", "Pie derecho"),
                {{"Mirar", K::Group, false},
                 {"look_at", K::Entity, kNone},
                 {"look_weight", K::Float, 1},
                 {"look_max_angle", K::Float, 70},
                 {"look_bone", K::String, ""},
                 {"look_chain", K::Int, 2, "1..12"},
                 {"look_use_position", K::Bool, false},
                 {"look_position", K::Position, v3(0, 0, 0)},
                 {"Pies en el suelo", K::Group, true},
                 {"foot_grounding", K::Bool, false},
                 {"grounding_weight", K::Float, 1},
                 {"max_step", K::Float, 0.5},
                 {"align_feet", K::Bool, true},
                 {"foot_locking", K::Bool, false},
                 {"foot_lock_speed", K::Float, 0.5},
                 {"foot_lock_release", K::Float, 0.3},
                 {"align_body", K::Bool, true},
                 {"body_align_weight", K::Float, 1},
                 {"chains", K::Array, 0},
                 {"chains.bone", K::String, ""},
                 {"chains.length", K::Int, 2, "1..16"},
                 {"chains.ground", K::Bool, false},
                 {"chains.target", K::Entity, kNone},
                 {"chains.hint", K::Entity, kNone},
                 {"chains.weight", K::Float, 1},
                 {"chains.match_rotation", K::Bool, false},
                 {"chains.use_position", K::Bool, false},
                 {"chains.position", K::Position, v3(0, 0, 0)}}}),
        {{"points and locking off",
          nullptr,
          {"left_hand_position", "right_hand_position", "left_foot_position", "right_foot_position",
           "look_position", "foot_lock_speed", "foot_lock_release"}},
         {"left hand, look and locking on",
          setUp<InverseKinematics>([](InverseKinematics& c) {
              c.left_hand.use_position = true;
              c.look_use_position = true;
              c.foot_locking = true;
          }),
          {"right_hand_position", "left_foot_position", "right_foot_position"}}}};

    ComponentTable procedural{"ProceduralAnimation",
                              {{"enabled", K::Bool, true},
                               {"Huesos con muelle", K::Group, true},
                               {"springs", K::Array, 0},
                               {"springs.bone", K::String, ""},
                               {"springs.stiffness", K::Float, 40},
                               {"springs.damping", K::Float, 0.2},
                               {"springs.gravity", K::Float, 4},
                               {"springs.radius", K::Float, 0.03},
                               {"body_colliders", K::Bool, true},
                               {"Patas", K::Group, false},
                               {"legs", K::Array, 0},
                               {"legs.bone", K::String, ""},
                               {"legs.group", K::Int, -1, "-1..7"},
                               {"step_distance", K::Float, 0.35},
                               {"step_height", K::Float, 0.12},
                               {"step_duration", K::Float, 0.22},
                               {"step_overshoot", K::Float, 0.5},
                               {"adjust_body", K::Bool, true},
                               {"body_weight", K::Float, 1},
                               {"Capas", K::Group, false},
                               {"breathing", K::Bool, false},
                               {"breath_rate", K::Float, 14},
                               {"breath_amount", K::Float, 2.5},
                               {"lean", K::Bool, false},
                               {"lean_amount", K::Float, 10},
                               {"noise", K::Array, 0},
                               {"noise.bone", K::String, ""},
                               {"noise.amplitude", K::Float, 4},
                               {"noise.frequency", K::Float, 0.4}},
                              {{"no field depends on another", nullptr, {}}}};

    ComponentTable keyframes{
        "KeyframeAnimation",
        {{"play_on_start", K::Bool, true},
         {"loop", K::Enum, 1, "Una vez|En bucle|Ida y vuelta"},
         {"speed", K::Float, 1},
         {"start", K::Float, 0},
         {"end", K::Float, 4},
         {"fps", K::Float, 24},
         {"curves", K::Array, 0},
         {"curves.target", K::Entity, kNone},
         {"curves.component", K::String, ""},
         {"curves.property", K::String, ""},
         {"curves.channel", K::Int, 0, "0..3"},
         {"curves.extrapolation", K::Enum, 0, "Constante|Lineal|En ciclo"},
         {"curves.muted", K::Bool, false},
         {"curves.keys", K::String, ""}},
        {{"tools never see the curves",
          nullptr,
          {"curves", "curves.target", "curves.component", "curves.property", "curves.channel",
           "curves.extrapolation", "curves.muted", "curves.keys"}}}};
    return {animator, ik, procedural, keyframes};
}

std::vector<ComponentTable> rigTables() {
    ComponentTable skeleton{"Skeleton",
                            {{"show_bones", K::Bool, true},
                             {"show_names", K::Bool, false},
                             {"bone_size", K::Float, 1},
                             {"selected", K::String, ""},
                             {"bones", K::Array, 0},
                             {"bones.bone", K::String, ""},
                             {"bones.rotation", K::Rotation, v3(0, 0, 0)},
                             {"bones.position", K::Position, v3(0, 0, 0)},
                             {"bones.scale", K::Scale, v3(1, 1, 1)},
                             {"bones.weight", K::Float, 1}},
                            {}};

    ComponentTable socket{
        "BoneSocket",
        {{"bone", K::String, ""},
         {"mode", K::Enum, 0, "Seguir al hueso|Mover el hueso"},
         {"position", K::Position, v3(0, 0, 0)},
         {"rotation", K::Rotation, v3(0, 0, 0)},
         {"drive_position", K::Bool, false},
         {"weight", K::Float, 1},
         {"bone_object", K::Bool, false}},
        {{"following the bone", nullptr, {"drive_position", "weight"}},
         {"moving the bone", setUp<BoneSocket>([](BoneSocket& c) { c.mode = 1; }), {}}}};

    ComponentTable physBones{"PhysBones",
                             {{"enabled", K::Bool, true},
                              {"chains", K::Array, 0},
                              {"chains.bone", K::String, ""},
                              {"chains.ignore", K::String, ""},
                              {"chains.pull", K::Float, 0.2},
                              {"chains.spring", K::Float, 0.2},
                              {"chains.stiffness", K::Float, 0.2},
                              {"chains.gravity", K::Float, 0},
                              {"chains.gravity_falloff", K::Float, 0},
                              {"chains.immobile", K::Float, 0},
                              {"chains.max_angle", K::Float, 0},
                              {"chains.radius", K::Float, 0.02},
                              {"chains.radius_tip", K::Float, -1},
                              {"chains.end_length", K::Float, 0},
                              {"chains.collide", K::Bool, true},
                              {"colliders", K::Array, 0},
                              {"colliders.entity", K::Entity, kNone}},
                             {}};

    auto shape = [](std::int32_t s) {
        return setUp<PhysBoneCollider>([s](PhysBoneCollider& c) { c.shape = s; });
    };
    ComponentTable collider{"PhysBoneCollider",
                            {{"shape", K::Enum, 0, "Esfera|Capsula|Plano"},
                             {"radius", K::Float, 0.1},
                             {"height", K::Float, 0.3},
                             {"offset", K::Position, v3(0, 0, 0)},
                             {"inside", K::Bool, false}},
                            {{"sphere", shape(0), {"height"}},
                             {"capsule", shape(1), {}},
                             {"plane", shape(2), {"radius", "height", "inside"}}}};

    ComponentTable ragdoll{"Ragdoll",
                           {{"active", K::Bool, false},
                            {"mass", K::Float, 70},
                            {"blend", K::Float, 1},
                            {"blend_out", K::Float, 0.35},
                            {"friction", K::Float, 0.7},
                            {"damping", K::Float, 0.05},
                            {"joint_friction", K::Float, 1},
                            {"follow_entity", K::Bool, true},
                            {"inherit_velocity", K::Bool, true},
                            {"bones", K::Array, 0},
                            {"bones.bone", K::String, ""},
                            {"bones.radius", K::Float, 0},
                            {"bones.length", K::Float, 0},
                            {"bones.mass", K::Float, 0},
                            {"bones.swing", K::Float, 40},
                            {"bones.twist", K::Float, 20}},
                           {}};
    return {skeleton, socket, physBones, collider, ragdoll};
}

std::vector<ComponentTable> renderTables() {
    ComponentTable transform{"Transform",
                             {{"position", K::Position, v3(0, 0, 0)},
                              {"rotation", K::Rotation, v3(0, 0, 0)},
                              {"scale", K::Scale, v3(1, 1, 1)}},
                             {}};

    ComponentTable mesh{
        "MeshRenderer",
        {{"model", K::Asset, kNone, "kind 1"},
         {"part", K::Int, 0, "0..4096"},
         {"visible", K::Bool, true},
         {"cast_shadows", K::Enum, 1, "No|Si|Solo sombras"},
         {"lightmap_scale", K::Float, 1},
         {"tint", K::Color, v3(1, 1, 1)},
         {"alpha", K::Float, 1},
         {"emission_scale", K::Float, 1},
         {"receive_decals", K::Bool, true},
         {"smooth_fade", K::Bool, false},
         {"instance_data0", K::Position, v3(0, 0, 0)},
         {"instance_data0_w", K::Float, 0},
         {"instance_data1", K::Position, v3(0, 0, 0)},
         {"instance_data1_w", K::Float, 0},
         {"materials", K::Array, 0},
         {"materials.material", K::Asset, kNone, "kind 6"}},
        {{"materials are for serialisers only", nullptr, {"materials", "materials.material"}}}};

    auto light = [](std::int32_t type, bool shadows) {
        return setUp<Light>([=](Light& c) {
            c.type = type;
            c.cast_shadows = shadows;
        });
    };
    ComponentTable lightTable{
        "Light",
        {{"type", K::Enum, 1, kLightTypes},
         {"color", K::Color, v3(1, 0.85, 0.6)},
         {"intensity", K::Float, 12},
         {"range", K::Float, 18},
         {"inner_angle", K::Float, 14},
         {"outer_angle", K::Float, 24},
         {"cast_shadows", K::Bool, true},
         {"shadow_strength", K::Float, 1},
         {"source_radius", K::Float, 0.05},
         {"bake_mode", K::Enum, 0, "Mixta|Horneada|Solo tiempo real"}},
        {{"directional light without shadows",
          light(0, false),
          {"range", "inner_angle", "outer_angle", "shadow_strength", "source_radius"}},
         {"point light", light(1, true), {"inner_angle", "outer_angle"}},
         {"spot light", light(2, true), {}}}};

    ComponentTable camera{
        "Camera",
        {{"fov", K::Float, 70},
         {"near", K::Float, 0.1},
         {"far", K::Float, 2000},
         {"is_main", K::Bool, true},
         {"orthographic", K::Bool, false},
         {"ortho_size", K::Float, 5},
         {"target_texture", K::Asset, kNone, "kind 8"}},
        {{"perspective", nullptr, {"ortho_size"}},
         {"orthographic", setUp<Camera>([](Camera& c) { c.orthographic = true; }), {}}}};

    ComponentTable decal{
        "Decal",
        {{"type", K::Enum, 0, "Estampa|Charco|Humedad"},
         {"texture", K::String, ""},
         {"color", K::Color, v3(1, 1, 1)},
         {"opacity", K::Float, 1},
         {"amount", K::Float, 1},
         {"follow_rain", K::Bool, false},
         {"roughness", K::Float, 0.5},
         {"roughness_amount", K::Float, 0},
         {"metallic", K::Float, 0},
         {"normal_texture", K::String, ""},
         {"normal_strength", K::Float, 1},
         {"orm_texture", K::String, ""},
         {"emission_texture", K::String, ""},
         {"emission_color", K::Color, v3(1, 1, 1)},
         {"emission_intensity", K::Float, 0},
         {"edge_softness", K::Float, 0.15},
         {"max_angle", K::Float, 60}},
        {{"stamp", nullptr, {"amount", "follow_rain"}},
         {"puddle",
          setUp<Decal>([](Decal& c) { c.type = 1; }),
          {"roughness", "roughness_amount", "metallic", "normal_texture", "normal_strength",
           "orm_texture", "emission_texture", "emission_color", "emission_intensity"}}}};

    ComponentTable profiler{
        "Profiler",
        {{"show_fps", K::Bool, true},
         {"show_cpu", K::Bool, true},
         {"show_gpu", K::Bool, true},
         {"show_memory", K::Bool, true},
         {"show_graph", K::Bool, true},
         {"corner", K::Enum, 0, "Arriba derecha|Arriba izquierda|Abajo derecha|Abajo izquierda"},
         {"scale", K::Float, 1},
         {"opacity", K::Float, 0.75}},
        {}};
    return {transform, mesh, lightTable, camera, decal, profiler};
}

std::vector<ComponentTable> environmentTables() {
    const std::vector<std::string> cloudKeys{
        "cloud_coverage", "cloud_height",    "cloud_density",
        "cloud_type",     "cloud_thickness", "wind_speed",
        "wind_direction", "cloud_shadows",   "cloud_shadow_strength"};
    const std::vector<std::string> twilight{"sunset_zenith_color", "sunset_horizon_color",
                                            "sunset_ground_color", "night_zenith_color",
                                            "night_horizon_color", "night_ground_color"};
    const std::vector<std::string> fixedColors{"zenith_color", "horizon_color", "ground_color",
                                               "gradient_curve", "time_colors"};
    const std::vector<std::string> stops{"gradient", "gradient.elevation", "gradient.color"};
    const std::vector<std::string> physical = test::joinKeys(
        {fixedColors, stops, {"sky_intensity", "color_blend", "sun_halo"}, twilight});
    auto sky = [](auto change) { return setUp<Sky>(change); };

    ComponentTable skyTable{
        "Sky",
        {{"environment", K::Asset, kNone, "kind 2"},
         {"use_hdr", K::Bool, true},
         {"clouds", K::Bool, true},
         {"cloud_coverage", K::Float, 0.45},
         {"cloud_density", K::Float, 1},
         {"cloud_type", K::Float, 0.45},
         {"cloud_height", K::Float, 1500},
         {"cloud_thickness", K::Float, 2800},
         {"wind_speed", K::Float, 10},
         {"wind_direction", K::Float, 30},
         {"cloud_shadows", K::Bool, true},
         {"cloud_shadow_strength", K::Float, 0.85},
         {"time_of_day", K::Float, 10},
         {"day_cycle", K::Bool, false},
         {"Color del cielo", K::Group, false},
         {"color_mode", K::Enum, 0, "Fisico|Degradado|Degradado por paradas"},
         {"zenith_color", K::Color, v3(0.24, 0.47, 0.85)},
         {"horizon_color", K::Color, v3(0.75, 0.85, 0.95)},
         {"ground_color", K::Color, v3(0.38, 0.36, 0.33)},
         {"gradient_curve", K::Float, 3},
         {"gradient", K::Array, 5},
         {"gradient.elevation", K::Float, 0},
         {"gradient.color", K::Color, v3(1, 1, 1)},
         {"sky_intensity", K::Float, 1},
         {"color_blend", K::Float, 1},
         {"sun_halo", K::Float, 1},
         {"sun_tint", K::Color, v3(1, 1, 1)},
         {"time_colors", K::Bool, false},
         {"sunset_zenith_color", K::Color, v3(0.2, 0.24, 0.48)},
         {"sunset_horizon_color", K::Color, v3(1, 0.55, 0.3)},
         {"sunset_ground_color", K::Color, v3(0.26, 0.19, 0.16)},
         {"night_zenith_color", K::Color, v3(0.01, 0.015, 0.04)},
         {"night_horizon_color", K::Color, v3(0.04, 0.05, 0.09)},
         {"night_ground_color", K::Color, v3(0.02, 0.02, 0.025)}},
        {{"physical sky with clouds", nullptr, physical},
         {"no clouds", sky([](Sky& c) { c.clouds = false; }),
          test::joinKeys({cloudKeys, physical})},
         {"clouds without shadows", sky([](Sky& c) { c.cloud_shadows = false; }),
          test::joinKeys({{"cloud_shadow_strength"}, physical})},
         {"gradient by stops", sky([](Sky& c) { c.color_mode = 2; }),
          test::joinKeys({fixedColors, twilight})},
         {"gradient without time colours", sky([](Sky& c) { c.color_mode = 1; }),
          test::joinKeys({stops, twilight})},
         {"gradient with time colours", sky([](Sky& c) {
              c.color_mode = 1;
              c.time_colors = true;
          }),
          stops}}};

    ComponentTable weather{"Weather",
                           {{"rain", K::Bool, true},
                            {"wetness", K::Float, 0.5},
                            {"puddles", K::Float, 0.5},
                            {"flood", K::Bool, false},
                            {"flood_center", K::Vec2, v2(0, 0)},
                            {"flood_radii", K::Vec2, v2(3, 2)}},
                           {{"no flood", nullptr, {"flood_center", "flood_radii"}},
                            {"flood", setUp<Weather>([](Weather& c) { c.flood = true; }), {}}}};

    using environment::Environment;
    ComponentTable env{
        "Environment",
        {{"Clima", K::Group, true},
         {"weather", K::Enum, 0,
          "Despejado|Nubes|Cubierto|Niebla|Llovizna|Lluvia|Tormenta|Nevada ligera|Nieve|Ventisca|"
          "Tormenta de arena"},
         {"transition_time", K::Float, 8},
         {"random_weather", K::Bool, false},
         {"min_duration", K::Float, 120},
         {"max_duration", K::Float, 360},
         {"random_transition", K::Float, 40},
         {"Hora y fecha", K::Group, true},
         {"control_time", K::Bool, true},
         {"time_of_day", K::Float, 10},
         {"time_progress", K::Bool, false},
         {"day_length", K::Float, 24},
         {"day", K::Int, 21, "1..31"},
         {"month", K::Int, 6, "1..12"},
         {"latitude", K::Float, 40},
         {"Estaciones", K::Group, false},
         {"season_from_date", K::Bool, true},
         {"season", K::Enum, 1, "Primavera|Verano|Otono|Invierno"},
         {"vegetation_tint", K::Bool, true},
         {"Viento", K::Group, false},
         {"wind_direction", K::Float, 30},
         {"wind_strength", K::Float, 1},
         {"wind_wander", K::Bool, true},
         {"Lluvia y nieve", K::Group, false},
         {"precipitation_density", K::Float, 1},
         {"splashes", K::Bool, true},
         {"snow_accumulation", K::Bool, true},
         {"accumulation_speed", K::Float, 1},
         {"melt_speed", K::Float, 1},
         {"Tormenta", K::Group, false},
         {"lightning", K::Bool, true},
         {"lightning_frequency", K::Float, 1},
         {"lightning_brightness", K::Float, 1},
         {"lightning_bolts", K::Bool, true},
         {"Niebla y audio", K::Group, false},
         {"fog_strength", K::Float, 1},
         {"ambient_audio", K::Bool, true},
         {"audio_volume", K::Float, 1},
         {"thunder_volume", K::Float, 1}},
        {{"defaults",
          nullptr,
          {"min_duration", "max_duration", "random_transition", "day_length", "season"}},
         {"every switch turned",
          setUp<Environment>([](Environment& c) {
              c.random_weather = true;
              c.time_progress = true;
              c.season_from_date = false;
              c.snow_accumulation = false;
              c.lightning = false;
              c.ambient_audio = false;
          }),
          {"accumulation_speed", "melt_speed", "lightning_frequency", "lightning_brightness",
           "lightning_bolts", "audio_volume", "thunder_volume"}}}};
    return {skyTable, weather, env};
}

ComponentTable postProcessingTable() {
    const std::vector<std::string> overrides{
        "override_exposure",     "override_tonemapping",    "override_bloom",
        "override_color",        "override_vignette",       "override_lens",
        "override_motion_blur",  "override_depth_of_field", "override_light_shafts",
        "override_antialiasing", "override_effects",        "override_performance"};
    std::vector<std::string> globalHidden = overrides;
    for (const char* key :
         {"size", "radius", "blend_distance", "manual_exposure", "motion_blur_intensity",
          "motion_blur_max", "dof_auto_focus", "dof_focus_speed", "dof_focus_distance",
          "dof_aperture", "dof_focal_length"}) {
        globalHidden.push_back(key);
    }
    return {"PostProcessing",
            {{"Volumen", K::Group, true},
             {"shape", K::Enum, 0, "Global|Caja|Esfera"},
             {"priority", K::Int, 0, "-100..100"},
             {"weight", K::Float, 1},
             {"size", K::Scale, v3(10, 10, 10)},
             {"radius", K::Float, 5},
             {"blend_distance", K::Float, 2},
             {"Exposicion", K::Group, true},
             {"override_exposure", K::Bool, false},
             {"auto_exposure", K::Bool, true},
             {"exposure_compensation", K::Float, 0},
             {"manual_exposure", K::Float, 1},
             {"min_ev", K::Float, -4},
             {"max_ev", K::Float, 2},
             {"adaptation_speed_up", K::Float, 3},
             {"adaptation_speed_down", K::Float, 1.2},
             {"night_vision", K::Float, 1},
             {"Tonemapping", K::Group, true},
             {"override_tonemapping", K::Bool, false},
             {"tonemapper", K::Enum, 0, "PBR Neutral|ACES|Ninguno|AgX|AgX Punchy"},
             {"Bloom", K::Group, true},
             {"override_bloom", K::Bool, false},
             {"bloom", K::Bool, true},
             {"bloom_intensity", K::Float, 0.06},
             {"bloom_threshold", K::Float, 0},
             {"bloom_scatter", K::Float, 1},
             {"bloom_tint", K::Color, v3(1, 1, 1)},
             {"Gradacion de color", K::Group, true},
             {"override_color", K::Bool, false},
             {"temperature", K::Float, 0},
             {"tint", K::Float, 0},
             {"contrast", K::Float, 1.08},
             {"saturation", K::Float, 1.12},
             {"vibrance", K::Float, 0.25},
             {"color_filter", K::Grading, v3(1, 1, 1)},
             {"lift", K::Grading, v3(0, 0, 0)},
             {"gamma", K::Grading, v3(1, 1, 1)},
             {"gain", K::Grading, v3(1, 1, 1)},
             {"Vineta", K::Group, true},
             {"override_vignette", K::Bool, false},
             {"vignette", K::Bool, true},
             {"vignette_intensity", K::Float, 0.35},
             {"vignette_smoothness", K::Float, 0.5},
             {"vignette_color", K::Color, v3(0, 0, 0)},
             {"Lente", K::Group, true},
             {"override_lens", K::Bool, false},
             {"chromatic_aberration", K::Float, 0},
             {"film_grain", K::Float, 0},
             {"lens_distortion", K::Float, 0},
             {"lens_flare", K::Float, 0},
             {"Motion blur", K::Group, true},
             {"override_motion_blur", K::Bool, false},
             {"motion_blur", K::Bool, false},
             {"motion_blur_intensity", K::Float, 0.5},
             {"motion_blur_max", K::Float, 0.05},
             {"Profundidad de campo", K::Group, true},
             {"override_depth_of_field", K::Bool, false},
             {"depth_of_field", K::Bool, false},
             {"dof_auto_focus", K::Bool, false},
             {"dof_focus_speed", K::Float, 3},
             {"dof_focus_distance", K::Float, 10},
             {"dof_aperture", K::Float, 5.6},
             {"dof_focal_length", K::Float, 50},
             {"Rayos de luz", K::Group, true},
             {"override_light_shafts", K::Bool, false},
             {"light_shafts", K::Bool, true},
             {"light_shaft_intensity", K::Float, 1},
             {"Antialiasing", K::Group, true},
             {"override_antialiasing", K::Bool, false},
             {"fxaa", K::Bool, true},
             {"sharpen", K::Float, 0},
             {"Efectos", K::Group, true},
             {"override_effects", K::Bool, false},
             {"ambient_occlusion", K::Bool, true},
             {"global_illumination", K::Bool, true},
             {"reflections", K::Bool, true},
             {"contact_shadows", K::Bool, true},
             {"contact_shadow_length", K::Float, 0.5},
             {"contact_shadow_distance", K::Float, 60},
             {"volumetric_light", K::Bool, true},
             {"volumetric_density", K::Float, 0.004},
             {"volumetric_anisotropy", K::Float, 0.6},
             {"fog_density", K::Float, 0.0018},
             {"fog_height_falloff", K::Float, 0.08},
             {"Rendimiento", K::Group, true},
             {"override_performance", K::Bool, false},
             {"lods", K::Bool, true},
             {"lod_pixel_error", K::Float, 1}},
            {{"global volume", nullptr, globalHidden},
             {"box with every optional section off",
              setUp<PostProcessing>([](PostProcessing& c) {
                  c.shape = 1;
                  c.auto_exposure = false;
                  c.bloom = false;
                  c.vignette = false;
                  c.motion_blur = true;
                  c.depth_of_field = true;
                  c.light_shafts = false;
                  c.contact_shadows = false;
                  c.volumetric_light = false;
                  c.lods = false;
              }),
              {"radius", "min_ev", "max_ev", "adaptation_speed_up", "adaptation_speed_down",
               "bloom_intensity", "bloom_threshold", "bloom_scatter", "bloom_tint",
               "vignette_intensity", "vignette_smoothness", "vignette_color", "dof_focus_speed",
               "light_shaft_intensity", "contact_shadow_length", "contact_shadow_distance",
               "volumetric_density", "volumetric_anisotropy", "lod_pixel_error"}},
             {"sphere focusing by itself",
              setUp<PostProcessing>([](PostProcessing& c) {
                  c.shape = 2;
                  c.depth_of_field = true;
                  c.dof_auto_focus = true;
              }),
              {"size", "manual_exposure", "motion_blur_intensity", "motion_blur_max",
               "dof_focus_distance"}}}};
}

TEST(ComponentFields, EveryBuiltInComponentFollowsItsTable) {
    std::vector<ComponentTable> tables;
    for (auto part : {renderTables(), animationTables(), rigTables(), environmentTables()}) {
        tables.insert(tables.end(), part.begin(), part.end());
    }
    tables.push_back(postProcessingTable());
    ASSERT_EQ(tables.size(), 19u);
    for (const ComponentTable& table : tables) {
        test::checkComponentTable(table);
    }
}

} // namespace
} // namespace quorlan::ecs
