#include "ecs/SpawnRequest.h"

#include "ecs/Prefab.h"
#include "ecs/World.h"

#include <algorithm>
#include <chrono>

namespace quorlan::ecs {

SpawnRequest::SpawnRequest(std::shared_ptr<const PrefabTemplate> compiled, Entity under)
    : prefab(std::move(compiled)), parent(under) {
    if (prefab == nullptr) {
        state = Failed;
    }
}

SpawnRequest::SpawnRequest(std::shared_ptr<const PrefabDocument> parsed, Entity under)
    : document(std::move(parsed)), parent(under) {
    if (document == nullptr) {
        state = Failed;
    }
}

bool SpawnRequest::step(World& world, double budgetMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    auto spent = [&] {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count() >= budgetMs;
    };

    if (state == Done || state == Failed) {
        return true;
    }
    if (prefab == nullptr) {
        prefab = PrefabTemplate::build(std::move(document));
        document.reset();
        if (prefab == nullptr) {
            state = Failed;
            return true;
        }
    }
    SpawnProgress& p = *work;
    if (p.next != 0 && !root.valid()) {
        state = Failed;
        return true;
    }
    if (!parent.valid()) {
        parent = {};
    }

    if (state == Creating) {
        const std::size_t count = prefab->entityCount();
        if (p.newUuids.empty()) {
            p.newUuids = PrefabTemplate::makeUuids(count);
            p.created.reserve(count);
        }
        bool first = true;
        while (p.next < count) {
            if (!first && spent()) {
                return false;
            }
            first = false;
            const std::size_t i = static_cast<std::size_t>(p.next++);
            Entity under = root.valid() ? root : parent;
            std::int32_t index = prefab->entities()[i].parent;
            if (index >= 0 && p.created[static_cast<std::size_t>(index)].valid()) {
                under = p.created[static_cast<std::size_t>(index)];
            }
            Entity entity =
                PrefabTemplate::instantiateEntity(world, *prefab, i, under, p.newUuids, p.remapList);
            p.created.push_back(entity);
            if (!root.valid() && entity.valid()) {
                root = entity;
                EntityInfo& info = world.registry().get<EntityInfo>(root.id);
                rootWasActive = info.active;
                info.active = false;
                if (hasPosition) {
                    root.setWorldPosition(position);
                }
                if (hasRotation) {
                    root.setEulerAngles(eulerDegrees);
                }
            }
        }
        state = Remapping;
        if (!p.remapList.empty()) {
            p.uuidMap = PrefabTemplate::uuidRemap(*prefab, p.newUuids);
            if (spent()) {
                return false;
            }
        }
    }

    while (p.remapNext < p.remapList.size()) {
        Entity entity = p.remapList[static_cast<std::size_t>(p.remapNext++)];
        if (entity.valid()) {
            remapEntityReferences(world, entity, p.uuidMap);
        }
        if (spent()) {
            if (p.remapNext < p.remapList.size()) {
                return false;
            }
            break;
        }
    }

    if (!root.valid()) {
        state = Failed;
        return true;
    }
    PrefabInstance& instance = placePrefabInstance(world, root);
    instance.prefab = {prefab->prefabUuid(), kAssetPrefab};
    instance.revision = prefab->revision();
    root.setActive(rootWasActive);
    state = Done;
    resetProgress();
    return true;
}

float SpawnRequest::progress() const {
    if (state == Done) {
        return 1.0f;
    }
    if (prefab == nullptr || prefab->entityCount() == 0) {
        return 0.0f;
    }
    const double created =
        static_cast<double>(work->next) / static_cast<double>(prefab->entityCount());
    const double remapped = work->remapList.empty() ? 0.0
                                                    : static_cast<double>(work->remapNext) /
                                                          static_cast<double>(work->remapList.size());
    return static_cast<float>(std::min(0.999, created * 0.95 + remapped * 0.05));
}

void SpawnRequest::cancel(World& world) {
    if (state == Done || state == Failed) {
        return;
    }
    if (root.valid()) {
        world.destroyEntity(root);
    }
    root = {};
    state = Failed;
}

} // namespace quorlan::ecs
