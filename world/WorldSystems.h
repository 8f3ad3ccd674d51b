// The world's streaming and simulation systems that the player owns: the voxel world, world
// partition, terrain tiles and fluids. Not built yet: each is a null object that streams,
// generates and simulates nothing; the voxel world is never active, so there is nothing to save.
#pragma once

#include "core/Math.h"

#include <filesystem>

namespace quorlan::ecs {
class World;
}
namespace quorlan::scene {
struct Scene;
}

namespace quorlan::voxel {

class VoxelSystem {
public:
    void setSaveFolder(std::filesystem::path folder) { saveFolder_ = std::move(folder); }
    void setWorldsFolder(std::filesystem::path folder) { worldsFolder_ = std::move(folder); }
    void start(ecs::World&) {}
    bool isActive() const { return false; }
    void update(float, const core::Vec3&) {}
    void stop() {}
    void shiftOrigin(const core::Vec3&) {}

private:
    std::filesystem::path saveFolder_;
    std::filesystem::path worldsFolder_;
};

} // namespace quorlan::voxel

namespace quorlan::worldpart {

class WorldPartitionSystem {
public:
    void setProjectRoot(const std::filesystem::path&, bool) {}
    void start(ecs::World&, const core::Vec3&) {}
    void update(ecs::World&, scene::Scene&) {}
    void reset(ecs::World&, bool) {}
    void shiftOrigin(const core::Vec3&) {}
};

// The process-wide world partition; null when none is set.
void setInstance(WorldPartitionSystem* system);
WorldPartitionSystem* instance();

} // namespace quorlan::worldpart

namespace quorlan::terrain {

class TerrainStore {
public:
    void setFolder(std::filesystem::path folder) { folder_ = std::move(folder); }
    // Every pending background save has finished (none are made yet).
    void waitSaves() {}
    void clearCache() {}

private:
    std::filesystem::path folder_;
};

class TerrainStreamer {
public:
    void start(ecs::World&, TerrainStore&, const core::Vec3&, float) {}
    void update(ecs::World&, TerrainStore&, scene::Scene&, bool, bool) {}
    void clear(ecs::World&, TerrainStore&, bool) {}
};

} // namespace quorlan::terrain

namespace quorlan::fluid {

class FluidSystem {
public:
    void clear() {}
    void shiftOrigin(const core::Vec3&) {}
};

// The process-wide fluid system; null when none is set.
void setInstance(FluidSystem* system);
FluidSystem* instance();

} // namespace quorlan::fluid
