// A steady frame of the keyframe system allocates nothing: bindings are kept, and the lists of
// direct writes, marks and writes by path keep their capacity.
#include "anim/KeyframeAnimationSystem.h"

#include "Gadget.h"
#include "ecs/World.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace quorlan::anim {
namespace {

KeyframeCurve curveOn(const char* component, const char* property, std::int32_t channel) {
    KeyframeCurve c;
    c.component = component;
    c.property = property;
    c.channel = channel;
    c.setKey(0, 0, KeyInterpolation::Bezier);
    c.setKey(1, 5, KeyInterpolation::Bezier);
    c.setKey(2, -1, KeyInterpolation::Bezier);
    return c;
}

TEST(KeyframeSteadyFrame, AllocatesNothing) {
    test::registerGadget();
    ecs::World world;
    for (int i = 0; i < 50; ++i) {
        ecs::Entity e = world.createEntity("animado");
        world.registry().emplace<test::Gadget>(e.id).points.resize(2);
        KeyframeAnimation& a = world.registry().emplace<KeyframeAnimation>(e.id);
        a.curves = {curveOn("Transform", "position", 0), curveOn("Transform", "rotation", 1),
                    curveOn("Gadget", "speed", 0),       curveOn("Gadget", "gain", 0),
                    curveOn("Gadget", "points/1/at", 2), curveOn("KeyframeAnimation", "fps", 0)};
        a.bumpRevision();
    }
    KeyframeAnimationSystem system;
    {
        // The first frame binds, and the counter sees it.
        quorlan::test::AllocationCounter allocations;
        system.update(world, 1.0f / 60);
        EXPECT_GT(allocations.count(), 0u);
    }
    for (int frame = 0; frame < 2; ++frame) {
        system.update(world, 1.0f / 60);
    }
    quorlan::test::AllocationCounter allocations;
    for (int frame = 0; frame < 30; ++frame) {
        system.update(world, 1.0f / 60);
    }
    EXPECT_EQ(allocations.count(), 0u);
    // The frames did write: the values moved.
    EXPECT_NE(world.registry().get<ecs::Transform>(ecs::EntityId{0}).position.x, 0);
}

} // namespace
} // namespace quorlan::anim
