// Sizing box, sphere and capsule colliders to the mesh an entity shows, or to the meshes of its
// active descendants, measured in the entity's own space before its scale.
#include "ecs/SceneComponents.h"
#include "ecs/World.h"
#include "physics/PhysicsComponents.h"
#include "physics/detail/PhysicsImpl.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace quorlan::physics {

namespace {

constexpr float kLargest = std::numeric_limits<float>::max();

struct Bounds {
    core::Vec3 min{kLargest, kLargest, kLargest};
    core::Vec3 max{-kLargest, -kLargest, -kLargest};
    void grow(const core::Vec3& p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    bool found() const { return max.x >= min.x; }
};

bool ownMeshBounds(const PhysicsSystem::Impl& d, ecs::Entity e, Bounds& out) {
    Bounds b;
    if (std::shared_ptr<const asset::ModelData> model = d.colliderModel(e)) {
        for (const asset::SkinnedVertex& v : asset::itemsOf(model->vertices)) {
            b.grow(v.position);
        }
    }
    out = b;
    return b.found();
}

bool fitBounds(const PhysicsSystem::Impl& d, ecs::Entity e, Bounds& out) {
    if (!e.valid()) {
        return false;
    }
    if (ownMeshBounds(d, e, out)) {
        return true;
    }
    Bounds all;
    bool any = false;
    core::Mat4 toLocal = core::inverse(e.worldMatrix());
    std::vector<ecs::EntityId> stack(e.children().begin(), e.children().end());
    while (!stack.empty()) {
        ecs::Entity child{stack.back(), e.world};
        stack.pop_back();
        if (!child.valid()) {
            continue;
        }
        stack.insert(stack.end(), child.children().begin(), child.children().end());
        Bounds own;
        if (!child.activeSelf() || !ownMeshBounds(d, child, own)) {
            continue;
        }
        core::Mat4 into = toLocal * child.worldMatrix();
        for (int i = 0; i < 8; ++i) {
            core::Vec3 corner{(i & 1) ? own.max.x : own.min.x, (i & 2) ? own.max.y : own.min.y,
                              (i & 4) ? own.max.z : own.min.z};
            all.grow(core::transformPoint(into, corner));
        }
        any = true;
    }
    out = all;
    return any;
}

} // namespace

bool fitCollidersToBounds(ecs::Entity e, const core::Vec3& min, const core::Vec3& max,
                          std::string_view name) {
    if (!e.valid() || max.x < min.x || max.y < min.y || max.z < min.z) {
        return false;
    }
    bool all = name.empty();
    if (!all && name != "BoxCollider" && name != "SphereCollider" && name != "CapsuleCollider") {
        return false;
    }
    core::Vec3 ext{std::max(0.001f, max.x - min.x), std::max(0.001f, max.y - min.y),
                   std::max(0.001f, max.z - min.z)};
    core::Vec3 centre = (min + max) * 0.5f;
    ecs::Registry& reg = e.world->registry();
    bool sized = false;
    if (all || name == "BoxCollider") {
        if (BoxCollider* c = reg.tryGet<BoxCollider>(e.id)) {
            c->size = ext;
            c->center = centre;
            sized = true;
        }
    }
    if (all || name == "SphereCollider") {
        if (SphereCollider* c = reg.tryGet<SphereCollider>(e.id)) {
            c->radius = std::max({ext.x, ext.y, ext.z}) * 0.5f;
            c->center = centre;
            sized = true;
        }
    }
    if (all || name == "CapsuleCollider") {
        if (CapsuleCollider* c = reg.tryGet<CapsuleCollider>(e.id)) {
            // Y wins unless X or Z is clearly longer; X wins a tie with Z.
            std::int32_t axis = 1;
            if (ext.x > 1.05f * ext.y && ext.x >= ext.z) {
                axis = 0;
            } else if (ext.z > ext.x && ext.z > 1.05f * ext.y) {
                axis = 2;
            }
            float along = axis == 0 ? ext.x : axis == 2 ? ext.z : ext.y;
            float across = axis == 0   ? std::max(ext.y, ext.z)
                           : axis == 2 ? std::max(ext.x, ext.y)
                                       : std::max(ext.x, ext.z);
            c->axis = axis;
            c->radius = across * 0.5f;
            c->height = std::max(2 * c->radius, along);
            c->center = centre;
            sized = true;
        }
    }
    return sized;
}

bool PhysicsSystem::fitColliderToMesh(ecs::Entity entity, std::string_view name) {
    Bounds b;
    if (!fitBounds(*impl_, entity, b)) {
        return false;
    }
    return fitCollidersToBounds(entity, b.min, b.max, name);
}

} // namespace quorlan::physics
