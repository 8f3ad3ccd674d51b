#include "player/WorldReset.h"

#include "ecs/World.h"

#include <gtest/gtest.h>

namespace quorlan::ecs {
namespace {

TEST(WorldReset, EachResetRaisesTheGenerationByOne) {
    World world;
    world.createEntity("Roca");
    std::uint64_t before = world.generation();
    std::uint64_t first = resetWorldSystems(world, {}, {false, true, false});
    EXPECT_EQ(first, before + 1);
    // Clear world off: the entities stay.
    EXPECT_TRUE(world.findByName("Roca").valid());
    std::uint64_t second = resetWorldSystems(world, {}, {false, true, true});
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(world.generation(), second);
    EXPECT_TRUE(world.roots().empty());
}

TEST(WorldReset, ClearingTheWorldBringsTheOriginBack) {
    World world;
    world.setOrigin({1024, 0, -2048});
    world.createEntity("Roca");
    resetWorldSystems(world, {}, {});
    EXPECT_EQ(world.origin(), WorldOrigin{});
    EXPECT_FALSE(world.findByName("Roca").valid());
}

} // namespace
} // namespace quorlan::ecs
