#include "audio/OcclusionQuery.h"

#include "ecs/World.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorlan::audio {
namespace {

// Hits along +X at the listed distances; remembers what the query asked.
struct FakeRay {
    std::vector<OcclusionRayHit> hits;
    int calls = 0;
    float maxDistance = 0;
    OcclusionRayOptions options;

    RaycastAll function() {
        return
            [this](const core::Vec3&, const core::Vec3&, float max, const OcclusionRayOptions& o) {
                ++calls;
                maxDistance = max;
                options = o;
                return hits;
            };
    }
};

TEST(OcclusionQuery, CountsSeparateObjectsBetweenListenerAndSound) {
    ecs::World world;
    ecs::Entity listener = world.createEntity("listener");
    ecs::Entity listenerChild = world.createEntity("listener child", listener);
    ecs::Entity source = world.createEntity("source");
    ecs::Entity sourceParent = world.createEntity("source parent");
    source.setParent(sourceParent, true);
    ecs::Entity wallA = world.createEntity("wall A");
    ecs::Entity wallB = world.createEntity("wall B");
    ecs::Entity dead = world.createEntity("dead");
    world.destroyEntity(dead);

    struct Case {
        const char* name;
        std::vector<OcclusionRayHit> hits;
        ecs::Entity a;
        float expected;
    };
    const Case cases[] = {
        {"two walls", {{wallA, 3, false}, {wallB, 6, false}}, source, 2},
        {"one wall of two bodies", {{wallA, 3, false}, {wallA, 3.5f, false}}, source, 1},
        {"a trigger volume", {{wallA, 3, true}}, source, 0},
        {"a body of no entity, a dead one",
         {{ecs::Entity{}, 3, false}, {dead, 4, false}},
         source,
         0},
        {"the source's own parent box", {{sourceParent, 9.98f, false}}, source, 0},
        {"the listener's child", {{listenerChild, 0.5f, false}}, source, 0},
        {"a one-shot still skips the listener",
         {{listenerChild, 0.5f, false}, {wallB, 5, false}},
         ecs::Entity{},
         1},
        {"a wall 3 cm in front of the sound", {{wallA, 9.97f, false}}, source, 0},
        {"a wall 6 cm in front of the sound", {{wallA, 9.94f, false}}, source, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRay ray;
        ray.hits = c.hits;
        OcclusionQuery query = occlusionQueryOver(ray.function());
        EXPECT_EQ(query({0, 0, 0}, {10, 0, 0}, c.a, listener), c.expected);
        EXPECT_EQ(ray.calls, 1);
        EXPECT_FLOAT_EQ(ray.maxDistance, 10);
        // Layer 2 is never cast against and triggers are skipped by the ray itself.
        EXPECT_EQ(ray.options.layerMask, 0xFFFFFFFBu);
        EXPECT_EQ(ray.options.triggerMode, 2);
        EXPECT_FALSE(ray.options.record);
    }
}

TEST(OcclusionQuery, ListenerAtTheSoundAsksNothing) {
    ecs::World world;
    ecs::Entity wall = world.createEntity("wall");
    FakeRay ray;
    ray.hits = {{wall, 0.01f, false}};
    OcclusionQuery query = occlusionQueryOver(ray.function());
    EXPECT_EQ(query({0, 0, 0}, {0.04f, 0, 0}, {}, {}), 0);
    EXPECT_EQ(ray.calls, 0);
}

} // namespace
} // namespace quorlan::audio
