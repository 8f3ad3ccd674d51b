// A steady frame of the keyframe system allocates nothing: bindings are kept, and the lists of
// direct writes, marks and writes by path keep their capacity.
#include "anim/KeyframeAnimationSystem.h"

#include "Gadget.h"
#include "ecs/World.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
thread_local bool gCounting = false;
thread_local std::size_t gAllocations = 0;
} // namespace

// g++ cannot see that this new and delete are a pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (gCounting) {
        ++gAllocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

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
    // The first frame binds, and the counter sees it.
    gCounting = true;
    system.update(world, 1.0f / 60);
    gCounting = false;
    EXPECT_GT(gAllocations, 0u);
    for (int frame = 0; frame < 2; ++frame) {
        system.update(world, 1.0f / 60);
    }
    gCounting = true;
    gAllocations = 0;
    for (int frame = 0; frame < 30; ++frame) {
        system.update(world, 1.0f / 60);
    }
    gCounting = false;
    EXPECT_EQ(gAllocations, 0u);
    // The frames did write: the values moved.
    EXPECT_NE(world.registry().get<ecs::Transform>(ecs::EntityId{0}).position.x, 0);
}

} // namespace
} // namespace quorlan::anim
