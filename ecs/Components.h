// The five components every entity carries from its creation to its destruction: identity, name,
// flags and tag, place in the hierarchy, and the local transform with its cached matrices.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"
#include "ecs/EntityId.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::ecs {

class PropertyVisitor;

struct IdComponent {
    Uuid uuid;
};

struct NameComponent {
    std::string name;
};

struct EntityInfo {
    bool active = true;
    // The empty text stands for "Untagged".
    std::string tag;
    std::int32_t layer = 0;
    bool isStatic = false;
    bool static_batched = false;
    // Owned by a streaming system: kept by clearScene, left out of scene files, cleared on copies.
    bool persistent = false;
    bool dontDestroyOnLoad = false;
};

struct Hierarchy {
    // kNullEntity for a root; only the index bits tell "none".
    EntityId parent = kNullEntity;
    std::vector<EntityId> children;
};

// All values are local, relative to the parent. When `dirty` is false, every ancestor's is
// false too; every change of the values ends with World::markTransformDirty.
struct Transform {
    core::Vec3 position;
    core::Quat rotation = core::kIdentityQuat;
    core::Vec3 scale{1, 1, 1};
    // The rotation as files and scripts see it: degrees, order Y, X, Z; kept as typed (no wrap).
    core::Vec3 euler;
    core::Mat4 localMatrix;
    core::Mat4 worldMatrix;
    bool dirty = true;
    // Grows whenever this transform or an ancestor's changes.
    std::uint64_t version = 0;
};

// Visits "position", "rotation" (the Euler angles) and "scale".
void describeTransform(Transform& transform, PropertyVisitor& visitor);

} // namespace quorlan::ecs
