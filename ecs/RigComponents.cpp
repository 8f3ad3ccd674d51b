#include "ecs/RigComponents.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/PropertyJson.h"

namespace quorlan::ecs {

namespace {

constexpr FloatHint kUnitWeight{0, 1, 0.01f, "%.2f", true};

// The registry's visit hands describe functions a counting wrapper; look through it.
bool isFileWriter(PropertyVisitor& visitor) {
    PropertyVisitor* v = &visitor;
    while (auto* counting = dynamic_cast<ComponentRegistry::Counting*>(v)) {
        v = &counting->inner();
    }
    return dynamic_cast<detail::JsonWriter*>(v) != nullptr;
}

} // namespace

void describeSkeleton(Skeleton& c, PropertyVisitor& v) {
    v.visitBool({"show_bones", "Ver huesos", "Dibuja el esqueleto en la Escena (tambien en Play)"},
                c.show_bones);
    v.visitBool({"show_names", "Ver nombres", nullptr}, c.show_names);
    v.visitFloat({"bone_size", "Grosor", nullptr}, c.bone_size, {0.1f, 5, 0.01f, "%.2f", false});
    v.visitString({"selected", "Hueso resaltado", nullptr}, c.selected);
    visitArray(v,
               {"bones", "Huesos movidos", "Giro, desplazamiento y escala encima de la animacion"},
               c.bones, [&](SkeletonBone& bone) {
                   v.visitString({"bone", "Hueso", nullptr}, bone.bone);
                   v.visitVec3({"rotation", "Giro", nullptr}, bone.rotation, kVec3Rotation);
                   v.visitVec3({"position", "Desplazamiento", nullptr}, bone.position, kVec3Plain);
                   v.visitVec3({"scale", "Escala", nullptr}, bone.scale, kVec3Scale);
                   v.visitFloat({"weight", "Peso", nullptr}, bone.weight, kUnitWeight);
               });
}

void describeBoneSocket(BoneSocket& c, PropertyVisitor& v) {
    static constexpr const char* kModes[] = {"Seguir al hueso", "Mover el hueso"};
    constexpr std::int32_t kDriveBone = 1;
    v.visitString({"bone", "Hueso", "Nombre del hueso del modelo de un antepasado (o hermano)"},
                  c.bone);
    visitEnumField(
        v,
        {"mode", "Modo", "Seguir: la entidad va con el hueso. Mover: el hueso sigue a la entidad"},
        c.mode, enumOptions(kModes));
    v.visitVec3({"position", "Desplazamiento", "En los ejes del hueso"}, c.position, kVec3Plain);
    v.visitVec3({"rotation", "Giro", nullptr}, c.rotation, kVec3Rotation);
    if (v.visitsAllFields() || c.mode == kDriveBone) {
        v.visitBool({"drive_position", "Mover tambien la posicion", nullptr}, c.drive_position);
        v.visitFloat({"weight", "Peso", nullptr}, c.weight, kUnitWeight);
    }
    // Files carry the flag only when it is set.
    if (!c.bone_object && isFileWriter(v)) {
        return;
    }
    v.visitBool({"bone_object", "Hueso del esqueleto",
                 "Objeto de un hueso del modelo (Huesos como objetos)"},
                c.bone_object);
}

void describePhysBones(PhysBones& c, PropertyVisitor& v) {
    v.visitBool({"enabled", "Activados", nullptr}, c.enabled);
    visitArray(
        v,
        {"chains", "Cadenas",
         "Cada una: un hueso raiz y todos sus hijos (pelo, cola, orejas, falda)"},
        c.chains, [&](PhysBoneChain& chain) {
            v.visitString({"bone", "Hueso raiz", nullptr}, chain.bone);
            v.visitString({"ignore", "Ignorar", "Huesos que no se mueven (separados por comas)"},
                          chain.ignore);
            v.visitFloat({"pull", "Pull", "Cuanto vuelve a la pose animada"}, chain.pull,
                         kUnitWeight);
            v.visitFloat({"spring", "Spring", "Rebote: cuanto conserva la velocidad"}, chain.spring,
                         kUnitWeight);
            v.visitFloat({"stiffness", "Stiffness", "Rigidez: se queda en la direccion animada"},
                         chain.stiffness, kUnitWeight);
            v.visitFloat({"gravity", "Gravedad", nullptr}, chain.gravity, kUnitWeight);
            v.visitFloat({"gravity_falloff", "Gravity falloff",
                          "Menos peso cuando ya cuelga en la animacion"},
                         chain.gravity_falloff, kUnitWeight);
            v.visitFloat({"immobile", "Immobile",
                          "1 = se mueve rigido con el personaje; 0 = se queda atras"},
                         chain.immobile, kUnitWeight);
            v.visitFloat({"max_angle", "Angulo maximo", "0 = libre"}, chain.max_angle,
                         {0, 180, 1, "%.0f grados", false});
            v.visitFloat({"radius", "Radio", nullptr}, chain.radius,
                         {0, 1, 0.001f, "%.3f m", false});
            v.visitFloat({"radius_tip", "Radio en la punta", "< 0 = igual que el radio"},
                         chain.radius_tip, {-1, 1, 0.001f, "%.3f m", false});
            v.visitFloat({"end_length", "Punta extra",
                          "Largo extra tras el ultimo hueso (fraccion) para que tambien se mueva"},
                         chain.end_length, {0, 2, 0.01f, "%.2f", false});
            v.visitBool({"collide", "Chocar", nullptr}, chain.collide);
        });
    visitArray(v,
               {"colliders", "Colliders",
                "Entidades con Phys Bone Collider. Vacio = todas las de la escena"},
               c.colliders, [&](Uuid& collider) {
                   v.visitEntity({"entity", "Collider", nullptr}, collider);
               });
}

void describePhysBoneCollider(PhysBoneCollider& c, PropertyVisitor& v) {
    static constexpr const char* kShapes[] = {"Esfera", "Capsula", "Plano"};
    constexpr std::int32_t kCapsule = 1;
    constexpr std::int32_t kPlane = 2;
    bool all = v.visitsAllFields();
    visitEnumField(v, {"shape", "Forma", nullptr}, c.shape, enumOptions(kShapes));
    if (all || c.shape != kPlane) {
        v.visitFloat({"radius", "Radio", nullptr}, c.radius, {0.001f, 10, 0.005f, "%.3f m", false});
    }
    if (all || c.shape == kCapsule) {
        v.visitFloat({"height", "Alto", "Total, en el eje Y de la entidad"}, c.height,
                     {0, 20, 0.01f, "%.2f m", false});
    }
    v.visitVec3({"offset", "Centro", nullptr}, c.offset, kVec3Plain);
    if (all || c.shape != kPlane) {
        v.visitBool({"inside", "Dentro", "Los huesos se quedan dentro de la forma en vez de fuera"},
                    c.inside);
    }
}

void describeRagdoll(Ragdoll& c, PropertyVisitor& v) {
    v.visitBool({"active", "Activo",
                 "Simulando: cae con la fisica (scripts: "
                 "entity().setRagdoll(true))"},
                c.active);
    v.visitFloat({"mass", "Masa total", nullptr}, c.mass, {0.1f, 100000, 0.5f, "%.1f kg", false});
    v.visitFloat({"blend", "Peso", "Cuanto manda la fisica mientras esta activo"}, c.blend,
                 kUnitWeight);
    v.visitFloat({"blend_out", "Volver a la animacion", "Segundos de mezcla al apagarlo"},
                 c.blend_out, {0, 5, 0.01f, "%.2f s", false});
    v.visitFloat({"friction", "Friccion", nullptr}, c.friction, {0, 2, 0.01f, "%.2f", true});
    v.visitFloat({"damping", "Frenado", "Resistencia del aire"}, c.damping,
                 {0, 2, 0.01f, "%.2f", false});
    v.visitFloat({"joint_friction", "Rigidez de las articulaciones", nullptr}, c.joint_friction,
                 {0, 20, 0.05f, "%.2f", false});
    v.visitBool({"follow_entity", "Mover la entidad",
                 "La entidad va con el cuerpo (camaras y scripts que la siguen)"},
                c.follow_entity);
    v.visitBool(
        {"inherit_velocity", "Heredar velocidad", "Cae con la velocidad que llevaba la animacion"},
        c.inherit_velocity);
    visitArray(v,
               {"bones", "Huesos",
                "Vacio = automatico (humanoides y animales). Generar en el Inspector los rellena"},
               c.bones, [&](RagdollBone& bone) {
                   v.visitString({"bone", "Hueso", nullptr}, bone.bone);
                   v.visitFloat({"radius", "Radio", "0 = automatico"}, bone.radius,
                                {0, 5, 0.005f, "%.3f m", false});
                   v.visitFloat({"length", "Largo", "0 = hasta el siguiente hueso"}, bone.length,
                                {0, 10, 0.01f, "%.2f m", false});
                   v.visitFloat({"mass", "Masa", "0 = reparto automatico"}, bone.mass,
                                {0, 10000, 0.1f, "%.1f kg", false});
                   v.visitFloat({"swing", "Doblar", "Grados que se puede doblar"}, bone.swing,
                                {0, 180, 1, "%.0f grados", false});
                   v.visitFloat({"twist", "Girar", "Grados que puede girar sobre si mismo"},
                                bone.twist, {0, 180, 1, "%.0f grados", false});
               });
}

} // namespace quorlan::ecs
