#include "cinema/CinemaComponents.h"

namespace quorlan::cinema {

using ecs::enumOptions;
using ecs::FloatHint;
using ecs::kVec3Plain;
using ecs::kVec3Scale;
using ecs::PropertyVisitor;
using ecs::visitEnumField;

namespace {

constexpr const char* kBlendCurves[] = {"Corte", "Suave (entrada y salida)", "Lineal",
                                        "Suave al entrar", "Suave al salir"};
constexpr const char* kPathUnits[] = {"Metros", "Normalizado (0-1)", "Unidades de punto"};
constexpr FloatHint kSeconds{0, 100000, 0.01f, "%.2f s", false};

// All three are visited even after one reported a change.
bool visitBrainFields(CameraBrain& c, PropertyVisitor& v) {
    bool blend = v.visitFloat({"default_blend", "Mezcla por defecto",
                               "Segundos al cambiar de camara virtual (0 = corte)"},
                              c.default_blend, {0, 30, 0.05f, "%.2f s", false});
    bool curve = visitEnumField(v, {"curve", "Curva de mezcla", nullptr}, c.curve,
                                enumOptions(kBlendCurves));
    bool editor = v.visitBool({"update_in_editor", "Mover en el editor",
                               "La camara sigue a las virtuales tambien fuera de Play"},
                              c.update_in_editor);
    return blend || curve || editor;
}

} // namespace

void describeVirtualCamera(VirtualCamera& c, PropertyVisitor& v) {
    static constexpr const char* kBodies[] = {"Nada", "Transposer (distancia fija)",
                                              "Riel (Tracked Dolly)", "Orbita",
                                              "Pegada al objetivo"};
    static constexpr const char* kBindings[] = {"Ejes del mundo", "Ejes del objetivo"};
    static constexpr const char* kAims[] = {"Nada", "Composer (mirar con suavidad)",
                                            "Mirar al instante", "Igual que el objetivo Follow"};
    constexpr std::int32_t kTransposer = 1;
    constexpr std::int32_t kDolly = 2;
    constexpr std::int32_t kOrbit = 3;
    constexpr std::int32_t kHardLock = 4;
    constexpr std::int32_t kComposer = 1;
    constexpr std::int32_t kHardLookAt = 2;
    const bool all = v.visitsAllFields();

    v.visitInt({"priority", "Prioridad",
                "La de mayor prioridad es la que usa la camara real (Camera Brain)"},
               c.priority, -1000, 1000);
    if (v.beginGroup("Lente", true)) {
        v.visitFloat({"fov", "Campo de vision", nullptr}, c.fov, {1, 170, 0.2f, "%.1f°", true});
        v.visitFloat({"dutch", "Dutch (inclinacion)", nullptr}, c.dutch,
                     {-180, 180, 0.5f, "%.1f°", true});
        v.endGroup();
    }
    v.visitEntity({"follow", "Seguir (Follow)", "Objeto al que acompana la camara"}, c.follow);
    v.visitEntity({"look_at", "Mirar a (Look At)", "Objeto al que apunta la camara"}, c.look_at);

    if (v.beginGroup("Cuerpo (Body)", true)) {
        visitEnumField(v, {"body", "Modo", nullptr}, c.body, enumOptions(kBodies));
        if (all || c.body == kTransposer) {
            visitEnumField(v, {"binding", "Desfase en", nullptr}, c.binding,
                           enumOptions(kBindings));
            v.visitVec3({"follow_offset", "Desfase", nullptr}, c.follow_offset, kVec3Plain);
        }
        if (all || c.body == kTransposer || c.body == kOrbit || c.body == kHardLock) {
            v.visitVec3(
                {"damping", "Amortiguacion", "Segundos en alcanzar la posicion (0 = rigida)"},
                c.damping, kVec3Scale);
        }
        if (all || c.body == kOrbit) {
            v.visitFloat({"orbit_radius", "Radio", nullptr}, c.orbit_radius,
                         {0, 1000, 0.05f, "%.2f m", false});
            v.visitFloat({"orbit_height", "Altura", nullptr}, c.orbit_height,
                         {-1000, 1000, 0.05f, "%.2f m", false});
            v.visitFloat({"orbit_angle", "Angulo inicial", nullptr}, c.orbit_angle,
                         {-360, 360, 0.5f, "%.1f°", false});
            v.visitFloat({"orbit_speed", "Velocidad de giro", nullptr}, c.orbit_speed,
                         {-720, 720, 0.5f, "%.1f°/s", false});
        }
        if (all || c.body == kDolly) {
            v.visitEntity({"track", "Riel", "Objeto con Dolly Track"}, c.track);
            v.visitBool(
                {"auto_dolly", "Auto dolly", "Ir al punto del riel mas cercano al objetivo Follow"},
                c.auto_dolly);
            if (all || c.auto_dolly) {
                v.visitFloat({"auto_dolly_offset", "Adelanto",
                              "Unidades de punto por delante (+) o por detras (-)"},
                             c.auto_dolly_offset, {-100, 100, 0.01f, "%.2f", false});
            }
            if (all || !c.auto_dolly) {
                v.visitFloat({"path_position", "Posicion en el riel", nullptr}, c.path_position,
                             {0, 0, 0.005f, "%.3f", false});
                visitEnumField(v, {"path_units", "Unidades", nullptr}, c.path_units,
                               enumOptions(kPathUnits));
            }
            v.visitFloat({"dolly_damping", "Amortiguacion en el riel", nullptr}, c.dolly_damping,
                         {0, 20, 0.01f, "%.2f s", false});
        }
        v.endGroup();
    }

    if (v.beginGroup("Apuntar (Aim)", true)) {
        visitEnumField(v, {"aim", "Modo", nullptr}, c.aim, enumOptions(kAims));
        if (all || c.aim == kComposer || c.aim == kHardLookAt) {
            v.visitVec3({"look_offset", "Desfase del objetivo",
                         "Donde mirar respecto al origen del objetivo"},
                        c.look_offset, kVec3Plain);
        }
        if (all || c.aim == kComposer) {
            v.visitFloat({"aim_damping", "Amortiguacion", nullptr}, c.aim_damping,
                         {0, 20, 0.01f, "%.2f s", false});
        }
        v.endGroup();
    }

    if (v.beginGroup("Ruido (camara en mano)", false)) {
        v.visitFloat({"noise_amplitude", "Amplitud", nullptr}, c.noise_amplitude,
                     {0, 30, 0.05f, "%.2f°", false});
        v.visitFloat({"noise_frequency", "Frecuencia", nullptr}, c.noise_frequency,
                     {0, 20, 0.01f, "%.2f Hz", false});
        v.endGroup();
    }
}

void describeCameraBrain(CameraBrain& c, PropertyVisitor& v) {
    visitBrainFields(c, v);
}

void describeDollyTrack(DollyTrack& c, PropertyVisitor& v) {
    static constexpr const char* kModes[] = {"Suave (automatica)", "Bezier (asas editables)"};
    constexpr std::int32_t kBezier = 1;
    visitEnumField(
        v, {"mode", "Curva", "Suave: tangentes automaticas. Bezier: cada punto con sus asas"},
        c.mode, enumOptions(kModes));
    v.visitBool({"looped", "En bucle", "El ultimo punto se une con el primero"}, c.looped);
    v.visitInt({"resolution", "Resolucion", "Tramos por segmento para medir la curva"},
               c.resolution, 2, 64);
    const bool tangents = v.visitsAllFields() || c.mode == kBezier;
    ecs::visitArray(v, {"waypoints", "Puntos", nullptr}, c.waypoints, [&](DollyWaypoint& point) {
        v.visitVec3({"position", "Posicion", nullptr}, point.position, kVec3Plain);
        v.visitFloat({"roll", "Inclinacion", "Grados de giro de la camara en este punto"},
                     point.roll, {-180, 180, 0.5f, "%.1f°", false});
        if (tangents) {
            v.visitVec3({"tangent", "Tangente",
                         "Asa de salida (la de entrada es la opuesta). Cero = automatica"},
                        point.tangent, kVec3Plain);
        }
    });
}

void describeDollyCart(DollyCart& c, PropertyVisitor& v) {
    v.visitEntity({"track", "Riel", "Arrastra aqui un objeto con Dolly Track"}, c.track);
    v.visitFloat({"speed", "Velocidad", nullptr}, c.speed, {-1000, 1000, 0.05f, "%.2f", false});
    v.visitFloat({"position", "Posicion", nullptr}, c.position, {0, 0, 0.01f, "%.2f", false});
    visitEnumField(v, {"units", "Unidades", nullptr}, c.units, enumOptions(kPathUnits));
    v.visitBool({"orient_to_path", "Orientar al riel", nullptr}, c.orient_to_path);
    v.visitBool({"play_in_editor", "Moverse en el editor", "Tambien fuera de Play"},
                c.play_in_editor);
}

void describeCinematicSequence(CinematicSequence& c, PropertyVisitor& v) {
    v.visitBool({"play_on_start", "Empezar al dar Play", nullptr}, c.play_on_start);
    v.visitBool({"loop", "En bucle", nullptr}, c.loop);
    v.visitFloat({"speed", "Velocidad", nullptr}, c.speed, {0, 10, 0.01f, "%.2fx", false});
    ecs::visitArray(v, {"shots", "Planos", nullptr}, c.shots, [&](SequenceShot& shot) {
        v.visitEntity({"camera", "Camara virtual", nullptr}, shot.camera);
        v.visitFloat({"start", "Empieza", nullptr}, shot.start, kSeconds);
        v.visitFloat({"duration", "Dura", nullptr}, shot.duration,
                     {0.01f, 100000, 0.01f, "%.2f s", false});
        v.visitFloat({"blend_in", "Mezcla de entrada", nullptr}, shot.blend_in,
                     {0, 60, 0.01f, "%.2f s", false});
        visitEnumField(v, {"curve", "Curva", nullptr}, shot.curve, enumOptions(kBlendCurves));
    });
    ecs::visitArray(v, {"activations", "Objetos activos", nullptr}, c.activations,
                    [&](SequenceActivation& activation) {
                        v.visitEntity({"entity", "Objeto", nullptr}, activation.entity);
                        v.visitFloat({"start", "Desde", nullptr}, activation.start, kSeconds);
                        v.visitFloat({"end", "Hasta", nullptr}, activation.end, kSeconds);
                    });
}

void registerCinemaComponents() {
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    registry.registerComponent<VirtualCamera>("VirtualCamera", "Virtual Camera", "Cinematicas",
                                              true, true);
    registry.registerComponent<CameraBrain>("CameraBrain", "Camera Brain", "Cinematicas", true,
                                            true);
    registry.registerComponent<DollyTrack>("DollyTrack", "Dolly Track (riel)", "Cinematicas", true,
                                           true);
    registry.registerComponent<DollyCart>("DollyCart", "Dolly Cart (carro)", "Cinematicas", true,
                                          true);
    registry.registerComponent<CinematicSequence>("CinematicSequence", "Cinematic Sequence",
                                                  "Cinematicas", true, true);
}

} // namespace quorlan::cinema

namespace quorlan::ecs {

bool ComponentHooks<cinema::CameraBrain>::visit(World& world, EntityId entity,
                                                PropertyVisitor& visitor) {
    cinema::CameraBrain* brain = world.registry().tryGet<cinema::CameraBrain>(entity);
    return brain != nullptr && cinema::visitBrainFields(*brain, visitor);
}

} // namespace quorlan::ecs
