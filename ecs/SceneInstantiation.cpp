#include "ecs/SceneInstantiation.h"

#include "ecs/EntityRecord.h"
#include "ecs/SceneChange.h"
#include "ecs/SceneFile.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <unordered_map>
#include <unordered_set>

namespace quorlan::ecs {

namespace {

using core::json::Json;

} // namespace

std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<const ParsedEntities> readSceneHeader(std::string_view text, SceneHeader* header,
                                                      std::string* error) {
    std::int64_t version = 0;
    std::optional<Json> document = detail::parseSceneDocument(text, version, error);
    if (!document) {
        return nullptr;
    }
    upgradeSceneDocument(*document, version);
    if (core::json::getArray(*document, "entities") == nullptr) {
        (*document)["entities"] = Json::array();
    }
    if (header != nullptr) {
        header->uuid = Uuid::fromString(core::json::getString(*document, "uuid"));
        header->name = core::json::getString(*document, "name", "Escena");
        double origin[3] = {0, 0, 0};
        detail::readSceneOrigin(*document, origin);
        header->origin = {origin[0], origin[1], origin[2]};
    }
    return std::make_shared<const ParsedEntities>(std::move(*document));
}

std::vector<Uuid> collectSceneModels(const ParsedEntities& parsed) {
    std::vector<Uuid> models;
    std::unordered_set<Uuid, UuidHash> seen;
    const Json* entities = core::json::getArray(parsed.document(), "entities");
    if (entities == nullptr) {
        return models;
    }
    for (const Json& record : *entities) {
        if (!record.is_object() || core::json::getBool(record, "static_batched", false)) {
            continue;
        }
        const Json* components = core::json::getObject(record, "components");
        const Json* renderer =
            components ? core::json::getObject(*components, "MeshRenderer") : nullptr;
        const Json* model = renderer ? core::json::find(*renderer, "model") : nullptr;
        if (model == nullptr || !model->is_string()) {
            continue;
        }
        Uuid uuid = Uuid::fromString(model->get_ref<const std::string&>());
        if (uuid && seen.insert(uuid).second) {
            models.push_back(uuid);
        }
    }
    return models;
}

struct SceneInstantiation::Impl {
    std::shared_ptr<const ParsedEntities> document;
    const Json* records = nullptr;
    std::uint64_t next = 0;
    std::uint64_t count = 0;
    std::uint64_t created = 0;
    bool hideRoots = false;
    core::Vec3 offset;
    bool done = false;
    std::unordered_map<std::string, EntityId> byRecord;
    std::unordered_set<std::string> skipped;
    UuidMap remap;
    std::vector<EntityId> createdEntities;
    std::vector<EntityId> roots;
    std::vector<bool> rootActive;
    bool revealed = false;
    SteadyClock clock;

    std::int64_t now() const { return clock ? clock() : steadyNowNs(); }
    void createOne(World& world, const Json& record);
};

SceneInstantiation::SceneInstantiation(std::shared_ptr<const ParsedEntities> parsed, bool hideRoots,
                                       const core::Vec3& offset, SteadyClock clock)
    : impl_(std::make_unique<Impl>()) {
    impl_->document = std::move(parsed);
    if (impl_->document) {
        impl_->records = core::json::getArray(impl_->document->document(), "entities");
    }
    impl_->count = impl_->records ? impl_->records->size() : 0;
    impl_->hideRoots = hideRoots;
    impl_->offset = offset;
    impl_->clock = std::move(clock);
}

SceneInstantiation::~SceneInstantiation() = default;

void SceneInstantiation::Impl::createOne(World& world, const Json& record) {
    if (!record.is_object()) {
        return;
    }
    std::string text = core::json::getString(record, "uuid");
    Entity parent;
    if (const Json* parentText = core::json::find(record, "parent");
        parentText != nullptr && parentText->is_string()) {
        const std::string& key = parentText->get_ref<const std::string&>();
        if (skipped.contains(key)) {
            skipped.insert(std::move(text));
            return;
        }
        if (auto it = byRecord.find(key); it != byRecord.end()) {
            Entity known{it->second, &world};
            parent = known.valid() ? known : Entity{};
        }
    }
    Uuid stored = Uuid::fromString(text);
    Uuid uuid = stored;
    bool renamed = false;
    if (stored) {
        if (Entity existing = world.findByUuid(stored); existing.valid()) {
            if (isDontDestroyOnLoad(existing)) {
                skipped.insert(std::move(text));
                return;
            }
            uuid = Uuid{};
            renamed = true;
        }
    }
    Entity entity = world.createEntity(detail::recordName(record), parent, uuid);
    if (!entity.valid()) {
        return;
    }
    if (renamed) {
        remap[stored] = entity.uuid();
    }
    const bool active = detail::recordActive(record);
    EntityInfo& info = world.registry().get<EntityInfo>(entity.id);
    info.active = parent.valid() || !hideRoots ? active : false;
    detail::readRecordInfo(record, info);
    byRecord[text] = entity.id;
    createdEntities.push_back(entity.id);
    ++created;
    if (!parent.valid()) {
        roots.push_back(entity.id);
        rootActive.push_back(active);
    }
    detail::readRecordComponents(world, entity, record);
    if (!parent.valid() && (offset.x != 0 || offset.y != 0 || offset.z != 0)) {
        entity.setPosition(entity.position() + offset);
    }
}

bool SceneInstantiation::createEntities(World& world, double budgetMs) {
    Impl& s = *impl_;
    if (s.done) {
        return true;
    }
    const std::int64_t start = s.now();
    bool first = true;
    while (s.records != nullptr && s.next < s.count) {
        if (!first && static_cast<double>(s.now() - start) / 1'000'000.0 >= budgetMs) {
            return false;
        }
        first = false;
        const Json& record = (*s.records)[static_cast<std::size_t>(s.next)];
        ++s.next;
        s.createOne(world, record);
    }
    if (!s.remap.empty()) {
        for (EntityId id : s.createdEntities) {
            remapEntityReferences(world, Entity{id, &world}, s.remap);
        }
    }
    s.done = true;
    return true;
}

float SceneInstantiation::progress() const {
    if (impl_->done || impl_->count == 0) {
        return 1.0f;
    }
    return static_cast<float>(static_cast<double>(impl_->next) / static_cast<double>(impl_->count));
}

const std::vector<EntityId>& SceneInstantiation::roots() const {
    return impl_->roots;
}

bool SceneInstantiation::isDone() const {
    return impl_->done;
}

std::uint64_t SceneInstantiation::createdCount() const {
    return impl_->created;
}

void SceneInstantiation::revealRoots(World& world) {
    if (impl_->revealed) {
        return;
    }
    impl_->revealed = true;
    if (!impl_->hideRoots) {
        return;
    }
    for (std::size_t i = 0; i < impl_->roots.size(); ++i) {
        Entity root{impl_->roots[i], &world};
        if (root.valid() && impl_->rootActive[i]) {
            root.setActive(true);
        }
    }
}

void SceneInstantiation::discard(World& world) {
    for (EntityId id : impl_->roots) {
        world.destroyEntity(Entity{id, &world});
    }
    impl_->roots.clear();
    impl_->rootActive.clear();
    impl_->createdEntities.clear();
    impl_->byRecord.clear();
    impl_->done = true;
    impl_->revealed = true;
}

} // namespace quorlan::ecs
