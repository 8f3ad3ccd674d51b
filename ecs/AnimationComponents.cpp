#include "ecs/AnimationComponents.h"

#include <cstring>

namespace quorlan::ecs {

namespace {

// A limb's keys are its prefix followed by a fixed suffix; built on the stack, since a visitor
// only reads a key during its call.
class LimbKey {
public:
    explicit LimbKey(const char* prefix) : length_(std::strlen(prefix)) {
        if (length_ > kMaxPrefix) {
            length_ = kMaxPrefix;
        }
        std::memcpy(text_, prefix, length_);
    }
    const char* operator()(const char* suffix) {
        std::size_t n = std::strlen(suffix);
        if (n > kMaxSuffix) {
            n = kMaxSuffix;
        }
        std::memcpy(text_ + length_, suffix, n);
        text_[length_ + n] = '\0';
        return text_;
    }

private:
    static constexpr std::size_t kMaxPrefix = 32;
    static constexpr std::size_t kMaxSuffix = 31;
    char text_[kMaxPrefix + kMaxSuffix + 1] = {};
    std::size_t length_;
};

constexpr FloatHint kUnitWeight{0, 1, 0.01f, "%.2f", true};

} // namespace

void describeAnimator(Animator& c, PropertyVisitor& v) {
    v.visitAsset({"controller", "Controlador",
                  "Animator Controller (.qlanimator): su maquina de estados elige el clip"},
                 c.controller, kAssetAnimatorController);
    v.visitInt({"clip", "Animacion", "Indice del clip (-1 = pose de reposo)"}, c.clip, -1, 1024);
    v.visitString({"clip_name", "Nombre del clip", "Si no esta vacio, elige el clip por nombre"},
                  c.clip_name);
    v.visitFloat({"speed", "Velocidad", nullptr}, c.speed, {-4, 4, 0.01f, "%.2f", false});
    v.visitBool({"loop", "Bucle", nullptr}, c.loop);
    v.visitBool({"playing", "Reproduciendo", nullptr}, c.playing);
    v.visitFloat({"time", "Tiempo", nullptr}, c.time, {0, 0, 0.01f, "%.2f s", false});
    v.visitFloat({"blend_time", "Suavizado",
                  "Sin controlador: segundos en que el cuerpo pasa de un clip al otro "
                  "conservando su impulso (inercializacion; 0 = corte seco)"},
                 c.blend_time, {0, 1, 0.01f, "%.2f s", false});
}

void describeIkLimb(PropertyVisitor& v, const char* label, const char* prefix, IkLimb& limb) {
    if (!v.beginGroup(label, false)) {
        return;
    }
    LimbKey key(prefix);
    v.visitEntity({key("_target"), "Objetivo",
                   "Entidad a la que llega (arrastrala desde la "
                   "Jerarquia)"},
                  limb.target);
    v.visitEntity(
        {key("_hint"), "Codo / rodilla hacia", "Entidad hacia la que se dobla (opcional)"},
        limb.hint);
    v.visitFloat({key("_weight"), "Peso", nullptr}, limb.weight, kUnitWeight);
    v.visitBool({key("_rotation"), "Copiar giro", "La mano o el pie gira como el objetivo"},
                limb.rotation);
    v.visitBool({key("_use_position"), "Usar un punto",
                 "El objetivo es un punto del mundo (scripts: setIKTarget con un Vec3)"},
                limb.use_position);
    if (v.visitsAllFields() || limb.use_position) {
        v.visitVec3({key("_position"), "Punto", nullptr}, limb.position, kVec3Plain);
    }
    v.endGroup();
}

void describeInverseKinematics(InverseKinematics& c, PropertyVisitor& v) {
    bool all = v.visitsAllFields();
    v.visitBool({"enabled", "Activada", nullptr}, c.enabled);
    describeIkLimb(v, "Mano izquierda", "left_hand", c.left_hand);
    describeIkLimb(v, "Mano derecha", "right_hand", c.right_hand);
    describeIkLimb(v, "Pie izquierdo", "left_foot", c.left_foot);
    describeIkLimb(v, "Pie derecho", "right_foot", c.right_foot);

    if (v.beginGroup("Mirar", false)) {
        v.visitEntity({"look_at", "Mirar a", "La cabeza sigue a esta entidad"}, c.look_at);
        v.visitFloat({"look_weight", "Peso", nullptr}, c.look_weight, kUnitWeight);
        v.visitFloat({"look_max_angle", "Angulo maximo", nullptr}, c.look_max_angle,
                     {0, 180, 1, "%.0f grados", false});
        v.visitString(
            {"look_bone", "Hueso que mira", "Vacio = la cabeza (humanoide o animal detectado)"},
            c.look_bone);
        v.visitInt({"look_chain", "Huesos del cuello",
                    "Cuantos huesos hacia arriba reparten el giro (cuellos largos)"},
                   c.look_chain, 1, 12);
        v.visitBool({"look_use_position", "Mirar a un punto", nullptr}, c.look_use_position);
        if (all || c.look_use_position) {
            v.visitVec3({"look_position", "Punto", nullptr}, c.look_position, kVec3Plain);
        }
        v.endGroup();
    }

    if (v.beginGroup("Pies en el suelo", true)) {
        v.visitBool({"foot_grounding", "Activado",
                     "Cada pie se apoya en el suelo que tiene debajo (escaleras, pendientes)"},
                    c.foot_grounding);
        v.visitFloat({"grounding_weight", "Peso", nullptr}, c.grounding_weight, kUnitWeight);
        v.visitFloat({"max_step", "Escalon maximo", nullptr}, c.max_step,
                     {0, 2, 0.01f, "%.2f m", false});
        v.visitBool({"align_feet", "Inclinar el pie", "El pie sigue la pendiente del suelo"},
                    c.align_feet);
        v.visitBool({"foot_locking", "Bloquear pies",
                     "Anti-patinaje: el pie apoyado se queda clavado hasta que la animacion lo "
                     "levanta"},
                    c.foot_locking);
        if (all || c.foot_locking) {
            v.visitFloat({"foot_lock_speed", "Velocidad de apoyo",
                          "Un pie abajo y mas lento que esto se clava (m/s)"},
                         c.foot_lock_speed, {0.05f, 3, 0.01f, "%.2f m/s", false});
            v.visitFloat({"foot_lock_release", "Soltar a",
                          "Se suelta si la pierna tendria que estirarse mas (m)"},
                         c.foot_lock_release, {0.05f, 1, 0.01f, "%.2f m", false});
        }
        v.visitBool({"align_body", "Inclinar el cuerpo",
                     "Animales: el cuerpo sigue la pendiente bajo sus patas (cadenas con suelo)"},
                    c.align_body);
        v.visitFloat({"body_align_weight", "Peso del cuerpo", nullptr}, c.body_align_weight,
                     kUnitWeight);
        v.endGroup();
    }

    visitArray(v,
               {"chains", "Cadenas (animales y otros esqueletos)",
                "Patas, cuellos, colas: el hueso final y cuantos huesos por encima se doblan. "
                "Con suelo, el pie se apoya en lo que tiene debajo"},
               c.chains, [&](IkChain& chain) {
                   v.visitString({"bone", "Hueso final", nullptr}, chain.bone);
                   v.visitInt({"length", "Huesos",
                               "2 = muslo y espinilla; 3 = patas de perro o caballo; mas = "
                               "cuellos y colas"},
                              chain.length, 1, 16);
                   v.visitBool({"ground", "Al suelo",
                                "El objetivo es el suelo bajo el pie (Pies en el suelo)"},
                               chain.ground);
                   v.visitEntity({"target", "Objetivo", nullptr}, chain.target);
                   v.visitEntity({"hint", "Doblar hacia", nullptr}, chain.hint);
                   v.visitFloat({"weight", "Peso", nullptr}, chain.weight, kUnitWeight);
                   v.visitBool({"match_rotation", "Copiar giro", nullptr}, chain.match_rotation);
                   v.visitBool({"use_position", "Usar un punto", nullptr}, chain.use_position);
                   v.visitVec3({"position", "Punto", nullptr}, chain.position, kVec3Plain);
               });
}

void describeProceduralAnimation(ProceduralAnimation& c, PropertyVisitor& v) {
    v.visitBool({"enabled", "Activada", nullptr}, c.enabled);

    if (v.beginGroup("Huesos con muelle", true)) {
        visitArray(
            v,
            {"springs", "Cadenas",
             "Pelo, colas, capas, antenas: el hueso raiz y todos sus hijos se mueven con "
             "inercia"},
            c.springs, [&](SpringBone& spring) {
                v.visitString({"bone", "Hueso raiz", nullptr}, spring.bone);
                v.visitFloat({"stiffness", "Rigidez", nullptr}, spring.stiffness,
                             {0, 400, 0.5f, "%.1f", false});
                v.visitFloat({"damping", "Amortiguacion", nullptr}, spring.damping, kUnitWeight);
                v.visitFloat({"gravity", "Gravedad", nullptr}, spring.gravity,
                             {0, 30, 0.1f, "%.1f m/s2", false});
                v.visitFloat({"radius", "Grosor", nullptr}, spring.radius,
                             {0, 1, 0.005f, "%.3f m", false});
            });
        v.visitBool({"body_colliders", "Chocar con el cuerpo",
                     "No atraviesan la cabeza, el pecho ni la cadera (humanoides)"},
                    c.body_colliders);
        v.endGroup();
    }

    if (v.beginGroup("Patas", false)) {
        visitArray(v,
                   {"legs", "Patas",
                    "Cada pie se queda en el suelo y da un paso cuando el cuerpo se aleja"},
                   c.legs, [&](ProceduralLeg& leg) {
                       v.visitString({"bone", "Pie", nullptr}, leg.bone);
                       v.visitInt({"group", "Grupo",
                                   "Las patas de un grupo pisan a la vez y se turnan con el otro "
                                   "(-1 = automatico)"},
                                  leg.group, -1, 7);
                   });
        v.visitFloat({"step_distance", "Largo del paso", nullptr}, c.step_distance,
                     {0.01f, 5, 0.01f, "%.2f m", false});
        v.visitFloat({"step_height", "Altura del paso", nullptr}, c.step_height,
                     {0, 2, 0.01f, "%.2f m", false});
        v.visitFloat({"step_duration", "Duracion del paso", nullptr}, c.step_duration,
                     {0.02f, 2, 0.01f, "%.2f s", false});
        v.visitFloat(
            {"step_overshoot", "Adelantar el pie", "Segun la velocidad (0 = pisa donde estaba)"},
            c.step_overshoot, {0, 1.5f, 0.01f, "%.2f", true});
        v.visitBool({"adjust_body", "Mover el cuerpo",
                     "Sube, baja y se inclina con el suelo que pisan las patas"},
                    c.adjust_body);
        v.visitFloat({"body_weight", "Peso del cuerpo", nullptr}, c.body_weight, kUnitWeight);
        v.endGroup();
    }

    if (v.beginGroup("Capas", false)) {
        v.visitBool({"breathing", "Respirar", "El pecho sube y baja (humanoides)"}, c.breathing);
        v.visitFloat({"breath_rate", "Respiraciones por minuto", nullptr}, c.breath_rate,
                     {1, 60, 0.5f, "%.1f", false});
        v.visitFloat({"breath_amount", "Cuanto", nullptr}, c.breath_amount,
                     {0, 15, 0.1f, "%.1f grados", false});
        v.visitBool({"lean", "Inclinarse",
                     "Al acelerar, frenar o girar la columna se inclina (humanoides)"},
                    c.lean);
        v.visitFloat({"lean_amount", "Inclinacion maxima", nullptr}, c.lean_amount,
                     {0, 45, 0.5f, "%.1f grados", false});
        visitArray(v,
                   {"noise", "Ruido en huesos",
                    "Balanceo suave: antenas, colas, respiracion de criaturas"},
                   c.noise, [&](BoneNoise& noise) {
                       v.visitString({"bone", "Hueso", nullptr}, noise.bone);
                       v.visitFloat({"amplitude", "Amplitud", nullptr}, noise.amplitude,
                                    {0, 90, 0.1f, "%.1f grados", false});
                       v.visitFloat({"frequency", "Frecuencia", nullptr}, noise.frequency,
                                    {0.01f, 10, 0.01f, "%.2f Hz", false});
                   });
        v.endGroup();
    }
}

} // namespace quorlan::ecs
