// Arbitrary bytes replayed as a component tape: the first byte picks the registered component,
// the second how many new Uuids the instantiation has, the rest is the tape. Every read must stay
// inside the bytes, and no count may size a list beyond what the bytes could describe.
// Fuzz areas: ecs
#include "ecs/ComponentRegistry.h"
#include "ecs/Prefab.h"
#include "ecs/PrefabTemplate.h"
#include "ecs/World.h"

#include <vector>

using namespace quorlan;
using namespace quorlan::ecs;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = (registerPrefabComponents(), true);
    (void)registered;
    if (size < 2) {
        return 0;
    }
    const auto& components = ComponentRegistry::instance().components();
    const std::uint64_t index = data[0] % components.size();
    std::vector<Uuid> uuids(data[1] % 4, Uuid{1, 2});
    // An exact copy, so that reading one byte past the end is caught.
    std::vector<std::uint8_t> tape(data + 2, data + size);

    World world;
    Entity entity = world.createEntity("e");
    components[static_cast<std::size_t>(index)].add(world, entity.id);
    (void)detail::replayComponentTape(world, entity.id, index, tape.data(), tape.size(), uuids);
    return 0;
}
