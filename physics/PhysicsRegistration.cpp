#include "physics/PhysicsRegistration.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/SceneComponents.h"
#include "ecs/World.h"
#include "physics/PhysicsComponents.h"

namespace quorlan::physics {

void registerPhysicsComponents() {
    ecs::ComponentRegistry& registry = ecs::ComponentRegistry::instance();
    registry.registerComponent<Rigidbody>("Rigidbody", "Rigidbody", "Fisica", true, true);
    registry.registerComponent<BoxCollider>("BoxCollider", "Box Collider", "Fisica", true, true);
    registry.registerComponent<SphereCollider>("SphereCollider", "Sphere Collider", "Fisica", true,
                                               true);
    registry.registerComponent<CapsuleCollider>("CapsuleCollider", "Capsule Collider", "Fisica",
                                                true, true);
    registry.registerComponent<MeshCollider>("MeshCollider", "Mesh Collider", "Fisica", true, true);
    registry.registerComponent<PlaneCollider>("PlaneCollider", "Plane Collider", "Fisica", true,
                                              true);
    registry.registerComponent<CharacterController>("CharacterController", "Character Controller",
                                                    "Fisica", true, true);
    registry.registerComponent<Vehicle>("Vehicle", "Vehiculo", "Fisica", true, true);
    registry.registerComponent<WheelCollider>("WheelCollider", "Wheel Collider", "Fisica", true,
                                              true);
}

bool colliderTypeFromName(std::string_view name) {
    return name == "BoxCollider" || name == "SphereCollider" || name == "CapsuleCollider";
}

bool hasCollider(ecs::Entity entity) {
    return entity.has<BoxCollider>() || entity.has<SphereCollider>() ||
           entity.has<CapsuleCollider>() || entity.has<MeshCollider>() ||
           entity.has<PlaneCollider>() || entity.has<CharacterController>();
}

namespace {

// The fixed identities of the built-in models: one first half, the kind in the second.
constexpr std::uint64_t kBuiltinModelHigh = 0x00000000c0be0000ull;
constexpr std::uint64_t kBuiltinCube = 0x8000000000000001ull;
constexpr std::uint64_t kBuiltinSphere = 0x8000000000000002ull;
constexpr std::uint64_t kBuiltinCapsuleOrCylinderA = 0x8000000000000004ull;
constexpr std::uint64_t kBuiltinCapsuleOrCylinderB = 0x8000000000000005ull;

template <class T> void addDefault(ecs::World& world, ecs::EntityId id) {
    world.registry().emplace<T>(id);
    world.bumpChangeCounter();
}

} // namespace

void addColliderForMesh(ecs::Entity entity) {
    if (!entity.valid() || hasCollider(entity)) {
        return;
    }
    ecs::World& world = *entity.world;
    const ecs::MeshRenderer* renderer = world.registry().tryGet<ecs::MeshRenderer>(entity.id);
    if (renderer == nullptr) {
        return;
    }
    const Uuid& model = renderer->model.uuid;
    std::uint64_t kind = model.high == kBuiltinModelHigh ? model.low : 0;
    if (kind == kBuiltinCube) {
        addDefault<BoxCollider>(world, entity.id);
    } else if (kind == kBuiltinSphere) {
        addDefault<SphereCollider>(world, entity.id);
    } else if (kind == kBuiltinCapsuleOrCylinderA || kind == kBuiltinCapsuleOrCylinderB) {
        addDefault<CapsuleCollider>(world, entity.id);
    } else {
        addDefault<MeshCollider>(world, entity.id);
    }
}

} // namespace quorlan::physics
