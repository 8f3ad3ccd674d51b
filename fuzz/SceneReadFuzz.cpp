// Arbitrary text through every reader of scene and entity-list documents: the synchronous scene
// read, the parse of the loader's disk job with its budgeted creation, the entity list readers
// and an edited record. None may throw or crash, and a refusal must leave the world alone.
// Fuzz areas: ecs
#include "ecs/EntityList.h"
#include "ecs/EntityRecordText.h"
#include "ecs/SceneFile.h"
#include "ecs/SceneInstantiation.h"
#include "ecs/World.h"

#include <cstdlib>
#include <string>
#include <string_view>

using namespace quorlan::ecs;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    World world;
    Entity before = world.createEntity("Antes");
    std::string error;
    if (!sceneFromJson(world, text, &error)) {
        if (error.empty() || !before.valid() || world.registry().alive() != 1) {
            std::abort(); // a refused text names its reason and changes nothing
        }
    }
    (void)sceneToJson(world);

    SceneHeader header;
    if (auto parsed = readSceneHeader(text, &header, &error)) {
        (void)collectSceneModels(*parsed);
        World target;
        SceneInstantiation creation(parsed, true, {1, 2, 3}, [] { return std::int64_t{0}; });
        std::uint64_t steps = 0;
        // A frozen clock still makes one record of progress per step.
        while (!creation.createEntities(target, 0.0)) {
            if (++steps > parsed->entityCount()) {
                std::abort();
            }
        }
        creation.revealRoots(target);
        creation.discard(target);
        if (target.registry().alive() != 0) {
            std::abort(); // everything created hangs below a root the creation knows
        }
    }

    World lists;
    Entity copy = copyEntitiesFromText(lists, text, {});
    (void)entitiesFromText(lists, text, copy);
    if (auto parsed = parseEntityList(text)) {
        (void)entityListRootUuid(*parsed);
        (void)instantiateParsedEntities(lists, *parsed, {});
    }
    if (copy.valid()) {
        (void)entitiesToJson(lists, copy);
    }
    Entity edited = lists.createEntity("Editada");
    (void)applyEntityRecord(lists, edited, text, text, nullptr, &error);
    return 0;
}
