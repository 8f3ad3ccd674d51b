// The process-wide list of component types that the engine can name at run time. Each entry
// carries the type's name (its key in files and for scripts), two texts for tools, two flags and
// type-erased operations on a World; scene files, prefabs, saves, scripts and duplication reach
// components only through them, so one registration makes a type usable everywhere.
//
// A registered type T supplies, found by argument-dependent lookup,
//     void describeComponent(T&, PropertyVisitor&);
// which visits its fields. A type whose visit or copy differs specialises ComponentHooks<T>
// (deriving from GenericHooks<T> for the rest), declared where every registration sees it.
//
// The registry is filled at start-up and read-only once frozen: from then on other threads may
// read it (templates are built on workers), so registering then is a programming error.
#pragma once

#include "ecs/PropertyVisitor.h"
#include "ecs/World.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorlan::ecs {

struct ComponentInfo {
    std::string name;
    std::string displayName;
    std::string category;
    // May be taken off an entity by the engine's tools.
    bool removable = false;
    // May be added on request.
    bool addable = false;
    std::function<bool(const World&, EntityId)> has;
    // Gives the entity a default component unless it has one.
    std::function<void(World&, EntityId)> add;
    std::function<void(World&, EntityId)> remove;
    // True when a field operation reported a change.
    std::function<bool(World&, EntityId, PropertyVisitor&)> visit;
    // Source first, then target; both in the one world.
    std::function<void(World&, EntityId, EntityId)> copy;
    // The world's storage of the type; none while the world has not created one.
    const StorageBase* (*storage)(const World&) = nullptr;
    // The entity's component, or none.
    void* (*get)(World&, EntityId) = nullptr;
    std::uint64_t size = 0;
};

// The operations every registered type shares. None of them reports an error: a missing
// storage, an entity without the component and a dead entity all mean "no such component".
template <class T> struct GenericHooks {
    static bool has(const World& world, EntityId entity) {
        return world.registry().template has<T>(entity);
    }
    static void add(World& world, EntityId entity) {
        if (has(world, entity) || !world.registry().valid(entity)) {
            return;
        }
        world.registry().template emplace<T>(entity);
        world.bumpChangeCounter();
    }
    static void remove(World& world, EntityId entity) {
        if (world.registry().template remove<T>(entity)) {
            world.bumpChangeCounter();
        }
    }
    static bool visit(World& world, EntityId entity, PropertyVisitor& visitor);
    // Member-wise; replaces an existing component (update listeners) or builds one (construct
    // listeners). The change counter is not touched.
    static void copy(World& world, EntityId from, EntityId to) {
        Storage<T>* storage = world.registry().template find<T>();
        const T* source = storage ? storage->tryGet(from) : nullptr;
        if (source == nullptr || !world.registry().valid(to)) {
            return;
        }
        if (storage->contains(to)) {
            storage->replace(to, *source);
        } else {
            storage->emplace(to, *source);
        }
    }
    static const StorageBase* storage(const World& world) {
        return world.registry().template find<T>();
    }
    static void* get(World& world, EntityId entity) {
        return world.registry().template tryGet<T>(entity);
    }
};

template <class T> struct ComponentHooks : GenericHooks<T> {};

// Rebuilds the quaternion from the visited Euler angles and flags the subtree dirty after a
// visit that changed anything and after every copy.
template <> struct ComponentHooks<Transform> : GenericHooks<Transform> {
    static bool visit(World& world, EntityId entity, PropertyVisitor& visitor);
    static void copy(World& world, EntityId from, EntityId to);
};

struct Ragdoll;
// The settings and bones are copied, never the source's simulation state; a destination that was
// simulated loses its own.
template <> struct ComponentHooks<Ragdoll> : GenericHooks<Ragdoll> {
    static void copy(World& world, EntityId from, EntityId to);
};

class ComponentRegistry {
public:
    // Forwards everything to the wrapped visitor and notes whether any field changed.
    class Counting;

    // Created on first use (thread-safe) with the built-in types registered first.
    static ComponentRegistry& instance();

    // The first registration of a name wins; later ones change nothing. A new name after
    // freeze() is refused (an assertion in debug builds).
    template <class T>
    void registerComponent(std::string_view name, std::string_view displayName,
                           std::string_view category, bool removable, bool addable);
    // Ends start-up registration; the list is read-only from here on.
    void freeze();
    bool frozen() const { return frozen_.load(std::memory_order_acquire); }

    const ComponentInfo* find(std::string_view name) const;
    // -1 when unknown; case-sensitive.
    std::int32_t indexOf(std::string_view name) const;
    // Registration order; entries keep their place and address for the whole run.
    const std::deque<ComponentInfo>& components() const { return components_; }

private:
    ComponentRegistry();
    void registerBuiltins();
    // False, with a message, once frozen.
    bool acceptsNewName(std::string_view name) const;
    void append(ComponentInfo info);

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    std::deque<ComponentInfo> components_;
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> indexByName_;
    // Set once, when start-up registration is over; atomic because a stray late registration
    // may come from any thread.
    std::atomic<bool> frozen_{false};
};

class ComponentRegistry::Counting final : public PropertyVisitor {
public:
    explicit Counting(PropertyVisitor& inner) : inner_(inner) {}
    bool changed() const { return changed_; }
    PropertyVisitor& inner() const { return inner_; }

    bool visitsAllFields() override { return inner_.visitsAllFields(); }
    bool storesToFile() const override { return inner_.storesToFile(); }
    bool beginGroup(const char* label, bool openByDefault) override {
        return inner_.beginGroup(label, openByDefault);
    }
    void endGroup() override { inner_.endGroup(); }
    bool visitVec2(const PropertyDesc& d, core::Vec2& v, float speed) override {
        return note(inner_.visitVec2(d, v, speed));
    }
    bool visitVec3(const PropertyDesc& d, core::Vec3& v, std::int32_t hint) override {
        return note(inner_.visitVec3(d, v, hint));
    }
    bool visitString(const PropertyDesc& d, std::string& v) override {
        return note(inner_.visitString(d, v));
    }
    bool visitBool(const PropertyDesc& d, bool& v) override { return note(inner_.visitBool(d, v)); }
    bool visitInt(const PropertyDesc& d, std::int32_t& v, std::int32_t min,
                  std::int32_t max) override {
        return note(inner_.visitInt(d, v, min, max));
    }
    bool visitFloat(const PropertyDesc& d, float& v, const FloatHint& hint) override {
        return note(inner_.visitFloat(d, v, hint));
    }
    bool visitEnum(const PropertyDesc& d, std::int32_t& v, EnumOptions options) override {
        return note(inner_.visitEnum(d, v, options));
    }
    bool visitAsset(const PropertyDesc& d, AssetRef& v, std::int32_t kind) override {
        return note(inner_.visitAsset(d, v, kind));
    }
    bool visitEntity(const PropertyDesc& d, Uuid& v) override {
        return note(inner_.visitEntity(d, v));
    }
    bool beginArray(const PropertyDesc& d, std::uint64_t& count) override {
        std::uint64_t before = count;
        bool result = inner_.beginArray(d, count);
        if (count != before) {
            changed_ = true;
        }
        return result;
    }
    bool beginElement(std::uint64_t index) override { return inner_.beginElement(index); }
    void endElement() override { inner_.endElement(); }
    std::int32_t endArray() override {
        std::int32_t erase = inner_.endArray();
        if (erase >= 0) {
            changed_ = true;
        }
        return erase;
    }
    bool visitLayerMask(const PropertyDesc& d, std::uint32_t& mask) override {
        return note(inner_.visitLayerMask(d, mask));
    }

private:
    bool note(bool result) {
        changed_ = changed_ || result;
        return result;
    }

    PropertyVisitor& inner_;
    bool changed_ = false;
};

template <class T>
bool GenericHooks<T>::visit(World& world, EntityId entity, PropertyVisitor& visitor) {
    T* component = world.registry().template tryGet<T>(entity);
    if (component == nullptr) {
        return false;
    }
    ComponentRegistry::Counting counting(visitor);
    describeComponent(*component, counting);
    return counting.changed();
}

template <class T>
void ComponentRegistry::registerComponent(std::string_view name, std::string_view displayName,
                                          std::string_view category, bool removable, bool addable) {
    if (find(name) != nullptr || !acceptsNewName(name)) {
        return;
    }
    using Hooks = ComponentHooks<T>;
    ComponentInfo info;
    info.name = name;
    info.displayName = displayName;
    info.category = category;
    info.removable = removable;
    info.addable = addable;
    info.has = &Hooks::has;
    info.add = &Hooks::add;
    info.remove = &Hooks::remove;
    info.visit = &Hooks::visit;
    info.copy = &Hooks::copy;
    info.storage = &Hooks::storage;
    info.get = &Hooks::get;
    info.size = sizeof(T);
    append(std::move(info));
}

} // namespace quorlan::ecs
