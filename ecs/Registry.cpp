#include "ecs/Registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quorlan::ecs {

Signal::Connection Signal::connect(Listener listener) {
    Connection id = next_++;
    slots_.push_back({id, std::make_unique<Listener>(std::move(listener))});
    ++live_;
    return id;
}

void Signal::disconnect(Connection connection) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].id != connection) {
            continue;
        }
        --live_;
        if (emitting_ > 0) {
            // The listener may be running right now: keep it alive until the run ends.
            slots_[i].id = 0;
            compactPending_ = true;
        } else {
            slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

void Signal::emitSlow(Registry& registry, EntityId entity) {
    ++emitting_;
    std::size_t count = slots_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (slots_[i].id == 0) {
            continue;
        }
        Listener* listener = slots_[i].listener.get();
        try {
            (*listener)(registry, entity);
        } catch (...) {
            --emitting_;
            throw;
        }
    }
    if (--emitting_ == 0 && compactPending_) {
        std::erase_if(slots_, [](const Slot& s) { return s.id == 0; });
        compactPending_ = false;
    }
}

StorageBase::StorageBase(Registry& owner, TypeKey key, std::string_view typeName, const void* token)
    : owner_(owner), key_(key), typeName_(typeName), token_(token) {}

StorageBase::~StorageBase() = default;

void StorageBase::reserveSparse(EntityId entity) {
    std::size_t page = entityIndex(entity) / kSparsePage;
    if (page >= sparse_.size()) {
        sparse_.resize(page + 1);
    }
    if (!sparse_[page]) {
        sparse_[page] = std::make_unique<std::uint32_t[]>(kSparsePage);
        std::fill_n(sparse_[page].get(), kSparsePage, kNoSlot);
    }
}

void StorageBase::appendEntity(EntityId entity) {
    std::size_t page = packed_.size() / kComponentPage;
    if (page >= pageStamps_.size()) {
        pageStamps_.resize(page + 1, 0);
    }
    packed_.push_back(entity);
    setSlot(entity, static_cast<std::uint32_t>(packed_.size() - 1));
    pageStamps_[page] = ++structureVersion_;
}

bool StorageBase::remove(EntityId entity) {
    if (!contains(entity)) {
        return false;
    }
    destroy_.emit(owner_, entity);
    std::size_t pos = position(entity);
    if (pos == kNoPosition) {
        return true; // a listener took it away already
    }
    std::size_t last = packed_.size() - 1;
    eraseComponent(pos, last);
    EntityId moved = packed_[last];
    packed_[pos] = moved;
    setSlot(moved, static_cast<std::uint32_t>(pos));
    packed_.pop_back();
    setSlot(entity, kNoSlot);
    ++structureVersion_;
    pageStamps_[pos / kComponentPage] = structureVersion_;
    pageStamps_[last / kComponentPage] = structureVersion_;
    return true;
}

bool StorageBase::knownAligned(const StorageBase& other, std::size_t page, std::size_t high) const {
    for (const Alignment& a : alignment_) {
        if (a.other == &other) {
            if (page >= a.pages.size()) {
                return false;
            }
            const PageCheck& c = a.pages[page];
            return c.mine == pageStamp(page) && c.theirs == other.pageStamp(page) && c.high == high;
        }
    }
    return false;
}

void StorageBase::noteAligned(const StorageBase& other, std::size_t page, std::size_t high) const {
    auto it = std::find_if(alignment_.begin(), alignment_.end(),
                           [&](const Alignment& a) { return a.other == &other; });
    if (it == alignment_.end()) {
        alignment_.push_back({&other, {}});
        it = alignment_.end() - 1;
    }
    if (page >= it->pages.size()) {
        it->pages.resize(page + 1);
    }
    it->pages[page] = {pageStamp(page), other.pageStamp(page), high};
}

void StorageBase::clear() {
    while (!packed_.empty()) {
        remove(packed_.back());
    }
}

Registry::~Registry() {
    // Later storages may hold listeners that refer to earlier ones; tear down newest first.
    while (!storages_.empty()) {
        storages_.pop_back();
    }
}

EntityId Registry::create() {
    if (!free_.empty()) {
        std::uint32_t index = free_.back();
        free_.pop_back();
        slots_[index] = makeEntityId(index, entityVersion(slots_[index]));
        return slots_[index];
    }
    // Index 0xFFFFF means "no entity", so it is never handed out.
    if (slots_.size() >= kEntityIndexMask) {
        return kNullEntity;
    }
    auto index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back(makeEntityId(index, 0));
    return slots_.back();
}

namespace {

// The version after `version`; the all-ones version is never handed out, so no live id can be
// kNullEntity.
std::uint32_t nextVersion(std::uint32_t version) {
    std::uint32_t next = (version + 1) & kEntityVersionMask;
    return next == kEntityVersionMask ? 0 : next;
}

} // namespace

void Registry::destroy(EntityId entity) {
    if (!valid(entity)) {
        return;
    }
    for (std::size_t i = storages_.size(); i > 0; --i) {
        storages_[i - 1]->remove(entity);
    }
    std::uint32_t index = entityIndex(entity);
    slots_[index] = makeEntityId(kEntityIndexMask, nextVersion(entityVersion(entity)));
    free_.push_back(index);
}

void Registry::clear() {
    for (std::size_t i = storages_.size(); i > 0; --i) {
        storages_[i - 1]->clear();
    }
    // Every index becomes free; pushed from the highest down so that new entities take the
    // lowest indices first, in order.
    free_.clear();
    for (std::size_t i = slots_.size(); i > 0; --i) {
        auto index = static_cast<std::uint32_t>(i - 1);
        if (entityIndex(slots_[index]) == index) {
            slots_[index] =
                makeEntityId(kEntityIndexMask, nextVersion(entityVersion(slots_[index])));
        }
        free_.push_back(index);
    }
}

StorageBase* Registry::findKey(TypeKey key, std::string_view typeName, const void* token) const {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) {
        return nullptr;
    }
    StorageBase* s = it->second;
    if (s->typeToken() != token) {
        // Two types under one key (a hash collision, or equally named types of anonymous
        // namespaces): going on would hand out one type's components as the other's.
        std::fprintf(stderr,
                     "[Entidades] Dos tipos de componente con la misma clave: %.*s y %.*s\n",
                     static_cast<int>(s->typeName().size()), s->typeName().data(),
                     static_cast<int>(typeName.size()), typeName.data());
        std::abort();
    }
    return s;
}

void Registry::adopt(std::unique_ptr<StorageBase> storage) {
    storages_.reserve(storages_.size() + 1);
    byKey_.emplace(storage->key(), storage.get());
    storages_.push_back(std::move(storage));
}

} // namespace quorlan::ecs
