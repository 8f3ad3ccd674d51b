// Emptying the world and the systems that keep per-scene state outside it, so that a new scene
// can be loaded into the same world. It sits with the player rather than in ecs/ because it
// reaches systems that are built on the entity world.
#pragma once

#include <cstdint>

namespace quorlan::terrain {
class TerrainStreamer;
class TerrainStore;
} // namespace quorlan::terrain
namespace quorlan::worldpart {
class WorldPartitionSystem;
}
namespace quorlan::physics {
class PhysicsSystem;
}
namespace quorlan::navigation {
class NavigationSystem;
}
namespace quorlan::video {
class VideoSystem;
}

namespace quorlan::ecs {

class World;
class RenderSync;

// Each may be null; a null system's step is skipped.
struct ResetSystems {
    terrain::TerrainStreamer* terrainStreamer = nullptr;
    terrain::TerrainStore* terrainStore = nullptr;
    worldpart::WorldPartitionSystem* worldPartition = nullptr;
    physics::PhysicsSystem* physics = nullptr;
    navigation::NavigationSystem* navigation = nullptr;
    RenderSync* renderSync = nullptr;
    video::VideoSystem* video = nullptr;
};

struct ResetOptions {
    bool streamerFlag = false;
    bool flushTerrainStore = true;
    bool clearWorld = true;
};

// Stops video, bumps the world's generation, unloads world partition cells, clears physics and
// navigation, drops streamed terrain tiles, waits for terrain saves and empties the store's
// cache, unloads render sync's scene and, when asked, clears the world. Returns the new
// generation.
std::uint64_t resetWorldSystems(World& world, const ResetSystems& systems,
                                const ResetOptions& options);

} // namespace quorlan::ecs
