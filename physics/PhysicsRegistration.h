// Makes the physics components known to the component registry, and three small operations over
// the colliders. Registration belongs to start-up: the registry takes no new names afterwards.
#pragma once

#include "ecs/Entity.h"

#include <string_view>

namespace quorlan::physics {

// Registers Rigidbody, the five colliders, CharacterController, Vehicle and WheelCollider in
// category "Fisica". Names already registered are left as they are, so a second call is harmless.
void registerPhysicsComponents();

// The collider kinds that can be sized to a mesh: "BoxCollider", "SphereCollider",
// "CapsuleCollider" (whole name, case-sensitive).
bool colliderTypeFromName(std::string_view name);

// Any collider kind or a CharacterController.
bool hasCollider(ecs::Entity entity);

// Gives an entity without a collider one that suits its MeshRenderer's model: a box for the
// built-in cube, a sphere for the sphere, a capsule for the capsule and the cylinder, a mesh
// collider for anything else. Defaults only; nothing is sized.
void addColliderForMesh(ecs::Entity entity);

} // namespace quorlan::physics
