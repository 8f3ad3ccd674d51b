// One instantiation of a prefab template spread over frames: each step creates entities until
// its time budget is spent (always at least one), then remaps the entities whose components fell
// back to JSON, then activates the root and makes it a prefab instance root. Lives and steps on
// the thread that owns the world.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"
#include "ecs/Entity.h"
#include "ecs/PrefabTemplate.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quorlan::ecs {

struct SpawnProgress {
    std::uint64_t next = 0;
    std::uint64_t remapNext = 0;
    std::vector<Entity> created;
    std::vector<Uuid> newUuids;
    std::vector<Entity> remapList;
    UuidMap uuidMap;
};

class SpawnRequest {
public:
    enum State : std::int32_t { Creating = 0, Remapping = 1, Done = 2, Failed = 3 };

    // Failed at once for a null template or document.
    SpawnRequest(std::shared_ptr<const PrefabTemplate> prefab, Entity parent);
    SpawnRequest(std::shared_ptr<const PrefabDocument> document, Entity parent);

    // True once the request is done or failed.
    bool step(World& world, double budgetMs);
    // In [0, 1]; 1 only when done.
    float progress() const;
    // Fails a working request and destroys what it built.
    void cancel(World& world);

    std::shared_ptr<const PrefabDocument> document;
    std::shared_ptr<const PrefabTemplate> prefab;
    std::unique_ptr<SpawnProgress> work = std::make_unique<SpawnProgress>();
    Entity parent;
    Entity root;
    bool rootWasActive = true;
    std::int32_t state = Creating;
    core::Vec3 position;
    core::Vec3 eulerDegrees;
    bool hasPosition = false;
    bool hasRotation = false;

private:
    void resetProgress() { work = std::make_unique<SpawnProgress>(); }
};

} // namespace quorlan::ecs
