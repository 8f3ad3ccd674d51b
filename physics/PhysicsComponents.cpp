// The describe functions of the physics components. Serialisers visit every field; a tool that
// does not is shown a field only while its condition holds.
#include "physics/PhysicsComponents.h"

namespace quorlan::physics {

using ecs::enumOptions;
using ecs::FloatHint;
using ecs::kVec3Plain;
using ecs::kVec3Scale;
using ecs::PropertyDesc;
using ecs::PropertyVisitor;
using ecs::visitEnumField;

namespace {

constexpr FloatHint hint(float min, float max, float speed, const char* format, bool flag = false) {
    return {min, max, speed, format, flag};
}

// The visitor's own results are ignored: the registry's wrapper records them.
void floatField(PropertyVisitor& v, const PropertyDesc& desc, float& value, const FloatHint& h) {
    v.visitFloat(desc, value, h);
}

void layerOverrideGroup(PropertyVisitor& v, std::uint32_t& include, std::uint32_t& exclude,
                        const char* includeTip, const char* excludeTip) {
    if (!v.beginGroup("Anular capas", false)) {
        return;
    }
    v.visitLayerMask({"include_layers", "Incluir (permitir)", includeTip}, include);
    v.visitLayerMask({"exclude_layers", "Excluir (denegar)", excludeTip}, exclude);
    v.endGroup();
}

void describeColliderCommon(ColliderCommon& c, PropertyVisitor& v) {
    v.visitBool({"is_trigger", "Es trigger",
                 "Detecta a los que entran y salen (eventos Trigger) pero no choca: zonas, "
                 "puertas, recogibles..."},
                c.is_trigger);
    floatField(v, {"friction", "Friccion", "0 = hielo, 1 = goma (se promedia con la del otro)"},
               c.friction, hint(0, 2, 0.01f, "%.2f", true));
    floatField(v, {"bounciness", "Rebote", "0 = no rebota, 1 = rebote perfecto (manda el mayor)"},
               c.bounciness, hint(0, 1, 0.01f, "%.2f", true));
    layerOverrideGroup(v, c.include_layers, c.exclude_layers,
                       "Chocar con estas capas aunque la matriz de colisiones diga que no",
                       "No chocar con estas capas aunque la matriz diga que si (gana a Incluir)");
}

const PropertyDesc kCenter{"center", "Centro", nullptr};
constexpr FloatHint kMetres = {0.001f, 10000, 0.01f, "%.3f m", false};

const char* const kBodyTypes[] = {"Estatico", "Dinamico", "Cinematico"};
const char* const kAxes[] = {"X", "Y", "Z"};
const char* const kMovementModes[] = {"Manual (script)", "Integrado"};

} // namespace

void describeRigidbody(Rigidbody& c, PropertyVisitor& v) {
    visitEnumField(v,
                   {"type", "Tipo",
                    "Dinamico: lo mueve la fisica. Cinematico: lo mueve su Transform y empuja a "
                    "los demas. Estatico: no se mueve"},
                   c.type, enumOptions(kBodyTypes));
    bool all = v.visitsAllFields();
    if (!all && c.type != 1) {
        return;
    }
    floatField(v, {"mass", "Masa", nullptr}, c.mass, hint(0.001f, 100000, 0.05f, "%.3f kg"));
    floatField(v, {"linear_damping", "Amortiguamiento lineal", nullptr}, c.linear_damping,
               hint(0, 10, 0.01f, "%.2f"));
    floatField(v, {"angular_damping", "Amortiguamiento angular", nullptr}, c.angular_damping,
               hint(0, 10, 0.01f, "%.2f"));
    v.visitBool({"use_gravity", "Usar gravedad", nullptr}, c.use_gravity);
    if (all || c.use_gravity) {
        floatField(v, {"gravity_scale", "Escala de gravedad", nullptr}, c.gravity_scale,
                   hint(-10, 10, 0.01f, "%.2f"));
    }
    if (v.beginGroup("Restricciones", false)) {
        v.visitBool({"freeze_pos_x", "Congelar posicion X", nullptr}, c.freeze_pos_x);
        v.visitBool({"freeze_pos_y", "Congelar posicion Y", nullptr}, c.freeze_pos_y);
        v.visitBool({"freeze_pos_z", "Congelar posicion Z", nullptr}, c.freeze_pos_z);
        v.visitBool({"freeze_rot_x", "Congelar rotacion X", nullptr}, c.freeze_rot_x);
        v.visitBool({"freeze_rot_y", "Congelar rotacion Y", nullptr}, c.freeze_rot_y);
        v.visitBool({"freeze_rot_z", "Congelar rotacion Z", nullptr}, c.freeze_rot_z);
        v.endGroup();
    }
    v.visitVec3({"initial_velocity", "Velocidad inicial", "m/s al entrar en Play"},
                c.initial_velocity, kVec3Plain);
    v.visitVec3({"initial_angular_velocity", "Velocidad angular inicial", "rad/s"},
                c.initial_angular_velocity, kVec3Plain);
    v.visitBool({"continuous", "Deteccion continua (CCD)",
                 "Para objetos rapidos: no atraviesan paredes finas"},
                c.continuous);
    layerOverrideGroup(
        v, c.include_layers, c.exclude_layers,
        "Todo el cuerpo choca con estas capas aunque la matriz diga que no",
        "Todo el cuerpo ignora estas capas aunque la matriz diga que si (gana a Incluir)");
    v.visitBool({"allow_sleep", "Puede dormirse",
                 "Quieto un rato deja de simularse hasta que algo lo toca"},
                c.allow_sleep);
    v.visitBool({"interpolate", "Interpolar",
                 "Mueve el Transform suave entre pasos de fisica (la fisica va a paso fijo y se "
                 "dibuja a mas FPS). Sin interpolar se ve a saltos"},
                c.interpolate);
}

void describeBoxCollider(BoxCollider& c, PropertyVisitor& v) {
    describeColliderCommon(c, v);
    v.visitVec3({"size", "Tamano", nullptr}, c.size, kVec3Scale);
    v.visitVec3(kCenter, c.center, kVec3Plain);
}

void describeSphereCollider(SphereCollider& c, PropertyVisitor& v) {
    describeColliderCommon(c, v);
    floatField(v, {"radius", "Radio", nullptr}, c.radius, kMetres);
    v.visitVec3(kCenter, c.center, kVec3Plain);
}

void describeCapsuleCollider(CapsuleCollider& c, PropertyVisitor& v) {
    describeColliderCommon(c, v);
    floatField(v, {"radius", "Radio", nullptr}, c.radius, kMetres);
    floatField(v, {"height", "Altura", "Total, incluidas las semiesferas"}, c.height, kMetres);
    visitEnumField(v, {"axis", "Eje", nullptr}, c.axis, enumOptions(kAxes));
    v.visitVec3(kCenter, c.center, kVec3Plain);
}

void describeMeshCollider(MeshCollider& c, PropertyVisitor& v) {
    describeColliderCommon(c, v);
    v.visitBool({"convex", "Convexo",
                 "Obligatorio para cuerpos dinamicos y triggers: usa la envolvente convexa de la "
                 "malla"},
                c.convex);
}

void describePlaneCollider(PlaneCollider& c, PropertyVisitor& v) {
    describeColliderCommon(c, v);
}

void describeCharacterController(CharacterController& c, PropertyVisitor& v) {
    bool all = v.visitsAllFields();
    floatField(v, {"height", "Altura", "Total, incluidas las semiesferas"}, c.height,
               hint(0.1f, 100, 0.01f, "%.2f m"));
    floatField(v, {"radius", "Radio", nullptr}, c.radius, hint(0.05f, 50, 0.01f, "%.2f m"));
    v.visitVec3({"center", "Centro",
                 "Centro de la capsula respecto a la entidad: (0, altura/2, 0) = la entidad en "
                 "los pies"},
                c.center, kVec3Plain);
    floatField(
        v,
        {"slope_limit", "Pendiente maxima", "Rampas mas empinadas son paredes: resbala y no sube"},
        c.slope_limit, hint(0, 89, 0.5f, "%.1f\xc2\xb0", true));
    floatField(v, {"step_offset", "Altura de escalon", "Sube sola escalones hasta esta altura"},
               c.step_offset, hint(0, 2, 0.01f, "%.2f m"));
    floatField(v,
               {"skin_width", "Grosor de piel",
                "Distancia que guarda a lo que toca (evita quedarse enganchado)"},
               c.skin_width, hint(0.001f, 0.2f, 0.001f, "%.3f m"));
    v.visitBool({"stick_to_floor", "Pegarse al suelo",
                 "Al bajar rampas y escalones sigue en el suelo en vez de saltar"},
                c.stick_to_floor);
    if (v.beginGroup("Empujar", false)) {
        v.visitBool({"push_rigidbodies", "Empujar Rigidbody", nullptr}, c.push_rigidbodies);
        floatField(v, {"mass", "Masa", nullptr}, c.mass, hint(1, 10000, 0.5f, "%.1f kg"));
        floatField(v, {"push_strength", "Fuerza maxima", nullptr}, c.push_strength,
                   hint(0, 100000, 5, "%.0f N"));
        v.endGroup();
    }
    visitEnumField(v,
                   {"movement", "Movimiento",
                    "Manual (script): solo se mueve cuando un script le pide moverse. Integrado: "
                    "se mueve solo, con gravedad, salto, correr y agacharse"},
                   c.movement, enumOptions(kMovementModes));
    if (!all && c.movement != 1) {
        return;
    }
    v.visitBool({"keyboard", "Mover con teclado",
                 "WASD/flechas relativo a la camara, Shift correr, Espacio saltar, C o Ctrl "
                 "agacharse. Sin: entity().setMoveInput() desde un script"},
                c.keyboard);
    floatField(v, {"walk_speed", "Velocidad andando", nullptr}, c.walk_speed,
               hint(0, 100, 0.05f, "%.2f m/s"));
    floatField(v, {"run_speed", "Velocidad corriendo", nullptr}, c.run_speed,
               hint(0, 100, 0.05f, "%.2f m/s"));
    floatField(v, {"crouch_speed", "Velocidad agachado", nullptr}, c.crouch_speed,
               hint(0, 100, 0.05f, "%.2f m/s"));
    floatField(v, {"acceleration", "Aceleracion", "0 = cambia de velocidad al instante"},
               c.acceleration, hint(0, 500, 0.5f, "%.1f m/s2"));
    floatField(v, {"air_control", "Control en el aire", nullptr}, c.air_control,
               hint(0, 1, 0.01f, "%.2f", true));
    floatField(v, {"jump_height", "Altura de salto", nullptr}, c.jump_height,
               hint(0, 50, 0.05f, "%.2f m"));
    v.visitInt({"max_jumps", "Saltos seguidos", "2 = doble salto"}, c.max_jumps, 0, 10);
    floatField(
        v,
        {"coyote_time", "Tiempo coyote", "Segundos tras salir de un borde en que aun puede saltar"},
        c.coyote_time, hint(0, 1, 0.01f, "%.2f s"));
    floatField(v, {"gravity_scale", "Escala de gravedad", nullptr}, c.gravity_scale,
               hint(-10, 10, 0.01f, "%.2f"));
    floatField(v, {"crouch_height", "Altura agachado", nullptr}, c.crouch_height,
               hint(0.1f, 100, 0.01f, "%.2f m"));
    v.visitBool({"rotate_to_movement", "Girar hacia el movimiento", nullptr}, c.rotate_to_movement);
    if (all || c.rotate_to_movement) {
        floatField(v, {"rotation_speed", "Velocidad de giro", nullptr}, c.rotation_speed,
                   hint(0, 5000, 5, "%.0f\xc2\xb0/s"));
    }
}

void describeVehicle(Vehicle& c, PropertyVisitor& v) {
    bool all = v.visitsAllFields();
    if (v.beginGroup("Motor", true)) {
        floatField(v, {"engine_torque", "Par del motor", nullptr}, c.engine_torque,
                   hint(10, 10000, 5, "%.0f Nm"));
        floatField(v, {"min_rpm", "RPM minimas", nullptr}, c.min_rpm, hint(100, 5000, 10, "%.0f"));
        floatField(v, {"max_rpm", "RPM maximas", nullptr}, c.max_rpm,
                   hint(1000, 20000, 10, "%.0f"));
        ecs::visitArray(
            v,
            {"torque_curve", "Curva de par",
             "Puntos (x, y): x = rpm de 0 a 1 entre las minimas y las maximas, y = "
             "par de 0 a 1 del par maximo"},
            c.torque_curve, [&v](TorquePoint& p) {
                floatField(v, {"x", "RPM (0..1)", nullptr}, p.x, hint(0, 1, 0.01f, "%.2f", true));
                floatField(v, {"y", "Par (0..1)", nullptr}, p.y,
                           hint(0, 1.5f, 0.01f, "%.2f", true));
            });
        floatField(
            v, {"engine_inertia", "Inercia del motor", "kg m2: mas = sube de vueltas mas despacio"},
            c.engine_inertia, hint(0.01f, 10, 0.01f, "%.2f"));
        floatField(
            v, {"engine_damping", "Freno motor", "Cuanto baja de vueltas al soltar el acelerador"},
            c.engine_damping, hint(0, 5, 0.01f, "%.2f"));
        v.endGroup();
    }
    if (v.beginGroup("Caja de cambios", true)) {
        v.visitBool({"automatic", "Cambio automatico",
                     "Sin: manual (subir/bajar marcha por accion o script)"},
                    c.automatic);
        ecs::visitArray(v, {"gears", "Marchas", "Relacion de cada marcha (1a, 2a...)"}, c.gears,
                        [&v](GearRatio& g) {
                            floatField(v, {"ratio", "Relacion", nullptr}, g.ratio,
                                       hint(0.1f, 10, 0.01f, "%.2f"));
                        });
        floatField(v, {"reverse_ratio", "Marcha atras", nullptr}, c.reverse_ratio,
                   hint(0.1f, 10, 0.01f, "%.2f"));
        if (all || c.automatic) {
            floatField(v, {"shift_up_rpm", "Subir marcha a", nullptr}, c.shift_up_rpm,
                       hint(500, 20000, 10, "%.0f rpm"));
            floatField(v, {"shift_down_rpm", "Bajar marcha a", nullptr}, c.shift_down_rpm,
                       hint(100, 20000, 10, "%.0f rpm"));
            floatField(v, {"shift_time", "Tiempo de cambio", nullptr}, c.shift_time,
                       hint(0, 3, 0.01f, "%.2f s"));
        }
        floatField(v, {"clutch_strength", "Embrague", nullptr}, c.clutch_strength,
                   hint(0.1f, 100, 0.1f, "%.1f"));
        v.endGroup();
    }
    if (v.beginGroup("Diferenciales", false)) {
        floatField(v,
                   {"final_drive", "Grupo final",
                    "Relacion del diferencial (mas = mas aceleracion, menos punta)"},
                   c.final_drive, hint(0.5f, 10, 0.01f, "%.2f"));
        floatField(v,
                   {"limited_slip", "Autoblocante",
                    "Relacion maxima entre la rueda rapida y la lenta antes de pasar el par a la "
                    "lenta (10 = abierto)"},
                   c.limited_slip, hint(1, 10, 0.01f, "%.2f"));
        floatField(v,
                   {"front_torque_split", "Reparto delante (4x4)",
                    "Parte del par al eje delantero si los dos traccionan"},
                   c.front_torque_split, hint(0, 1, 0.01f, "%.2f", true));
        v.endGroup();
    }
    if (v.beginGroup("Estabilidad", false)) {
        floatField(v,
                   {"max_pitch_roll", "Inclinacion maxima", "Grados antes de volcar (180 = libre)"},
                   c.max_pitch_roll, hint(5, 180, 1, "%.0f\xc2\xb0", true));
        v.visitBool({"anti_roll_bars", "Barras estabilizadoras",
                     "Reducen el balanceo en las curvas (por eje)"},
                    c.anti_roll_bars);
        if (all || c.anti_roll_bars) {
            floatField(v, {"anti_roll_stiffness", "Rigidez de las barras", nullptr},
                       c.anti_roll_stiffness, hint(0, 100000, 10, "%.0f N/m"));
        }
        v.visitVec3({"center_of_mass_offset", "Centro de masas",
                     "Desplazamiento del centro de masas (mas bajo = vuelca menos)"},
                    c.center_of_mass_offset, kVec3Plain);
        v.endGroup();
    }
    if (v.beginGroup("Entrada", true)) {
        v.visitBool({"keyboard", "Lo conduce el jugador",
                     "Teclado/mando (sin: entity().setVehicleInput desde un script)"},
                    c.keyboard);
        if (all || c.keyboard) {
            v.visitBool({"use_input_actions", "Usar Input Actions",
                         "Lee las acciones del proyecto (teclado, mando y tactil). Sin: W/S, A/D "
                         "y Espacio"},
                        c.use_input_actions);
        }
        if (all || (c.keyboard && c.use_input_actions)) {
            v.visitString({"drive_action", "Accion conducir",
                           "Vec2: Y acelerar/atras, X girar (Move por defecto)"},
                          c.drive_action);
            v.visitString({"handbrake_action", "Accion freno de mano", nullptr},
                          c.handbrake_action);
            v.visitString(
                {"brake_action", "Accion freno", "Opcional (si no: atras frena mientras avanza)"},
                c.brake_action);
            v.visitString({"shift_up_action", "Accion subir marcha", "Cambio manual"},
                          c.shift_up_action);
            v.visitString({"shift_down_action", "Accion bajar marcha", "Cambio manual"},
                          c.shift_down_action);
        }
        floatField(v,
                   {"steer_speed", "Velocidad del volante", "Giro por segundo (0 = al instante)"},
                   c.steer_speed, hint(0, 50, 0.1f, "%.1f"));
        v.endGroup();
    }
    if (v.beginGroup("Sonido y efectos", false)) {
        v.visitEntity({"engine_sound", "Sonido del motor",
                       "Objeto con AudioSource en bucle: su tono sigue a las rpm"},
                      c.engine_sound);
        floatField(v, {"engine_pitch_min", "Tono al ralenti", nullptr}, c.engine_pitch_min,
                   hint(0.1f, 3, 0.01f, "%.2f"));
        floatField(v, {"engine_pitch_max", "Tono al maximo", nullptr}, c.engine_pitch_max,
                   hint(0.1f, 4, 0.01f, "%.2f"));
        floatField(v, {"engine_volume_min", "Volumen sin acelerar", nullptr}, c.engine_volume_min,
                   hint(0, 1, 0.01f, "%.2f", true));
        floatField(v, {"engine_volume_max", "Volumen acelerando", nullptr}, c.engine_volume_max,
                   hint(0, 1, 0.01f, "%.2f", true));
        v.visitEntity({"skid_sound", "Sonido de derrape",
                       "Objeto con AudioSource en bucle: su volumen sigue al derrape"},
                      c.skid_sound);
        v.visitEntity({"skid_particles", "Humo de derrape",
                       "Objeto con ParticleSystem: emite segun el derrape"},
                      c.skid_particles);
        floatField(v, {"skid_threshold", "Umbral de derrape", nullptr}, c.skid_threshold,
                   hint(0, 1, 0.01f, "%.2f", true));
        v.endGroup();
    }
}

void describeWheelCollider(WheelCollider& c, PropertyVisitor& v) {
    floatField(v, {"radius", "Radio", nullptr}, c.radius, hint(0.05f, 5, 0.01f, "%.2f m"));
    floatField(v, {"width", "Ancho", nullptr}, c.width, hint(0.02f, 3, 0.01f, "%.2f m"));
    floatField(v, {"mass", "Masa", "Inercia de la rueda (cilindro)"}, c.mass,
               hint(0.5f, 500, 0.5f, "%.1f kg"));
    if (v.beginGroup("Suspension", true)) {
        floatField(v, {"suspension_min", "Suspension min", nullptr}, c.suspension_min,
                   hint(0, 3, 0.01f, "%.2f m"));
        floatField(v, {"suspension_max", "Suspension max", nullptr}, c.suspension_max,
                   hint(0.01f, 3, 0.01f, "%.2f m"));
        floatField(v, {"suspension_preload", "Precarga", nullptr}, c.suspension_preload,
                   hint(0, 1, 0.005f, "%.3f m"));
        floatField(v, {"spring_frequency", "Dureza (Hz)", nullptr}, c.spring_frequency,
                   hint(0.1f, 10, 0.05f, "%.2f"));
        floatField(v, {"damping", "Amortiguacion", nullptr}, c.damping,
                   hint(0, 1, 0.01f, "%.2f", true));
        floatField(v, {"max_steer_angle", "Giro maximo", "Grados; 0 = no gira (ruedas traseras)"},
                   c.max_steer_angle, hint(0, 80, 0.5f, "%.1f\xc2\xb0", true));
        v.visitBool({"drive", "Traccion", "Recibe el par del motor"}, c.drive);
        floatField(v, {"max_brake_torque", "Freno", nullptr}, c.max_brake_torque,
                   hint(0, 20000, 10, "%.0f Nm"));
        floatField(v, {"max_handbrake_torque", "Freno de mano", nullptr}, c.max_handbrake_torque,
                   hint(0, 20000, 10, "%.0f Nm"));
        floatField(v, {"grip", "Agarre", nullptr}, c.grip, hint(0.05f, 3, 0.01f, "%.2f"));
        v.endGroup();
    }
    if (v.beginGroup("Friccion adelante", false)) {
        floatField(v, {"forward_extremum_slip", "Deslizamiento del pico", nullptr},
                   c.forward_extremum_slip, hint(0.001f, 1, 0.001f, "%.3f"));
        floatField(v, {"forward_extremum_value", "Agarre del pico", nullptr},
                   c.forward_extremum_value, hint(0, 3, 0.01f, "%.2f"));
        floatField(v, {"forward_asymptote_slip", "Deslizamiento al derrapar", nullptr},
                   c.forward_asymptote_slip, hint(0.002f, 2, 0.001f, "%.3f"));
        floatField(v, {"forward_asymptote_value", "Agarre al derrapar", nullptr},
                   c.forward_asymptote_value, hint(0, 3, 0.01f, "%.2f"));
        v.endGroup();
    }
    if (v.beginGroup("Friccion lateral", false)) {
        floatField(v, {"sideways_extremum_slip", "Angulo del pico", nullptr},
                   c.sideways_extremum_slip, hint(0.1f, 45, 0.1f, "%.1f\xc2\xb0"));
        floatField(v, {"sideways_extremum_value", "Agarre del pico", nullptr},
                   c.sideways_extremum_value, hint(0, 3, 0.01f, "%.2f"));
        floatField(v, {"sideways_asymptote_slip", "Angulo al derrapar", nullptr},
                   c.sideways_asymptote_slip, hint(0.2f, 90, 0.1f, "%.1f\xc2\xb0"));
        floatField(v, {"sideways_asymptote_value", "Agarre al derrapar", nullptr},
                   c.sideways_asymptote_value, hint(0, 3, 0.01f, "%.2f"));
        v.endGroup();
    }
    v.visitEntity({"visual", "Rueda visible", "Objeto que gira con la rueda (eje X local)"},
                  c.visual);
}

} // namespace quorlan::physics
