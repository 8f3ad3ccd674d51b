#include "ecs/World.h"

#include "ecs/ComponentRegistry.h"

#include <algorithm>
#include <cstdio>

namespace quorlan::ecs {

namespace {

const core::Mat4 kIdentity{};

// Pre-order walk of the subtrees under `starts`, children in list order. `enter` returns whether
// to descend into the entity's children.
template <class F>
void walkPreOrder(Registry& registry, const std::vector<EntityId>& starts, F&& enter) {
    std::vector<EntityId> stack(starts.rbegin(), starts.rend());
    while (!stack.empty()) {
        EntityId e = stack.back();
        stack.pop_back();
        if (!registry.valid(e) || !enter(e)) {
            continue;
        }
        if (const Hierarchy* h = registry.tryGet<Hierarchy>(e)) {
            stack.insert(stack.end(), h->children.rbegin(), h->children.rend());
        }
    }
}

} // namespace

World::World() : entityByUuid_(8), sceneUuid_(Uuid::generate()) {
    entityByUuid_.max_load_factor(1.0f);
    ComponentRegistry::instance();
}

World::~World() = default;

Entity World::createEntity(std::string name, Entity parent, Uuid uuid) {
    EntityId id = registry_.create();
    if (id == kNullEntity) {
        std::fprintf(stderr, "[Entidades] No se pueden crear mas entidades en este mundo\n");
        return {};
    }
    while (uuid.isNull() || entityByUuid_.contains(uuid)) {
        uuid = Uuid::generate();
    }
    registry_.emplace<IdComponent>(id, uuid);
    registry_.emplace<NameComponent>(id, std::move(name));
    registry_.emplace<EntityInfo>(id);
    registry_.emplace<Hierarchy>(id);
    registry_.emplace<Transform>(id);
    entityByUuid_.emplace(uuid, id);
    // A parent of another world would tie this world to ids it does not own.
    bool ownParent = parent.world == this && parent.valid();
    attach(id, ownParent ? parent.id : kNullEntity, -1);
    return {id, this};
}

void World::attach(EntityId child, EntityId parent, std::int32_t index) {
    Hierarchy* h = registry_.tryGet<Hierarchy>(child);
    if (h == nullptr) {
        return;
    }
    Hierarchy* ph = isNoEntity(parent) ? nullptr : registry_.tryGet<Hierarchy>(parent);
    h->parent = ph ? parent : kNullEntity;
    std::vector<EntityId>& list = ph ? ph->children : roots_;
    if (index >= 0 && static_cast<std::size_t>(index) < list.size()) {
        list.insert(list.begin() + index, child);
    } else {
        list.push_back(child);
    }
    markTransformDirty(child);
    ++changeCounter_;
}

void World::detach(EntityId child) {
    Hierarchy* h = registry_.tryGet<Hierarchy>(child);
    if (h == nullptr) {
        return;
    }
    std::erase(childList(child), child);
    h->parent = kNullEntity;
    ++changeCounter_;
}

std::vector<EntityId>& World::childList(EntityId entity) {
    const Hierarchy* h = registry_.tryGet<Hierarchy>(entity);
    if (h != nullptr && !isNoEntity(h->parent)) {
        if (Hierarchy* ph = registry_.tryGet<Hierarchy>(h->parent)) {
            return ph->children;
        }
    }
    return roots_;
}

void World::destroyEntity(Entity entity) {
    if (entity.world != this || !entity.valid()) {
        return;
    }
    detach(entity.id);
    destroySubtree(entity.id);
    ++changeCounter_;
}

void World::unindex(EntityId entity) {
    if (const IdComponent* id = registry_.tryGet<IdComponent>(entity)) {
        auto it = entityByUuid_.find(id->uuid);
        if (it != entityByUuid_.end() && it->second == entity) {
            entityByUuid_.erase(it);
        }
    }
}

void World::destroySubtree(EntityId entity) {
    // Every entity goes after all of its descendants, children in list order: the reverse of a
    // pre-order walk that takes children last to first. Iterative, so depth costs no stack.
    std::vector<EntityId> order;
    std::vector<EntityId> stack{entity};
    while (!stack.empty()) {
        EntityId e = stack.back();
        stack.pop_back();
        order.push_back(e);
        if (const Hierarchy* h = registry_.tryGet<Hierarchy>(e)) {
            stack.insert(stack.end(), h->children.begin(), h->children.end());
        }
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (!registry_.valid(*it)) {
            continue;
        }
        unindex(*it);
        registry_.destroy(*it);
    }
}

EntityId World::cloneOne(EntityId source, EntityId parent, std::int32_t index, UuidMap& map,
                         std::vector<EntityId>& created) {
    std::string name = registry_.get<NameComponent>(source).name;
    Entity made = createEntity(std::move(name), Entity{parent, this}, Uuid{});
    if (!made.valid()) {
        return kNullEntity;
    }
    if (index >= 0) {
        made.setSiblingIndex(index);
    }
    EntityInfo& info = registry_.get<EntityInfo>(made.id);
    info = registry_.get<EntityInfo>(source);
    info.persistent = false;
    map[registry_.get<IdComponent>(source).uuid] = made.uuid();
    created.push_back(made.id);
    for (const ComponentInfo& component : ComponentRegistry::instance().components()) {
        if (component.copy) {
            component.copy(*this, source, made.id);
        }
    }
    return made.id;
}

Entity World::duplicate(Entity entity) {
    if (entity.world != this || !entity.valid()) {
        return {};
    }
    std::int32_t sibling = entity.siblingIndex();
    UuidMap map(8);
    std::vector<EntityId> created;
    EntityId parent = registry_.get<Hierarchy>(entity.id).parent;
    EntityId top = cloneOne(entity.id, parent, sibling + 1, map, created);
    if (top == kNullEntity) {
        return {};
    }
    // Depth first, children in order; a copy is flagged dirty once its own subtree is complete.
    struct Frame {
        EntityId source;
        EntityId copy;
        std::size_t next;
    };
    std::vector<Frame> stack{{entity.id, top, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const std::vector<EntityId>& children = registry_.get<Hierarchy>(frame.source).children;
        if (frame.next < children.size()) {
            EntityId child = children[frame.next++];
            EntityId copyParent = frame.copy;
            if (!registry_.valid(child)) {
                continue;
            }
            EntityId copy = cloneOne(child, copyParent, -1, map, created);
            if (copy != kNullEntity) {
                stack.push_back({child, copy, 0});
            }
            continue;
        }
        markTransformDirty(frame.copy);
        stack.pop_back();
    }
    for (EntityId e : created) {
        remapEntityReferences(*this, Entity{e, this}, map);
    }
    return {top, this};
}

void remapEntityReferences(World& world, Entity entity, const UuidMap& map) {
    if (entity.world != &world || !entity.valid() || map.empty()) {
        return;
    }
    EntityRefRemapper remapper(map);
    for (const ComponentInfo& component : ComponentRegistry::instance().components()) {
        if (component.visit && component.has(world, entity.id)) {
            component.visit(world, entity.id, remapper);
        }
    }
}

void World::clear() {
    registry_.clear();
    roots_.clear();
    entityByUuid_.clear();
    origin_ = {};
    ++changeCounter_;
}

void World::clearScene(const WorldOrigin& newOrigin) {
    std::vector<EntityId> doomed;
    for (EntityId root : roots_) {
        const EntityInfo* info = registry_.tryGet<EntityInfo>(root);
        if (info == nullptr || !info->persistent) {
            doomed.push_back(root);
        }
    }
    if (doomed.size() == roots_.size()) {
        clear();
        origin_ = newOrigin;
        return;
    }
    for (EntityId root : doomed) {
        if (registry_.valid(root)) {
            detach(root);
            destroySubtree(root);
            ++changeCounter_;
        }
    }
    setOrigin(newOrigin);
    ++changeCounter_;
}

void World::setOrigin(const WorldOrigin& newOrigin) {
    WorldOrigin old = origin_;
    origin_ = newOrigin;
    core::Vec3 delta{static_cast<float>(old.x - newOrigin.x),
                     static_cast<float>(old.y - newOrigin.y),
                     static_cast<float>(old.z - newOrigin.z)};
    if (delta.x == 0 && delta.y == 0 && delta.z == 0) {
        return;
    }
    for (EntityId root : roots_) {
        if (Transform* t = registry_.tryGet<Transform>(root)) {
            t->position = t->position + delta;
            markTransformDirty(root);
        }
    }
}

void World::shiftOrigin(const core::Vec3& offset) {
    if (offset.x == 0 && offset.y == 0 && offset.z == 0) {
        return;
    }
    for (EntityId root : roots_) {
        if (Transform* t = registry_.tryGet<Transform>(root)) {
            t->position = t->position - offset;
            markTransformDirty(root);
        }
    }
    origin_.x += static_cast<double>(offset.x);
    origin_.y += static_cast<double>(offset.y);
    origin_.z += static_cast<double>(offset.z);
}

void World::forgetUuids(Entity entity) {
    if (entity.world != this || !entity.valid()) {
        return;
    }
    walkPreOrder(registry_, {entity.id}, [&](EntityId e) {
        unindex(e);
        return true;
    });
}

Entity World::findByUuid(const Uuid& uuid) {
    auto it = entityByUuid_.find(uuid);
    return it == entityByUuid_.end() ? Entity{} : Entity{it->second, this};
}

std::vector<Entity> World::findAllWithTag(std::string_view tag) {
    std::vector<Entity> found;
    if (tag.empty()) {
        return found;
    }
    // An inactive entity hides its whole subtree, so the walk does not descend into it.
    walkPreOrder(registry_, roots_, [&](EntityId e) {
        Entity handle{e, this};
        if (!handle.activeSelf()) {
            return false;
        }
        if (handle.compareTag(tag)) {
            found.push_back(handle);
        }
        return true;
    });
    return found;
}

Entity World::findWithTag(std::string_view tag) {
    Entity found;
    if (tag.empty()) {
        return found;
    }
    walkPreOrder(registry_, roots_, [&](EntityId e) {
        Entity handle{e, this};
        if (found.world != nullptr || !handle.activeSelf()) {
            return false;
        }
        if (handle.compareTag(tag)) {
            found = handle;
            return false;
        }
        return true;
    });
    return found;
}

Entity World::findByName(std::string_view name) {
    Entity found;
    walkPreOrder(registry_, roots_, [&](EntityId e) {
        if (found.world != nullptr) {
            return false;
        }
        Entity handle{e, this};
        if (handle.name() == name) {
            found = handle;
            return false;
        }
        return true;
    });
    return found;
}

void World::markTransformDirty(EntityId entity) {
    // One per thread, reused, so a warm walk allocates nothing.
    thread_local std::vector<EntityId> stack;
    Storage<Transform>* transforms = registry_.find<Transform>();
    Storage<Hierarchy>* hierarchies = registry_.find<Hierarchy>();
    Transform* t = transforms ? transforms->tryGet(entity) : nullptr;
    if (t == nullptr) {
        return;
    }
    ++t->version;
    t->dirty = true;
    const Hierarchy* h = hierarchies->tryGet(entity);
    if (h == nullptr || h->children.empty()) {
        return;
    }
    stack.assign(h->children.begin(), h->children.end());
    while (!stack.empty()) {
        EntityId e = stack.back();
        stack.pop_back();
        Transform* ct = transforms->tryGet(e);
        if (ct == nullptr) {
            continue;
        }
        ++ct->version;
        // A dirty entity has only dirty descendants: no need to go further down.
        if (!ct->dirty) {
            ct->dirty = true;
            if (const Hierarchy* ch = hierarchies->tryGet(e)) {
                stack.insert(stack.end(), ch->children.begin(), ch->children.end());
            }
        }
    }
}

const core::Mat4& World::worldMatrix(EntityId entity) {
    thread_local std::vector<EntityId> chain;
    Storage<Transform>* transforms = registry_.find<Transform>();
    Storage<Hierarchy>* hierarchies = registry_.find<Hierarchy>();
    Transform* t = transforms ? transforms->tryGet(entity) : nullptr;
    if (t == nullptr) {
        return kIdentity;
    }
    if (!t->dirty) {
        return t->worldMatrix;
    }
    // Climb to the first clean ancestor (or the root), then recompose downwards: iterative, so a
    // deep hierarchy costs no stack. A parent that is not alive counts as none.
    chain.clear();
    const core::Mat4* base = nullptr;
    EntityId e = entity;
    while (true) {
        chain.push_back(e);
        const Hierarchy* h = hierarchies->tryGet(e);
        if (h == nullptr || isNoEntity(h->parent)) {
            break;
        }
        const Transform* pt = transforms->tryGet(h->parent);
        if (pt == nullptr) {
            break;
        }
        if (!pt->dirty) {
            base = &pt->worldMatrix;
            break;
        }
        if (chain.size() > registry_.alive()) {
            break; // a cycle made through attach; never through setParent
        }
        e = h->parent;
    }
    for (std::size_t i = chain.size(); i > 0; --i) {
        Transform& ct = transforms->get(chain[i - 1]);
        ct.localMatrix = core::composeTrs(ct.position, ct.rotation, ct.scale);
        ct.worldMatrix = base ? *base * ct.localMatrix : ct.localMatrix;
        ct.dirty = false;
        base = &ct.worldMatrix;
    }
    return t->worldMatrix;
}

} // namespace quorlan::ecs
