#include "ecs/PrefabTemplate.h"

#include "ecs/ComponentRegistry.h"
#include "ecs/EntityRecord.h"
#include "ecs/Prefab.h"
#include "ecs/PropertyJson.h"
#include "ecs/World.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>

namespace quorlan::ecs {

namespace {

using core::json::Json;

enum Tag : std::uint8_t {
    kTagFloat = 0,
    kTagInt = 1,
    kTagBool = 2,
    kTagString = 3,
    kTagVec3 = 4,
    kTagVec2 = 5,
    kTagEnum = 6,
    kTagAsset = 7,
    kTagEntity = 8,
    kTagArray = 9,
};

constexpr std::size_t kHeaderSize = 6;

std::uint32_t keyHash(const char* key) {
    return detail::fnv1a32(key == nullptr ? std::string_view() : std::string_view(key));
}

// Appends the field records of one component while the JSON reader reads it, so that the tape
// holds exactly what the reader accepted.
class TapeRecorder final : public PropertyVisitor {
public:
    TapeRecorder(const Json& json, std::vector<std::uint8_t>& tape,
                 const std::unordered_map<Uuid, std::uint32_t, UuidHash>& uuidIndex)
        : reader_(json), tape_(tape), uuidIndex_(uuidIndex) {}

    std::uint64_t localReferences() const { return localReferences_; }

    bool visitsAllFields() override { return true; }
    bool beginGroup(const char*, bool) override { return true; }
    void endGroup() override {}

    bool visitFloat(const PropertyDesc& d, float& v, const FloatHint& hint) override {
        bool found = reader_.visitFloat(d, v, hint);
        if (header(kTagFloat, d, found)) {
            putFloat(v);
        }
        return found;
    }
    bool visitInt(const PropertyDesc& d, std::int32_t& v, std::int32_t min,
                  std::int32_t max) override {
        bool found = reader_.visitInt(d, v, min, max);
        if (header(kTagInt, d, found)) {
            put32(static_cast<std::uint32_t>(v));
        }
        return found;
    }
    // The reader keeps a mask's low 32 bits where an int saturates: record what it took.
    bool visitLayerMask(const PropertyDesc& d, std::uint32_t& mask) override {
        bool found = reader_.visitLayerMask(d, mask);
        if (header(kTagInt, d, found)) {
            put32(mask);
        }
        return found;
    }
    bool visitBool(const PropertyDesc& d, bool& v) override {
        bool found = reader_.visitBool(d, v);
        if (header(kTagBool, d, found)) {
            tape_.push_back(v ? 1 : 0);
        }
        return found;
    }
    bool visitString(const PropertyDesc& d, std::string& v) override {
        bool found = reader_.visitString(d, v);
        if (header(kTagString, d, found)) {
            putString(v);
        }
        return found;
    }
    bool visitVec3(const PropertyDesc& d, core::Vec3& v, std::int32_t hint) override {
        bool found = reader_.visitVec3(d, v, hint);
        if (header(kTagVec3, d, found)) {
            putFloat(v.x);
            putFloat(v.y);
            putFloat(v.z);
        }
        return found;
    }
    bool visitVec2(const PropertyDesc& d, core::Vec2& v, float speed) override {
        bool found = reader_.visitVec2(d, v, speed);
        if (header(kTagVec2, d, found)) {
            putFloat(v.x);
            putFloat(v.y);
        }
        return found;
    }
    bool visitEnum(const PropertyDesc& d, std::int32_t& v, EnumOptions options) override {
        bool found = reader_.visitEnum(d, v, options);
        if (header(kTagEnum, d, found)) {
            put32(static_cast<std::uint32_t>(v));
        }
        return found;
    }
    bool visitAsset(const PropertyDesc& d, AssetRef& v, std::int32_t kind) override {
        bool found = reader_.visitAsset(d, v, kind);
        if (header(kTagAsset, d, found)) {
            putUuid(v.uuid);
        }
        return found;
    }
    // As the JSON path reads a reference: its text through the string operation.
    bool visitEntity(const PropertyDesc& d, Uuid& v) override {
        std::string text = v.isNull() ? std::string() : v.toString();
        bool found = reader_.visitString(d, text);
        if (!header(kTagEntity, d, found)) {
            return found;
        }
        v = Uuid::fromString(text);
        auto local = v.isNull() ? uuidIndex_.end() : uuidIndex_.find(v);
        if (local != uuidIndex_.end()) {
            tape_.push_back(1);
            put32(local->second);
            ++localReferences_;
        } else {
            tape_.push_back(0);
            putUuid(v);
        }
        return true;
    }
    bool beginArray(const PropertyDesc& d, std::uint64_t& count) override {
        bool found = reader_.beginArray(d, count);
        if (header(kTagArray, d, found)) {
            put32(static_cast<std::uint32_t>(count));
        }
        return found;
    }
    bool beginElement(std::uint64_t index) override { return reader_.beginElement(index); }
    void endElement() override { reader_.endElement(); }
    std::int32_t endArray() override {
        reader_.endArray();
        return -1;
    }

private:
    bool header(std::uint8_t tag, const PropertyDesc& d, bool found) {
        tape_.push_back(tag);
        put32(keyHash(d.key));
        tape_.push_back(found ? 1 : 0);
        return found;
    }
    void put32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            tape_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void put64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            tape_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void putFloat(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        put32(bits);
    }
    void putUuid(const Uuid& v) {
        put64(v.high);
        put64(v.low);
    }
    void putString(const std::string& v) {
        put32(static_cast<std::uint32_t>(v.size()));
        tape_.insert(tape_.end(), v.begin(), v.end());
    }

    detail::JsonReader reader_;
    std::vector<std::uint8_t>& tape_;
    const std::unordered_map<Uuid, std::uint32_t, UuidHash>& uuidIndex_;
    std::uint64_t localReferences_ = 0;
};

// Feeds recorded values back through a component's description. Every read is measured against
// the bytes left; the first mismatch stops the replay for good.
class TapeReplayer final : public PropertyVisitor {
public:
    TapeReplayer(const std::uint8_t* data, std::size_t length, const std::vector<Uuid>& newUuids)
        : pos_(data), end_(data + length), newUuids_(newUuids) {}

    bool failed() const { return failed_; }
    bool atEnd() const { return pos_ == end_; }

    bool visitsAllFields() override { return true; }
    bool beginGroup(const char*, bool) override { return true; }
    void endGroup() override {}

    bool visitFloat(const PropertyDesc& d, float& v, const FloatHint&) override {
        return head(kTagFloat, d) && take(4) && (v = getFloat(), true);
    }
    bool visitInt(const PropertyDesc& d, std::int32_t& v, std::int32_t, std::int32_t) override {
        return head(kTagInt, d) && take(4) && (v = static_cast<std::int32_t>(get32()), true);
    }
    bool visitBool(const PropertyDesc& d, bool& v) override {
        return head(kTagBool, d) && take(1) && (v = *pos_++ != 0, true);
    }
    bool visitString(const PropertyDesc& d, std::string& v) override {
        if (!head(kTagString, d) || !take(4)) {
            return false;
        }
        std::uint32_t size = get32();
        if (!take(size)) {
            return false;
        }
        v.assign(reinterpret_cast<const char*>(pos_), size);
        pos_ += size;
        return true;
    }
    bool visitVec3(const PropertyDesc& d, core::Vec3& v, std::int32_t) override {
        if (!head(kTagVec3, d) || !take(12)) {
            return false;
        }
        v.x = getFloat();
        v.y = getFloat();
        v.z = getFloat();
        return true;
    }
    bool visitVec2(const PropertyDesc& d, core::Vec2& v, float) override {
        if (!head(kTagVec2, d) || !take(8)) {
            return false;
        }
        v.x = getFloat();
        v.y = getFloat();
        return true;
    }
    bool visitEnum(const PropertyDesc& d, std::int32_t& v, EnumOptions) override {
        return head(kTagEnum, d) && take(4) && (v = static_cast<std::int32_t>(get32()), true);
    }
    bool visitAsset(const PropertyDesc& d, AssetRef& v, std::int32_t kind) override {
        if (!head(kTagAsset, d) || !take(16)) {
            return false;
        }
        v.uuid = getUuid();
        v.kind = kind;
        return true;
    }
    bool visitEntity(const PropertyDesc& d, Uuid& v) override {
        if (!head(kTagEntity, d) || !take(1)) {
            return false;
        }
        std::uint8_t local = *pos_++;
        if (local == 1) {
            if (!take(4)) {
                return false;
            }
            std::uint32_t index = get32();
            if (index >= newUuids_.size()) {
                return fail();
            }
            v = newUuids_[index];
            return true;
        }
        if (local != 0 || !take(16)) {
            return fail();
        }
        v = getUuid();
        return true;
    }
    bool beginArray(const PropertyDesc& d, std::uint64_t& count) override {
        if (!head(kTagArray, d) || !take(4)) {
            return false;
        }
        std::uint32_t recorded = get32();
        // Every element's fields take records of their own: a count beyond what the bytes left
        // could hold is damage, and must not size a list.
        if (recorded > static_cast<std::size_t>(end_ - pos_) / kHeaderSize) {
            return fail();
        }
        count = recorded;
        return true;
    }
    bool beginElement(std::uint64_t) override { return !failed_; }
    void endElement() override {}
    std::int32_t endArray() override { return -1; }

private:
    bool fail() {
        failed_ = true;
        return false;
    }
    // True when the field was found; false, failing on a mismatch, otherwise.
    bool head(std::uint8_t tag, const PropertyDesc& d) {
        if (failed_) {
            return false;
        }
        if (static_cast<std::size_t>(end_ - pos_) < kHeaderSize) {
            return fail();
        }
        if (pos_[0] != tag || read32(pos_ + 1) != keyHash(d.key)) {
            return fail();
        }
        bool found = pos_[5] != 0;
        pos_ += kHeaderSize;
        return found;
    }
    bool take(std::size_t n) { return static_cast<std::size_t>(end_ - pos_) >= n || fail(); }
    static std::uint32_t read32(const std::uint8_t* p) {
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    std::uint32_t get32() {
        std::uint32_t v = read32(pos_);
        pos_ += 4;
        return v;
    }
    std::uint64_t get64() {
        std::uint64_t low = get32();
        std::uint64_t high = get32();
        return low | high << 32;
    }
    float getFloat() {
        std::uint32_t bits = get32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    Uuid getUuid() {
        Uuid v;
        v.high = get64();
        v.low = get64();
        return v;
    }

    const std::uint8_t* pos_;
    const std::uint8_t* end_;
    const std::vector<Uuid>& newUuids_;
    bool failed_ = false;
};

} // namespace

namespace detail {

bool replayComponentTape(World& world, EntityId entity, std::uint64_t registryIndex,
                         const std::uint8_t* tape, std::size_t length,
                         const std::vector<Uuid>& newUuids) {
    const auto& components = ComponentRegistry::instance().components();
    if (registryIndex >= components.size()) {
        return false;
    }
    TapeReplayer replayer(tape, length, newUuids);
    components[static_cast<std::size_t>(registryIndex)].visit(world, entity, replayer);
    return !replayer.failed() && replayer.atEnd();
}

} // namespace detail

PrefabDocument::PrefabDocument() = default;
PrefabDocument::~PrefabDocument() = default;

std::shared_ptr<const PrefabDocument> PrefabDocument::parse(std::string_view text) {
    std::optional<Json> parsed = core::json::parse(text);
    if (!parsed || !parsed->is_object() || !isReadablePrefab(*parsed)) {
        return nullptr;
    }
    auto document = std::make_shared<PrefabDocument>();
    document->document_ = std::make_unique<Json>(std::move(*parsed));
    for (const Json& element : prefabEntities(*document->document_)) {
        if (element.is_object()) {
            document->records_.push_back(&element);
        }
    }
    if (document->records_.empty()) {
        return nullptr;
    }
    document->prefabUuid_ = Uuid::fromString(core::json::getString(*document->document_, "uuid"));
    document->revision_ = prefabDocumentRevision(*document->document_);
    return document;
}

std::shared_ptr<const PrefabTemplate> PrefabTemplate::build(
    std::shared_ptr<const PrefabDocument> document) {
    if (document == nullptr || document->entityCount() == 0) {
        return nullptr;
    }
    auto prefab = std::make_shared<PrefabTemplate>();
    prefab->prefabUuid_ = document->prefabUuid();
    prefab->revision_ = document->revision();
    const std::vector<const Json*>& records = document->records();
    prefab->entities_.reserve(records.size());
    prefab->uuids_.reserve(records.size());

    std::unordered_map<Uuid, std::uint32_t, UuidHash> uuidIndex;
    for (std::size_t i = 0; i < records.size(); ++i) {
        Uuid uuid = Uuid::fromString(core::json::getString(*records[i], "uuid"));
        prefab->uuids_.push_back(uuid);
        if (uuid) {
            uuidIndex[uuid] = static_cast<std::uint32_t>(i);
        }
    }

    World probeWorld;
    const ComponentRegistry& registry = ComponentRegistry::instance();
    std::unordered_map<std::string, std::int32_t> textIndex;
    for (std::size_t j = 0; j < records.size(); ++j) {
        const Json& record = *records[j];
        EntityTemplate entity;
        entity.name = detail::recordName(record);
        entity.uuidText = core::json::getString(record, "uuid");
        entity.active = detail::recordActive(record);
        EntityInfo info;
        detail::readRecordInfo(record, info);
        entity.tag = std::move(info.tag);
        entity.layer = info.layer;
        entity.isStatic = info.isStatic;
        entity.static_batched = info.static_batched;
        if (const Json* parent = core::json::find(record, "parent");
            parent != nullptr && parent->is_string()) {
            if (auto it = textIndex.find(parent->get_ref<const std::string&>());
                it != textIndex.end()) {
                entity.parent = it->second;
            }
        }
        entity.firstComponent = static_cast<std::int32_t>(prefab->components_.size());
        // The same members, in the same order, as the JSON path reads them.
        if (const Json* components = core::json::getObject(record, "components")) {
            Entity probe = probeWorld.createEntity("probe");
            for (const auto& [key, value] : components->items()) {
                const ComponentInfo* component = registry.find(key);
                if (component == nullptr) {
                    detail::reportUnknownComponent(key, entity.name);
                    continue;
                }
                ComponentRecord out;
                out.registryIndex = static_cast<std::uint64_t>(registry.indexOf(key));
                out.tapeOffset = static_cast<std::uint32_t>(prefab->tape_.size());
                out.json = &value;
                component->add(probeWorld, probe.id);
                TapeRecorder recorder(value, prefab->tape_, uuidIndex);
                component->visit(probeWorld, probe.id, recorder);
                out.tapeLength =
                    static_cast<std::uint32_t>(prefab->tape_.size() - out.tapeOffset);
                prefab->localReferences_ += recorder.localReferences();
                prefab->components_.push_back(out);
            }
            probeWorld.destroyEntity(probe);
        }
        entity.componentCount =
            static_cast<std::int32_t>(prefab->components_.size()) - entity.firstComponent;
        if (!entity.uuidText.empty()) {
            textIndex[entity.uuidText] = static_cast<std::int32_t>(j);
        }
        prefab->entities_.push_back(std::move(entity));
    }
    // Offsets are 32-bit: a tape past that (a text of gigabytes) is no template.
    if (prefab->tape_.size() > std::numeric_limits<std::uint32_t>::max()) {
        return nullptr;
    }
    prefab->tape_.shrink_to_fit();
    prefab->document_ = std::move(document);
    return prefab;
}

std::shared_ptr<const PrefabTemplate> PrefabTemplate::parse(std::string_view text) {
    return build(PrefabDocument::parse(text));
}

std::vector<Uuid> PrefabTemplate::makeUuids(std::size_t count) {
    std::vector<Uuid> uuids;
    uuids.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        uuids.push_back(Uuid::generate());
    }
    return uuids;
}

UuidMap PrefabTemplate::uuidRemap(const PrefabTemplate& prefab, const std::vector<Uuid>& newUuids) {
    UuidMap map;
    for (std::size_t i = 0; i < prefab.uuids_.size() && i < newUuids.size(); ++i) {
        if (prefab.uuids_[i]) {
            map[prefab.uuids_[i]] = newUuids[i];
        }
    }
    return map;
}

Entity PrefabTemplate::instantiateEntity(World& world, const PrefabTemplate& prefab,
                                         std::size_t index, Entity parent,
                                         const std::vector<Uuid>& newUuids,
                                         std::vector<Entity>& remapList) {
    const EntityTemplate& source = prefab.entities_[index];
    Entity entity = world.createEntity(source.name, parent,
                                       index < newUuids.size() ? newUuids[index] : Uuid{});
    if (!entity.valid()) {
        return entity;
    }
    EntityInfo& info = world.registry().get<EntityInfo>(entity.id);
    info.active = source.active;
    info.tag = source.tag;
    info.layer = source.layer;
    info.isStatic = source.isStatic;
    info.static_batched = source.static_batched;

    const auto& registered = ComponentRegistry::instance().components();
    bool needsRemap = false;
    for (std::int32_t c = 0; c < source.componentCount; ++c) {
        const ComponentRecord& record =
            prefab.components_[static_cast<std::size_t>(source.firstComponent + c)];
        const ComponentInfo& component = registered[static_cast<std::size_t>(record.registryIndex)];
        component.add(world, entity.id);
        if (!detail::replayComponentTape(world, entity.id, record.registryIndex,
                                         prefab.tape_.data() + record.tapeOffset,
                                         record.tapeLength, newUuids)) {
            detail::JsonReader reader(*record.json);
            component.visit(world, entity.id, reader);
            needsRemap = true;
        }
    }
    if (needsRemap) {
        remapList.push_back(entity);
    }
    placePrefabLink(world, entity, source.uuidText);
    return entity;
}

Entity PrefabTemplate::instantiate(World& world, const PrefabTemplate& prefab, Entity parent,
                                   bool activate) {
    if (prefab.entities_.empty()) {
        return {};
    }
    std::vector<Uuid> newUuids = makeUuids(prefab.entities_.size());
    std::vector<Entity> created;
    created.reserve(prefab.entities_.size());
    std::vector<Entity> remapList;
    for (std::size_t i = 0; i < prefab.entities_.size(); ++i) {
        std::int32_t p = prefab.entities_[i].parent;
        Entity under = p < 0 ? parent : created[static_cast<std::size_t>(p)];
        Entity entity = instantiateEntity(world, prefab, i, under, newUuids, remapList);
        if (i == 0 && !activate && entity.valid()) {
            world.registry().get<EntityInfo>(entity.id).active = false;
        }
        created.push_back(entity);
    }
    if (!remapList.empty()) {
        UuidMap map = uuidRemap(prefab, newUuids);
        for (Entity entity : remapList) {
            remapEntityReferences(world, entity, map);
        }
    }
    Entity root = created.front();
    if (root.valid()) {
        PrefabInstance& instance = placePrefabInstance(world, root);
        instance.prefab = {prefab.prefabUuid_, kAssetPrefab};
        instance.revision = prefab.revision_;
    }
    return root;
}

std::uint64_t PrefabTemplate::byteSize() const {
    std::uint64_t size = tape_.capacity() + components_.capacity() * sizeof(ComponentRecord) +
                         uuids_.capacity() * sizeof(Uuid);
    for (const EntityTemplate& entity : entities_) {
        size += sizeof(EntityTemplate) + entity.name.capacity() + entity.tag.capacity() +
                entity.uuidText.capacity();
    }
    return size;
}

} // namespace quorlan::ecs
