// The engine's entity registry: entity ids with recycled indices, and one sparse-set storage per
// component type. A storage is keyed by the FNV-1a hash of its type's qualified name and created
// on first use. Components live in pages that never move, so an address stays valid while other
// entities come and go, until a removal from the same storage moves that storage's last
// component into the freed slot. Iteration runs from the last packed entry to the first, which
// keeps a walk valid when it removes the entity it is visiting. A registry shares nothing with
// any other, so private registries may be built on other threads.
#pragma once

#include "ecs/EntityId.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorlan::ecs {

class Registry;

using TypeKey = std::uint32_t;

// Components per storage page; pages never move once allocated.
inline constexpr std::size_t kComponentPage = 1024;

namespace detail {

constexpr std::uint32_t fnv1a32(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

template <class T> constexpr std::string_view qualifiedTypeName() {
    // g++: "... qualifiedTypeName() [with T = quorlan::ecs::Transform; std::string_view = ...]"
    // clang: "... qualifiedTypeName() [T = quorlan::ecs::Transform]"
    std::string_view text = __PRETTY_FUNCTION__;
    std::size_t start = text.find("T = ") + 4;
    std::size_t end = text.find_first_of(";]", start);
    return text.substr(start, end - start);
}

} // namespace detail

// The fully qualified name of a component type, without any `struct` or `class` keyword.
template <class T> inline constexpr std::string_view kTypeName = detail::qualifiedTypeName<T>();
template <class T> inline constexpr TypeKey kTypeKey = detail::fnv1a32(kTypeName<T>);

namespace detail {
// One address per distinct type, even for equally named types of anonymous namespaces.
template <class T> inline constexpr char kTypeToken = 0;
} // namespace detail

// Listeners of one storage event. Listeners may connect or disconnect others (or themselves)
// while the event runs; one connected during a run is first called by the next run.
class Signal {
public:
    using Listener = std::function<void(Registry&, EntityId)>;
    using Connection = std::uint32_t;

    Connection connect(Listener listener);
    void disconnect(Connection connection);
    bool empty() const { return live_ == 0; }
    void emit(Registry& registry, EntityId entity) {
        if (live_ != 0) {
            emitSlow(registry, entity);
        }
    }

private:
    void emitSlow(Registry& registry, EntityId entity);

    struct Slot {
        Connection id;
        // Boxed so that a listener keeps its address while the list grows under it.
        std::unique_ptr<Listener> listener;
    };
    std::vector<Slot> slots_;
    std::size_t live_ = 0;
    Connection next_ = 1;
    int emitting_ = 0;
    bool compactPending_ = false;
};

// What every storage offers without its component type.
class StorageBase {
public:
    static constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

    StorageBase(const StorageBase&) = delete;
    StorageBase& operator=(const StorageBase&) = delete;
    virtual ~StorageBase();

    TypeKey key() const { return key_; }
    std::string_view typeName() const { return typeName_; }
    const void* typeToken() const { return token_; }

    std::size_t size() const { return packed_.size(); }
    bool empty() const { return packed_.empty(); }
    bool contains(EntityId entity) const { return position(entity) != kNoPosition; }
    // The stored entities in packed order.
    std::span<const EntityId> entities() const { return packed_; }
    // The packed position of a stored entity, or kNoPosition.
    std::size_t position(EntityId entity) const {
        std::uint32_t index = entityIndex(entity);
        std::size_t page = index / kSparsePage;
        if (page >= sparse_.size() || !sparse_[page]) {
            return kNoPosition;
        }
        std::uint32_t pos = sparse_[page][index % kSparsePage];
        if (pos == kNoSlot || packed_[pos] != entity) {
            return kNoPosition;
        }
        return pos;
    }

    // Destroy listeners run while the component still exists; then the last packed component
    // moves into the freed slot. False when the entity was not stored.
    bool remove(EntityId entity);
    // Removes every component, from the last packed to the first.
    void clear();

    Signal& onConstruct() { return construct_; }
    Signal& onUpdate() { return update_; }
    Signal& onDestroy() { return destroy_; }

    // Grows with every insertion and removal; while it stands still, packed positions and
    // addresses stay as they are.
    std::uint64_t structureVersion() const { return structureVersion_; }

    // Whether `other` held this storage's entities of [page start, high) at the same positions
    // when last checked, with neither page changed since. A cache for views, which otherwise
    // compare the entities one by one.
    bool knownAligned(const StorageBase& other, std::size_t page, std::size_t high) const;
    void noteAligned(const StorageBase& other, std::size_t page, std::size_t high) const;

protected:
    StorageBase(Registry& owner, TypeKey key, std::string_view typeName, const void* token);

    // Makes room in the sparse index for the entity; called before its component is built so
    // that a failure leaves the storage unchanged.
    void reserveSparse(EntityId entity);
    // Appends the entity whose component was just built at position size().
    void appendEntity(EntityId entity);
    void emitConstruct(EntityId entity) { construct_.emit(owner_, entity); }
    void emitUpdate(EntityId entity) { update_.emit(owner_, entity); }

    // Moves the component at `last` into `pos` (when they differ) and destroys the one at `last`.
    virtual void eraseComponent(std::size_t pos, std::size_t last) = 0;

private:
    static constexpr std::uint32_t kSparsePage = 4096;
    static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;

    void setSlot(EntityId entity, std::uint32_t pos) {
        std::uint32_t index = entityIndex(entity);
        sparse_[index / kSparsePage][index % kSparsePage] = pos;
    }
    std::uint64_t pageStamp(std::size_t page) const {
        return page < pageStamps_.size() ? pageStamps_[page] : 0;
    }

    struct PageCheck {
        std::uint64_t mine = ~std::uint64_t{0};
        std::uint64_t theirs = 0;
        std::size_t high = 0;
    };
    struct Alignment {
        const StorageBase* other;
        std::vector<PageCheck> pages;
    };

    Registry& owner_;
    TypeKey key_;
    std::string_view typeName_;
    const void* token_;
    std::vector<EntityId> packed_;
    std::vector<std::unique_ptr<std::uint32_t[]>> sparse_;
    std::uint64_t structureVersion_ = 0;
    // Per page of packed entities: the structure version of its last change. Stamps never
    // repeat, so an unchanged stamp means unchanged entities.
    std::vector<std::uint64_t> pageStamps_;
    mutable std::vector<Alignment> alignment_;
    Signal construct_;
    Signal update_;
    Signal destroy_;
};

template <class T> class Storage final : public StorageBase {
    static_assert(std::is_same_v<T, std::remove_cvref_t<T>>, "components are plain value types");

    template <class...> friend class View;

public:
    static constexpr std::size_t kPageSize = kComponentPage;

    explicit Storage(Registry& owner)
        : StorageBase(owner, kTypeKey<T>, kTypeName<T>, &detail::kTypeToken<T>) {}
    ~Storage() override {
        for (std::size_t i = size(); i > 0; --i) {
            at(i - 1).~T();
        }
        for (T* block : blocks_) {
            ::operator delete (block, std::align_val_t{alignof(T)});
        }
    }

    // The component at a packed position.
    T& at(std::size_t pos) { return pages_[pos / kPageSize][pos % kPageSize]; }
    const T& at(std::size_t pos) const { return pages_[pos / kPageSize][pos % kPageSize]; }

    T* tryGet(EntityId entity) {
        std::size_t pos = position(entity);
        return pos == kNoPosition ? nullptr : &at(pos);
    }
    const T* tryGet(EntityId entity) const {
        std::size_t pos = position(entity);
        return pos == kNoPosition ? nullptr : &at(pos);
    }
    T& get(EntityId entity) {
        assert(contains(entity));
        return at(position(entity));
    }
    const T& get(EntityId entity) const {
        assert(contains(entity));
        return at(position(entity));
    }

    // Builds the entity's component (value-initialised without arguments), then runs the
    // construct listeners. The entity must not have one yet.
    template <class... Args> T& emplace(EntityId entity, Args&&... args) {
        assert(!contains(entity));
        std::size_t pos = size();
        reserveSparse(entity);
        if (pos / kPageSize == pages_.size()) {
            addPage();
        }
        T* slot = &at(pos);
        if constexpr (std::is_constructible_v<T, Args&&...>) {
            ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
        } else {
            ::new (static_cast<void*>(slot)) T{std::forward<Args>(args)...};
        }
        try {
            appendEntity(entity);
        } catch (...) {
            slot->~T();
            throw;
        }
        emitConstruct(entity);
        return *slot;
    }

    // Assigns over the entity's component and runs the update listeners.
    template <class U> T& replace(EntityId entity, U&& value) {
        T& component = get(entity);
        component = std::forward<U>(value);
        emitUpdate(entity);
        return component;
    }

    // Replaces an existing component (update listeners) or builds a new one (construct
    // listeners).
    template <class... Args> T& emplaceOrReplace(EntityId entity, Args&&... args) {
        if (contains(entity)) {
            if constexpr (std::is_constructible_v<T, Args&&...>) {
                return replace(entity, T(std::forward<Args>(args)...));
            } else {
                return replace(entity, T{std::forward<Args>(args)...});
            }
        }
        return emplace(entity, std::forward<Args>(args)...);
    }

    // Changes the entity's component in place, then runs the update listeners.
    template <class F> T& patch(EntityId entity, F&& change) {
        T& component = get(entity);
        std::forward<F>(change)(component);
        emitUpdate(entity);
        return component;
    }

private:
    // Pages are carved from blocks that grow with the storage, so that neighbouring pages are
    // neighbours in memory and a walk streams through them.
    void addPage() {
        if (blockPagesLeft_ == 0) {
            constexpr std::size_t kPageBytes = sizeof(T) * kPageSize;
            constexpr std::size_t kMaxBlockPages =
                std::max<std::size_t>(1, (std::size_t{4} << 20) / kPageBytes);
            std::size_t pages = std::clamp<std::size_t>(pages_.size(), 1, kMaxBlockPages);
            std::size_t bytes = kPageBytes * pages;
            void* raw = ::operator new (bytes, std::align_val_t{alignof(T)});
            try {
                blocks_.push_back(static_cast<T*>(raw));
            } catch (...) {
                ::operator delete (raw, std::align_val_t{alignof(T)});
                throw;
            }
            nextPage_ = static_cast<T*>(raw);
            blockPagesLeft_ = pages;
        }
        pages_.push_back(nextPage_);
        nextPage_ += kPageSize;
        --blockPagesLeft_;
    }

    void eraseComponent(std::size_t pos, std::size_t last) override {
        T& back = at(last);
        if (pos != last) {
            at(pos) = std::move(back);
        }
        back.~T();
    }

    std::vector<T*> pages_;
    std::vector<T*> blocks_;
    T* nextPage_ = nullptr;
    std::size_t blockPagesLeft_ = 0;
};

// Entities that carry every one of the types, walked over the smallest of their storages from
// its last packed entry to the first. A view made while one of the storages does not exist is
// empty.
template <class... T> class View {
    static_assert(sizeof...(T) > 0);

public:
    explicit View(Storage<T>*... storages) : storages_{storages...} {
        const StorageBase* candidates[] = {storages...};
        for (const StorageBase* s : candidates) {
            if (s == nullptr) {
                lead_ = nullptr;
                return;
            }
            if (lead_ == nullptr || s->size() < lead_->size()) {
                lead_ = s;
            }
        }
    }

    // An upper bound of the number of entities visited.
    std::size_t sizeHint() const { return lead_ ? lead_->size() : 0; }

    bool contains(EntityId entity) const {
        return lead_ != nullptr && (std::get<Storage<T>*>(storages_)->contains(entity) && ...);
    }

    // `f` takes (EntityId, T&...) or (T&...). It may remove the entity it is given and add
    // anything; what is added is not visited. Removing another entity moves the lead's last
    // entry into its place, so an entity already visited may come round again.
    template <class F> void each(F&& f) {
        if (lead_ == nullptr) {
            return;
        }
        std::size_t i = lead_->size();
        while (true) {
            i = std::min(i, lead_->size());
            if (i == 0) {
                return;
            }
            // One page at a time: where every storage holds the page's entities at the same
            // positions, the page runs over plain arrays.
            std::size_t low = (i - 1) / kComponentPage * kComponentPage;
            i = runAligned(f, low, i, std::index_sequence_for<T...>{});
            while (i > low) {
                --i;
                if (i >= lead_->size()) {
                    // Listeners removed more than the visited entity; resume at the new end.
                    i = lead_->size();
                    continue;
                }
                visitAt(f, i);
            }
        }
    }

private:
    template <class F> static void invoke(F& f, EntityId entity, T&... parts) {
        if constexpr (std::is_invocable_v<F&, EntityId, T&...>) {
            f(entity, parts...);
        } else {
            f(parts...);
        }
    }

    template <class F> void visitAt(F& f, std::size_t pos) {
        EntityId entity = lead_->entities()[pos];
        std::tuple<T*...> parts{componentAt<T>(entity, pos)...};
        if ((std::get<T*>(parts) && ...)) {
            invoke(f, entity, *std::get<T*>(parts)...);
        }
    }

    // Runs [low, high) from the top down over raw pointers while every storage holds the lead's
    // entity at the same packed position. The pointers stay valid while no storage of the view
    // gains or loses a component. Returns the lowest position visited; a position above `low`
    // when a mismatch or a structural change stopped the run.
    template <class F, std::size_t... K>
    std::size_t runAligned(F& f, std::size_t low, std::size_t high, std::index_sequence<K...>) {
        if (((std::get<K>(storages_)->size() < high) || ...)) {
            return high;
        }
        const std::size_t page = low / kComponentPage;
        const EntityId* entities = lead_->entities().data();
        // The lead needs no comparison with itself, nor with a storage already known to match.
        const EntityId* packed[] = {std::get<K>(storages_)->entities().data()...};
        bool check[] = {static_cast<const StorageBase*>(std::get<K>(storages_)) != lead_ &&
                        !lead_->knownAligned(*std::get<K>(storages_), page, high)...};
        std::tuple<T*...> pages{std::get<K>(storages_)->pages_[page]...};
        const std::uint64_t versions[] = {std::get<K>(storages_)->structureVersion()...};
        for (std::size_t j = high; j > low;) {
            --j;
            if (((check[K] && packed[K][j] != entities[j]) || ...)) {
                return j + 1;
            }
            invoke(f, entities[j], std::get<K>(pages)[j - low]...);
            if (((std::get<K>(storages_)->structureVersion() != versions[K]) || ...)) {
                return j;
            }
        }
        (void)(((check[K] ? lead_->noteAligned(*std::get<K>(storages_), page, high) : void()),
                ...));
        return low;
    }

    template <class U> U* componentAt(EntityId entity, std::size_t pos) {
        Storage<U>* s = std::get<Storage<U>*>(storages_);
        if (static_cast<const StorageBase*>(s) == lead_) {
            return &s->at(pos);
        }
        // Storages filled together keep the same packed order: skip the sparse lookup then.
        std::span<const EntityId> packed = s->entities();
        if (pos < packed.size() && packed[pos] == entity) {
            return &s->at(pos);
        }
        return s->tryGet(entity);
    }

    std::tuple<Storage<T>*...> storages_;
    const StorageBase* lead_ = nullptr;
};

class Registry {
public:
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    ~Registry();

    // A new entity: a released index comes back (last released first) with its next version.
    // kNullEntity when every index is in use.
    EntityId create();
    bool valid(EntityId entity) const {
        std::uint32_t index = entityIndex(entity);
        return index < slots_.size() && slots_[index] == entity;
    }
    // Removes the entity's components (storages in the reverse order of their creation), then
    // releases its index for reuse with the next version.
    void destroy(EntityId entity);
    // Removes every component and releases every entity; the storages and their listeners stay.
    void clear();
    std::size_t alive() const { return slots_.size() - free_.size(); }

    // The storage of T, or none while no entity ever had a T. Never creates one.
    template <class T> Storage<T>* find() {
        return static_cast<Storage<T>*>(findKey(kTypeKey<T>, kTypeName<T>, &detail::kTypeToken<T>));
    }
    template <class T> const Storage<T>* find() const {
        return static_cast<const Storage<T>*>(
            findKey(kTypeKey<T>, kTypeName<T>, &detail::kTypeToken<T>));
    }
    // The storage of T, created empty on first use.
    template <class T> Storage<T>& storage() {
        if (Storage<T>* s = find<T>()) {
            return *s;
        }
        auto created = std::make_unique<Storage<T>>(*this);
        Storage<T>& s = *created;
        adopt(std::move(created));
        return s;
    }
    std::size_t storageCount() const { return storages_.size(); }
    // Storages in the order of their creation.
    StorageBase& storageAt(std::size_t i) { return *storages_[i]; }

    template <class T, class... Args> T& emplace(EntityId entity, Args&&... args) {
        assert(valid(entity));
        return storage<T>().emplace(entity, std::forward<Args>(args)...);
    }
    template <class T, class... Args> T& emplaceOrReplace(EntityId entity, Args&&... args) {
        assert(valid(entity));
        return storage<T>().emplaceOrReplace(entity, std::forward<Args>(args)...);
    }
    template <class T, class U> T& replace(EntityId entity, U&& value) {
        return storage<T>().replace(entity, std::forward<U>(value));
    }
    template <class T, class F> T& patch(EntityId entity, F&& change) {
        return storage<T>().patch(entity, std::forward<F>(change));
    }
    // False when the entity had no T.
    template <class T> bool remove(EntityId entity) {
        Storage<T>* s = find<T>();
        return s != nullptr && s->remove(entity);
    }
    template <class T> bool has(EntityId entity) const {
        const Storage<T>* s = find<T>();
        return s != nullptr && s->contains(entity);
    }
    template <class T> T* tryGet(EntityId entity) {
        Storage<T>* s = find<T>();
        return s ? s->tryGet(entity) : nullptr;
    }
    template <class T> const T* tryGet(EntityId entity) const {
        const Storage<T>* s = find<T>();
        return s ? s->tryGet(entity) : nullptr;
    }
    template <class T> T& get(EntityId entity) {
        T* component = tryGet<T>(entity);
        assert(component != nullptr);
        return *component;
    }
    template <class T> const T& get(EntityId entity) const {
        const T* component = tryGet<T>(entity);
        assert(component != nullptr);
        return *component;
    }

    template <class... T> View<T...> view() { return View<T...>(find<T>()...); }

private:
    StorageBase* findKey(TypeKey key, std::string_view typeName, const void* token) const;
    void adopt(std::unique_ptr<StorageBase> storage);

    // Per index: the live id, or a free marker (index bits all ones) holding the next version.
    std::vector<EntityId> slots_;
    std::vector<std::uint32_t> free_;
    std::vector<std::unique_ptr<StorageBase>> storages_;
    std::unordered_map<TypeKey, StorageBase*> byKey_;
};

} // namespace quorlan::ecs
