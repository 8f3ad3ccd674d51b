#include "ecs/World.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace quorlan::ecs {
namespace {

using core::Quat;
using core::Vec3;

void expectNear(const Vec3& actual, const Vec3& expected, const std::string& what,
                float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

struct Chain {
    World world;
    Entity root = world.createEntity("root");
    Entity child = world.createEntity("child", root);
    Entity grandchild = world.createEntity("grandchild", child);

    void clean() { grandchild.worldMatrix(); }
    std::vector<std::uint64_t> versions() const {
        return {root.transform().version, child.transform().version,
                grandchild.transform().version};
    }
    std::vector<bool> dirty() const {
        return {root.transform().dirty, child.transform().dirty, grandchild.transform().dirty};
    }
};

TEST(Entity, NewEntityIsDirtyWithVersionOne) {
    World world;
    Entity e = world.createEntity("e");
    e.transform().position = {1, 2, 3};
    EXPECT_TRUE(e.transform().dirty);
    EXPECT_EQ(e.transform().version, 1u);
    EXPECT_EQ(e.worldMatrix(), e.transform().localMatrix);
    EXPECT_FALSE(e.transform().dirty);
    expectNear(e.worldPosition(), {1, 2, 3}, "position");
}

TEST(Entity, DirtyFlagsAndVersionsSpreadDownTheSubtree) {
    struct Case {
        const char* name;
        std::function<void(Chain&)> change;
        std::vector<std::uint64_t> bumps; // root, child, grandchild
        std::vector<bool> dirty;
    };
    const Case cases[] = {
        {"root change reaches every level",
         [](Chain& c) {
             c.root.setPosition({1, 0, 0});
         },
         {1, 1, 1},
         {true, true, true}},
        {"a second change does not descend into dirty children",
         [](Chain& c) {
             c.root.setPosition({1, 0, 0});
             c.root.setPosition({2, 0, 0});
         },
         {2, 2, 1},
         {true, true, true}},
        {"child first, then its parent",
         [](Chain& c) {
             c.world.markTransformDirty(c.child.id);
             c.world.markTransformDirty(c.root.id);
         },
         {1, 2, 1},
         {true, true, true}},
        {"a leaf change stays local",
         [](Chain& c) {
             c.grandchild.setScale({2, 2, 2});
         },
         {0, 0, 1},
         {false, false, true}},
        {"reading back cleans the chain",
         [](Chain& c) {
             c.root.setPosition({1, 0, 0});
             c.clean();
         },
         {1, 1, 1},
         {false, false, false}},
    };
    for (const Case& c : cases) {
        Chain chain;
        chain.clean();
        std::vector<std::uint64_t> before = chain.versions();
        c.change(chain);
        std::vector<std::uint64_t> after = chain.versions();
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(after[i] - before[i], c.bumps[i]) << c.name << " level " << i;
        }
        EXPECT_EQ(chain.dirty(), c.dirty) << c.name;
    }
}

TEST(Entity, WorldMatricesComposeDownTheHierarchy) {
    Chain c;
    c.root.setPosition({10, 0, 0});
    c.root.setEulerAngles({0, 90, 0});
    c.child.setPosition({0, 0, -2});
    c.child.setScale({2, 2, 2});
    c.grandchild.setPosition({1, 0, 0});
    // Yaw 90 turns -Z into -X; the child's scale doubles the grandchild's offset.
    expectNear(c.child.worldPosition(), {8, 0, 0}, "child");
    expectNear(c.grandchild.worldPosition(), {8, 0, -2}, "grandchild");
    expectNear(c.grandchild.forward(), {-1, 0, 0}, "forward");
    core::Mat4 local = c.grandchild.localMatrix();
    EXPECT_FLOAT_EQ(local[12], 1.0f);
}

TEST(Entity, RotationsAreNormalisedWithEulerAnglesFollowing) {
    struct Case {
        const char* name;
        Quat given;
        Quat stored;
    };
    const Case cases[] = {
        {"zero length becomes identity", {0, 0, 0, 0}, {0, 0, 0, 1}},
        {"scaled identity", {0, 0, 0, 2}, {0, 0, 0, 1}},
    };
    World world;
    for (const Case& c : cases) {
        Entity e = world.createEntity(c.name);
        e.setRotation(c.given);
        EXPECT_EQ(e.rotation(), c.stored) << c.name;
        expectNear(e.eulerAngles(), {0, 0, 0}, c.name);
    }
    Entity e = world.createEntity("set together");
    e.setLocalTransform({1, 2, 3}, {0, 0, 0, 0}, {2, 2, 2});
    EXPECT_EQ(e.rotation(), (Quat{0, 0, 0, 1}));
    EXPECT_EQ(e.scale(), (Vec3{2, 2, 2}));
}

TEST(Entity, EulerAnglesKeepTheirTurnsThroughWorldSpace) {
    struct Case {
        const char* name;
        float parentYaw;
        float turnYaw; // applied in world space
        Vec3 expected;
    };
    const Case cases[] = {
        {"same matrix keeps the typed angles", 0, 0, {0, 370, 0}},
        {"a 20 degree turn lands near 390, not 30", 0, 20, {0, 390, 0}},
        {"a turn back lands near 350", 0, -20, {0, 350, 0}},
        {"under a turned parent", 45, 20, {0, 390, 0}},
    };
    for (const Case& c : cases) {
        World world;
        Entity parent = world.createEntity("parent");
        parent.setEulerAngles({0, c.parentYaw, 0});
        Entity e = world.createEntity("e", parent);
        e.setEulerAngles({0, 370, 0});
        EXPECT_EQ(e.eulerAngles(), (Vec3{0, 370, 0})) << c.name;
        core::Mat4 turn =
            core::composeTrs({}, core::quatFromEulerDegrees({0, c.turnYaw, 0}), {1, 1, 1});
        e.setWorldMatrix(turn * e.worldMatrix());
        expectNear(e.eulerAngles(), c.expected, c.name, 1e-2f);
    }
}

TEST(Entity, SetParentRefusesCyclesAndOtherWorlds) {
    Chain c;
    World other;
    Entity stranger = other.createEntity("stranger");
    std::uint64_t before = c.world.changeCounter();
    EXPECT_FALSE(c.root.setParent(c.root, true));
    EXPECT_FALSE(c.root.setParent(c.grandchild, true));
    EXPECT_FALSE(c.child.setParent(stranger, true));
    EXPECT_FALSE(Entity{}.setParent(c.root, true));
    EXPECT_EQ(c.world.changeCounter(), before);
    EXPECT_EQ(c.child.parent(), c.root);
    EXPECT_TRUE(stranger.children().empty());
}

TEST(Entity, SetParentKeepsWorldOrLocalPlacement) {
    struct Case {
        const char* name;
        bool keepWorld;
    };
    for (const Case& c : {Case{"keep world", true}, Case{"keep local", false}}) {
        World world;
        Entity a = world.createEntity("a");
        a.setLocalTransform({5, 0, 0}, core::quatFromEulerDegrees({0, 90, 0}), {2, 2, 2});
        Entity b = world.createEntity("b");
        b.setLocalTransform({1, 2, 3}, core::quatFromEulerDegrees({10, 20, 30}), {1, 1, 1});
        core::Mat4 worldBefore = b.worldMatrix();
        Vec3 localBefore = b.position();

        ASSERT_TRUE(b.setParent(a, c.keepWorld)) << c.name;
        EXPECT_EQ(b.parent(), a) << c.name;
        EXPECT_EQ(world.roots(), std::vector<EntityId>{a.id}) << c.name;
        if (c.keepWorld) {
            core::Mat4 worldAfter = b.worldMatrix();
            for (int i = 0; i < 16; ++i) {
                EXPECT_NEAR(worldAfter[i], worldBefore[i], 1e-4f) << c.name << " element " << i;
            }
        } else {
            EXPECT_EQ(b.position(), localBefore) << c.name;
        }
        ASSERT_TRUE(b.setParent(Entity{}, false)) << c.name;
        EXPECT_FALSE(b.parent().valid()) << c.name;
        EXPECT_EQ(world.roots().back(), b.id) << c.name;
    }
}

TEST(Entity, SiblingIndexClampsToTheList) {
    World world;
    Entity a = world.createEntity("a");
    Entity b = world.createEntity("b");
    Entity c = world.createEntity("c");
    EXPECT_EQ(b.siblingIndex(), 1);
    struct Case {
        const char* name;
        std::int32_t index;
        std::vector<EntityId> order;
    };
    const Case cases[] = {
        {"negative moves to the front", -5, {c.id, a.id, b.id}},
        {"past the end moves to the back", 1000, {a.id, b.id, c.id}},
        {"inside the list", 1, {a.id, c.id, b.id}},
    };
    for (const Case& k : cases) {
        std::uint64_t before = world.changeCounter();
        c.setSiblingIndex(k.index);
        EXPECT_EQ(world.roots(), k.order) << k.name;
        EXPECT_EQ(world.changeCounter(), before + 1) << k.name;
        c.setSiblingIndex(1000);
    }
    EXPECT_EQ(a.child(0), Entity{});
    Entity a1 = world.createEntity("a1", a);
    EXPECT_EQ(a.child(0), a1);
    EXPECT_EQ(a.child(1), Entity{});
}

TEST(Entity, TagsCompareByteForByte) {
    World world;
    Entity e = world.createEntity("e");
    EXPECT_EQ(e.tag(), "Untagged");
    EXPECT_TRUE(e.compareTag("Untagged"));
    EXPECT_FALSE(e.compareTag(""));
    e.setTag("Untagged");
    EXPECT_TRUE(world.registry().get<EntityInfo>(e.id).tag.empty());
    std::uint64_t before = world.changeCounter();
    e.setTag("Player");
    EXPECT_EQ(world.changeCounter(), before);
    struct Case {
        const char* text;
        bool matches;
    };
    for (const Case& c :
         {Case{"Player", true}, Case{"player", false}, Case{"Untagged", false}, Case{"", false}}) {
        EXPECT_EQ(e.compareTag(c.text), c.matches) << c.text;
    }
}

TEST(Entity, ActiveInHierarchyLooksAtAncestors) {
    Chain c;
    c.child.setActive(false);
    EXPECT_TRUE(c.root.activeInHierarchy());
    EXPECT_FALSE(c.child.activeInHierarchy());
    EXPECT_FALSE(c.grandchild.activeInHierarchy());
    EXPECT_TRUE(c.grandchild.activeSelf());
}

TEST(Entity, AxesAreWorldDirections) {
    World world;
    Entity e = world.createEntity("e");
    expectNear(e.forward(), {0, 0, -1}, "forward");
    expectNear(e.right(), {1, 0, 0}, "right");
    expectNear(e.up(), {0, 1, 0}, "up");
    e.setScale({0, 0, 0});
    EXPECT_EQ(e.forward(), (Vec3{0, 0, 0}));
}

TEST(Entity, WorldPositionMovesWithoutTurning) {
    World world;
    Entity parent = world.createEntity("parent");
    parent.setLocalTransform({3, 0, 0}, core::quatFromEulerDegrees({0, 90, 0}), {2, 2, 2});
    Entity e = world.createEntity("e", parent);
    e.setEulerAngles({0, 30, 0});
    e.setWorldPosition({0, 5, 0});
    expectNear(e.worldPosition(), {0, 5, 0}, "position");
    expectNear(e.eulerAngles(), {0, 30, 0}, "angles", 1e-3f);
    expectNear(e.scale(), {1, 1, 1}, "scale");
}

TEST(Entity, DeadHandlesAnswerAbsentValues) {
    World world;
    Entity e = world.createEntity("e");
    world.destroyEntity(e);
    for (Entity h : {e, Entity{}}) {
        EXPECT_FALSE(h.valid());
        EXPECT_TRUE(h.uuid().isNull());
        EXPECT_EQ(h.name(), "");
        EXPECT_EQ(h.tag(), "Untagged");
        EXPECT_TRUE(h.activeSelf());
        EXPECT_TRUE(h.activeInHierarchy());
        EXPECT_EQ(h.parent(), Entity{});
        EXPECT_TRUE(h.children().empty());
        EXPECT_EQ(h.siblingIndex(), -1);
        EXPECT_FALSE(h.has<Transform>());
        h.setName("x");
        h.setPosition({1, 1, 1});
        h.setActive(false);
        EXPECT_EQ(h.position(), (Vec3{}));
    }
}

TEST(Entity, MarkingDirtyAllocatesNothingOnceWarm) {
    World world;
    Entity root = world.createEntity("root");
    for (int i = 0; i < 50; ++i) {
        Entity child = world.createEntity("child", root);
        for (int j = 0; j < 4; ++j) {
            world.createEntity("leaf", child);
        }
    }
    auto round = [&](float x) {
        root.setPosition({x, 0, 0});
        for (EntityId child : root.children()) {
            world.worldMatrix(Entity{child, &world}.children().front());
        }
    };
    // Two rounds grow this thread's walk stacks to the largest walk (the first finds the new
    // entities dirty and does not descend).
    round(0);
    round(0);
    test::AllocationCounter allocations;
    for (int i = 1; i <= 3; ++i) {
        round(static_cast<float>(i));
    }
    EXPECT_EQ(allocations.count(), 0u);
}

} // namespace
} // namespace quorlan::ecs
