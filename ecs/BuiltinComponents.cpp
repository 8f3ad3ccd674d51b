// The registry itself, the nineteen built-in registrations and the hooks of the transform and the
// ragdoll.
#include "ecs/ComponentRegistry.h"

#include "anim/KeyframeAnimation.h"
#include "ecs/AnimationComponents.h"
#include "ecs/PostProcessing.h"
#include "ecs/RigComponents.h"
#include "ecs/SceneComponents.h"
#include "ecs/SkyComponents.h"
#include "world/Environment.h"

#include <cassert>
#include <cstdio>

namespace quorlan::ecs {

ComponentRegistry& ComponentRegistry::instance() {
    static ComponentRegistry registry;
    return registry;
}

ComponentRegistry::ComponentRegistry() {
    registerBuiltins();
}

void ComponentRegistry::freeze() {
    frozen_.store(true, std::memory_order_release);
}

bool ComponentRegistry::acceptsNewName(std::string_view name) const {
    if (!frozen()) {
        return true;
    }
    assert(!"component registered after start-up");
    std::fprintf(stderr, "[Entidades] Registro de componentes cerrado: no se registra \"%.*s\"\n",
                 static_cast<int>(name.size()), name.data());
    std::fflush(stderr);
    return false;
}

void ComponentRegistry::registerBuiltins() {
    // The order is part of the engine's contract: these are always the first nineteen entries.
    registerComponent<Transform>("Transform", "Transform", "General", false, false);
    registerComponent<MeshRenderer>("MeshRenderer", "Mesh Renderer", "Renderizado", true, true);
    registerComponent<Animator>("Animator", "Animator", "Animacion", true, true);
    registerComponent<InverseKinematics>("InverseKinematics", "IK (cinematica inversa)",
                                         "Animacion", true, true);
    registerComponent<ProceduralAnimation>("ProceduralAnimation", "Animacion procedural",
                                           "Animacion", true, true);
    registerComponent<Skeleton>("Skeleton", "Esqueleto (huesos)", "Animacion", true, true);
    registerComponent<BoneSocket>("BoneSocket", "Bone Socket", "Animacion", true, true);
    registerComponent<PhysBones>("PhysBones", "Phys Bones", "Animacion", true, true);
    registerComponent<PhysBoneCollider>("PhysBoneCollider", "Phys Bone Collider", "Animacion", true,
                                        true);
    registerComponent<anim::KeyframeAnimation>("KeyframeAnimation", "Animacion por claves",
                                               "Animacion", true, true);
    registerComponent<Ragdoll>("Ragdoll", "Ragdoll", "Fisica", true, true);
    registerComponent<Light>("Light", "Luz", "Renderizado", true, true);
    registerComponent<Camera>("Camera", "Camara", "Renderizado", true, true);
    registerComponent<Sky>("Sky", "Cielo", "Entorno", true, true);
    registerComponent<Weather>("Weather", "Clima", "Entorno", true, true);
    registerComponent<environment::Environment>("Environment", "Ambiente (clima y hora)", "Entorno",
                                                true, true);
    registerComponent<PostProcessing>("PostProcessing", "Post-procesado", "Renderizado", true,
                                      true);
    registerComponent<Decal>("Decal", "Decal", "Renderizado", true, true);
    registerComponent<Profiler>("Profiler", "Profiler", "Depuracion", true, true);
}

void ComponentRegistry::append(ComponentInfo info) {
    indexByName_.emplace(info.name, components_.size());
    components_.push_back(std::move(info));
}

const ComponentInfo* ComponentRegistry::find(std::string_view name) const {
    auto it = indexByName_.find(name);
    return it == indexByName_.end() ? nullptr : &components_[it->second];
}

std::int32_t ComponentRegistry::indexOf(std::string_view name) const {
    auto it = indexByName_.find(name);
    return it == indexByName_.end() ? -1 : static_cast<std::int32_t>(it->second);
}

namespace {

const PropertyDesc kPositionDesc{"position", "Posicion", nullptr};
const PropertyDesc kRotationDesc{"rotation", "Rotacion", "Grados, aplicados en el orden Y, X, Z"};
const PropertyDesc kScaleDesc{"scale", "Escala", nullptr};

// All three are visited even after one reported a change.
bool visitTransformFields(Transform& t, PropertyVisitor& v) {
    bool position = v.visitVec3(kPositionDesc, t.position, kVec3Plain);
    bool rotation = v.visitVec3(kRotationDesc, t.euler, kVec3Rotation);
    bool scale = v.visitVec3(kScaleDesc, t.scale, kVec3Scale);
    return position || rotation || scale;
}

} // namespace

void describeTransform(Transform& transform, PropertyVisitor& visitor) {
    visitTransformFields(transform, visitor);
}

// The quaternion is never a field: files and scripts see the Euler angles, and the quaternion
// is rebuilt from them.
bool ComponentHooks<Transform>::visit(World& world, EntityId entity, PropertyVisitor& visitor) {
    Transform* t = world.registry().tryGet<Transform>(entity);
    if (t == nullptr || !visitTransformFields(*t, visitor)) {
        return false;
    }
    t->rotation = core::quatFromEulerDegrees(t->euler);
    world.markTransformDirty(entity);
    return true;
}

void ComponentHooks<Transform>::copy(World& world, EntityId from, EntityId to) {
    if (!has(world, from)) {
        return;
    }
    GenericHooks<Transform>::copy(world, from, to);
    if (Transform* t = world.registry().tryGet<Transform>(to)) {
        t->rotation = core::quatFromEulerDegrees(t->euler);
        world.markTransformDirty(to);
    }
}

// The run-time state stays with the source: the destination's ragdoll builds its own the next
// time the ragdoll runtime meets it.
void ComponentHooks<Ragdoll>::copy(World& world, EntityId from, EntityId to) {
    Storage<Ragdoll>* storage = world.registry().find<Ragdoll>();
    const Ragdoll* source = storage ? storage->tryGet(from) : nullptr;
    if (source == nullptr || !world.registry().valid(to)) {
        return;
    }
    Ragdoll value = *source;
    value.runtime.reset();
    storage->emplaceOrReplace(to, std::move(value));
}

} // namespace quorlan::ecs
