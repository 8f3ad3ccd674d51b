#include "player/WorldReset.h"

#include "ecs/World.h"
#include "gfx/RenderSync.h"
#include "navigation/NavigationSystem.h"
#include "physics/PhysicsSystem.h"
#include "video/VideoSystem.h"
#include "world/WorldSystems.h"

namespace quorlan::ecs {

std::uint64_t resetWorldSystems(World& world, const ResetSystems& systems,
                                const ResetOptions& options) {
    if (systems.video != nullptr) {
        systems.video->stopAll();
    }
    world.bumpGeneration();
    std::uint64_t generation = world.generation();
    if (systems.worldPartition != nullptr) {
        systems.worldPartition->reset(world, false);
    }
    if (systems.physics != nullptr) {
        systems.physics->clear();
    }
    if (systems.navigation != nullptr) {
        systems.navigation->clear();
    }
    // Without a streamer the tiles would be destroyed one by one; no terrain tile component
    // exists yet, so there is nothing of that kind to find.
    if (systems.terrainStreamer != nullptr && systems.terrainStore != nullptr) {
        systems.terrainStreamer->clear(world, *systems.terrainStore, options.streamerFlag);
    }
    if (systems.terrainStore != nullptr && options.flushTerrainStore) {
        systems.terrainStore->waitSaves();
        systems.terrainStore->clearCache();
    }
    if (systems.renderSync != nullptr) {
        systems.renderSync->unloadScene();
    }
    if (options.clearWorld) {
        world.clear();
    }
    return generation;
}

} // namespace quorlan::ecs
