// Arbitrary text through every reader of prefab documents: the JSON path, the compiled template
// and its budgeted spawn, the member readers, the override recorder and the resync of an
// existing instance. None may throw or crash; text that holds no entity record creates nothing.
// Fuzz areas: ecs
#include "ecs/Prefab.h"
#include "ecs/PrefabOverrides.h"
#include "ecs/PrefabResync.h"
#include "ecs/PrefabTemplate.h"
#include "ecs/SpawnRequest.h"
#include "ecs/World.h"

#include <cstdlib>
#include <string>
#include <string_view>

using namespace quorlan::ecs;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = (registerPrefabComponents(), true);
    (void)registered;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    (void)readPrefabRevision(text);
    (void)readPrefabUuid(text);
    (void)readPrefabName(text);
    (void)parsePrefabText(text);

    World world;
    Entity root = instantiatePrefab(world, text, {});
    if (!root.valid() && world.registry().alive() != 0) {
        std::abort(); // no root means nothing was created
    }
    if (root.valid()) {
        recordPrefabOverridesFromText(world, root, text);
        resyncPrefabInstance(world, root, text);
        unlinkPrefabCopies(world, root);
    }

    std::shared_ptr<const PrefabTemplate> prefab = PrefabTemplate::parse(text);
    if (prefab != nullptr) {
        World target;
        Entity copy = PrefabTemplate::instantiate(target, *prefab, {}, false);
        if (!copy.valid()) {
            std::abort(); // a template always has an entity
        }
        World spawned;
        SpawnRequest request(prefab, {});
        std::size_t steps = 0;
        while (!request.step(spawned, 0.0)) {
            // One entity or one remap per step at least.
            if (++steps > 2 * prefab->entityCount() + 2) {
                std::abort();
            }
        }
        if (request.state != SpawnRequest::Done) {
            std::abort();
        }
    }
    return 0;
}
