#include "ecs/Entity.h"

#include "ecs/World.h"

#include <algorithm>
#include <cmath>

namespace quorlan::ecs {

namespace {

const std::string kEmptyText;
const std::string kUntagged = "Untagged";
const std::vector<EntityId> kNoChildren;
const core::Mat4 kIdentity{};

template <class T> T* component(const Entity& e) {
    return e.world ? e.world->registry().tryGet<T>(e.id) : nullptr;
}

// Moves `angle` by whole turns to lie within half a turn of `previous`.
float nearestTurn(float angle, float previous) {
    float turns = (previous - angle) / 360.0f;
    float k = std::trunc(turns + std::copysign(0.49999997f, turns));
    return angle + 360.0f * k;
}

core::Vec3 worldAxis(const Entity& e, const core::Vec3& axis) {
    core::Vec3 d = core::transformDirection(e.worldMatrix(), axis);
    float len = core::length(d);
    if (len > 1e-6f) {
        return {d.x / len, d.y / len, d.z / len};
    }
    return {};
}

} // namespace

bool Entity::valid() const {
    return world != nullptr && world->registry().valid(id);
}

Uuid Entity::uuid() const {
    const IdComponent* c = component<IdComponent>(*this);
    return c ? c->uuid : Uuid{};
}

const std::string& Entity::name() const {
    const NameComponent* c = component<NameComponent>(*this);
    return c ? c->name : kEmptyText;
}

void Entity::setName(std::string name) const {
    if (NameComponent* c = component<NameComponent>(*this)) {
        c->name = std::move(name);
    }
}

const std::string& Entity::tag() const {
    const EntityInfo* info = component<EntityInfo>(*this);
    return info && !info->tag.empty() ? info->tag : kUntagged;
}

void Entity::setTag(std::string tag) const {
    if (EntityInfo* info = component<EntityInfo>(*this)) {
        info->tag = tag == kUntagged ? std::string() : std::move(tag);
    }
}

bool Entity::compareTag(std::string_view tag) const {
    return !tag.empty() && this->tag() == tag;
}

bool Entity::activeSelf() const {
    const EntityInfo* info = component<EntityInfo>(*this);
    return info ? info->active : true;
}

bool Entity::activeInHierarchy() const {
    if (world == nullptr) {
        return true;
    }
    Registry& registry = world->registry();
    EntityId e = id;
    // Bounded by the number of entities, so a broken hierarchy cannot loop forever.
    for (std::size_t steps = 0; steps <= registry.alive(); ++steps) {
        if (!registry.valid(e)) {
            return true;
        }
        const EntityInfo* info = registry.tryGet<EntityInfo>(e);
        if (info && !info->active) {
            return false;
        }
        const Hierarchy* h = registry.tryGet<Hierarchy>(e);
        if (h == nullptr || isNoEntity(h->parent)) {
            return true;
        }
        e = h->parent;
    }
    return true;
}

void Entity::setActive(bool active) const {
    if (EntityInfo* info = component<EntityInfo>(*this)) {
        info->active = active;
        world->bumpChangeCounter();
    }
}

Entity Entity::parent() const {
    const Hierarchy* h = component<Hierarchy>(*this);
    if (h == nullptr || isNoEntity(h->parent)) {
        return {};
    }
    return {h->parent, world};
}

const std::vector<EntityId>& Entity::children() const {
    const Hierarchy* h = component<Hierarchy>(*this);
    return h ? h->children : kNoChildren;
}

Entity Entity::child(std::size_t index) const {
    const std::vector<EntityId>& list = children();
    return index < list.size() ? Entity{list[index], world} : Entity{};
}

bool Entity::isDescendantOf(Entity other) const {
    if (world == nullptr || other.world != world) {
        return false;
    }
    Registry& registry = world->registry();
    const Hierarchy* h = registry.tryGet<Hierarchy>(id);
    for (std::size_t steps = 0; h != nullptr && steps <= registry.alive(); ++steps) {
        EntityId up = h->parent;
        if (isNoEntity(up) || !registry.valid(up)) {
            return false;
        }
        if (up == other.id) {
            return true;
        }
        h = registry.tryGet<Hierarchy>(up);
    }
    return false;
}

bool Entity::setParent(Entity newParent, bool keepWorld, std::int32_t index) const {
    if (!valid() || newParent == *this) {
        return false;
    }
    bool hasParent = newParent.valid();
    // A parent of another world, or one inside this entity's subtree, would break the hierarchy.
    if (hasParent && (newParent.world != world || newParent.isDescendantOf(*this))) {
        return false;
    }
    core::Mat4 saved = worldMatrix();
    world->detach(id);
    world->attach(id, hasParent ? newParent.id : kNullEntity, index);
    if (keepWorld) {
        setWorldMatrix(saved);
    } else {
        world->markTransformDirty(id);
    }
    return true;
}

std::int32_t Entity::siblingIndex() const {
    if (component<Hierarchy>(*this) == nullptr) {
        return -1;
    }
    const std::vector<EntityId>& list = world->childList(id);
    auto it = std::find(list.begin(), list.end(), id);
    return it == list.end() ? -1 : static_cast<std::int32_t>(it - list.begin());
}

void Entity::setSiblingIndex(std::int32_t index) const {
    if (component<Hierarchy>(*this) == nullptr) {
        return;
    }
    std::vector<EntityId>& list = world->childList(id);
    auto it = std::find(list.begin(), list.end(), id);
    if (it == list.end()) {
        return;
    }
    list.erase(it);
    auto pos = static_cast<std::size_t>(std::max(index, 0));
    pos = std::min(pos, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), id);
    world->bumpChangeCounter();
}

Transform& Entity::transform() const {
    return world->registry().get<Transform>(id);
}

core::Vec3 Entity::position() const {
    const Transform* t = component<Transform>(*this);
    return t ? t->position : core::Vec3{};
}

core::Quat Entity::rotation() const {
    const Transform* t = component<Transform>(*this);
    return t ? t->rotation : core::kIdentityQuat;
}

core::Vec3 Entity::eulerAngles() const {
    const Transform* t = component<Transform>(*this);
    return t ? t->euler : core::Vec3{};
}

core::Vec3 Entity::scale() const {
    const Transform* t = component<Transform>(*this);
    return t ? t->scale : core::Vec3{1, 1, 1};
}

void Entity::setPosition(const core::Vec3& position) const {
    if (Transform* t = component<Transform>(*this)) {
        t->position = position;
        world->markTransformDirty(id);
    }
}

void Entity::setScale(const core::Vec3& scale) const {
    if (Transform* t = component<Transform>(*this)) {
        t->scale = scale;
        world->markTransformDirty(id);
    }
}

void Entity::setRotation(const core::Quat& rotation) const {
    if (Transform* t = component<Transform>(*this)) {
        t->rotation = core::normalizeQuat(rotation);
        t->euler = core::eulerDegreesFromQuat(t->rotation);
        world->markTransformDirty(id);
    }
}

void Entity::setEulerAngles(const core::Vec3& degrees) const {
    if (Transform* t = component<Transform>(*this)) {
        t->euler = degrees;
        t->rotation = core::quatFromEulerDegrees(degrees);
        world->markTransformDirty(id);
    }
}

void Entity::setLocalTransform(const core::Vec3& position, const core::Quat& rotation,
                               const core::Vec3& scale) const {
    if (Transform* t = component<Transform>(*this)) {
        t->position = position;
        t->rotation = core::normalizeQuat(rotation);
        t->euler = core::eulerDegreesFromQuat(t->rotation);
        t->scale = scale;
        world->markTransformDirty(id);
    }
}

const core::Mat4& Entity::worldMatrix() const {
    return world ? world->worldMatrix(id) : kIdentity;
}

const core::Mat4& Entity::localMatrix() const {
    const Transform* t = component<Transform>(*this);
    if (t == nullptr) {
        return kIdentity;
    }
    world->worldMatrix(id);
    return t->localMatrix;
}

core::Vec3 Entity::worldPosition() const {
    const core::Mat4& m = worldMatrix();
    return {m[12], m[13], m[14]};
}

void Entity::setWorldMatrix(const core::Mat4& matrix) const {
    Transform* t = component<Transform>(*this);
    if (t == nullptr) {
        return;
    }
    core::Mat4 local = matrix;
    if (Entity p = parent(); p.valid()) {
        local = core::inverse(world->worldMatrix(p.id)) * matrix;
    }
    core::Quat rotation;
    core::decompose(local, t->position, rotation, t->scale);
    t->rotation = rotation;
    core::Quat before = core::quatFromEulerDegrees(t->euler);
    float dot = before.x * rotation.x + before.y * rotation.y + before.z * rotation.z +
                before.w * rotation.w;
    if (std::fabs(dot) < 0.99999899f) {
        core::Vec3 e = core::eulerDegreesFromQuat(rotation);
        t->euler = {nearestTurn(e.x, t->euler.x), nearestTurn(e.y, t->euler.y),
                    nearestTurn(e.z, t->euler.z)};
    }
    world->markTransformDirty(id);
}

void Entity::setWorldPosition(const core::Vec3& position) const {
    core::Mat4 m = worldMatrix();
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
    setWorldMatrix(m);
}

core::Vec3 Entity::forward() const {
    return worldAxis(*this, {0, 0, -1});
}
core::Vec3 Entity::right() const {
    return worldAxis(*this, {1, 0, 0});
}
core::Vec3 Entity::up() const {
    return worldAxis(*this, {0, 1, 0});
}

} // namespace quorlan::ecs
