#include "ecs/World.h"

#include "ecs/ComponentRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlan::ecs {

// A component holding entity references, for the duplication and remapping tests.
struct TestLinks {
    Uuid first;
    Uuid second;
    Uuid third;
};

void describeComponent(TestLinks& c, PropertyVisitor& v) {
    v.visitEntity({"first", "Primero", nullptr}, c.first);
    v.visitEntity({"second", "Segundo", nullptr}, c.second);
    v.visitEntity({"third", "Tercero", nullptr}, c.third);
}

namespace {
// Equally named as a type of RegistryTest.cpp's anonymous namespace, yet another type.
struct Twin {
    int value = 0;
};
} // namespace

void emplaceOtherTwin(Registry& registry, EntityId entity) {
    registry.emplace<Twin>(entity);
}

namespace {

std::vector<std::string> names(World& world, const std::vector<EntityId>& ids) {
    std::vector<std::string> out;
    for (EntityId id : ids) {
        out.push_back(Entity{id, &world}.name());
    }
    return out;
}

TEST(World, StartsEmptyWithItsOwnIdentity) {
    World a;
    World b;
    EXPECT_EQ(a.sceneName(), "Escena");
    EXPECT_FALSE(a.sceneUuid().isNull());
    EXPECT_NE(a.sceneUuid(), b.sceneUuid());
    EXPECT_EQ(a.changeCounter(), 0u);
    EXPECT_EQ(a.generation(), 1u);
    EXPECT_EQ(a.origin(), WorldOrigin{});
    EXPECT_TRUE(a.roots().empty());
}

TEST(World, CreatedEntitiesCarryTheBuiltInComponents) {
    World world;
    Entity e = world.createEntity("Caja");
    ASSERT_TRUE(e.valid());
    EXPECT_TRUE(e.has<IdComponent>());
    EXPECT_TRUE(e.has<NameComponent>());
    EXPECT_TRUE(e.has<EntityInfo>());
    EXPECT_TRUE(e.has<Hierarchy>());
    EXPECT_TRUE(e.has<Transform>());
    EXPECT_EQ(e.name(), "Caja");
    EXPECT_EQ(world.findByUuid(e.uuid()), e);
    EXPECT_EQ(world.roots(), std::vector<EntityId>{e.id});
    EXPECT_EQ(world.changeCounter(), 1u);
}

TEST(World, AUuidInUseIsReplacedByAFreshOne) {
    World world;
    Uuid wanted{0x1111, 0x2222};
    Entity first = world.createEntity("a", {}, wanted);
    Entity second = world.createEntity("b", {}, wanted);
    EXPECT_EQ(first.uuid(), wanted);
    EXPECT_NE(second.uuid(), wanted);
    EXPECT_FALSE(second.uuid().isNull());
    EXPECT_EQ(world.findByUuid(wanted), first);
    EXPECT_EQ(world.findByUuid(second.uuid()), second);
    EXPECT_EQ(world.findByUuid(Uuid{}), Entity{});
}

TEST(World, AParentThatIsNotAliveHereMakesARoot) {
    World world;
    World other;
    Entity a = world.createEntity("a");
    Entity dead = world.createEntity("dead");
    world.destroyEntity(dead);
    Entity foreign = other.createEntity("foreign");
    struct Case {
        const char* name;
        Entity parent;
    };
    const Case cases[] = {
        {"destroyed parent", dead},
        {"null parent", Entity{}},
        {"parent of another world", foreign},
    };
    for (const Case& c : cases) {
        Entity e = world.createEntity(c.name, c.parent);
        EXPECT_FALSE(e.parent().valid()) << c.name;
        EXPECT_EQ(world.roots().back(), e.id) << c.name;
    }
    EXPECT_EQ(world.roots().front(), a.id);
    EXPECT_TRUE(foreign.children().empty());
}

TEST(World, DestroyingASubtreeTakesDescendantsFirst) {
    World world;
    Entity root = world.createEntity("root");
    Entity a = world.createEntity("a", root);
    Entity a1 = world.createEntity("a1", a);
    Entity a11 = world.createEntity("a11", a1);
    Entity b = world.createEntity("b", root);
    Entity keep = world.createEntity("keep");
    std::vector<std::string> order;
    world.registry().storage<NameComponent>().onDestroy().connect(
        [&](Registry& r, EntityId e) { order.push_back(r.get<NameComponent>(e).name); });
    std::vector<Entity> doomed{root, a, a1, a11, b};
    std::uint64_t before = world.changeCounter();
    world.destroyEntity(root);
    EXPECT_EQ(order, (std::vector<std::string>{"a11", "a1", "a", "b", "root"}));
    for (Entity e : doomed) {
        EXPECT_FALSE(e.valid()) << e.name();
    }
    EXPECT_GT(world.changeCounter(), before);
    EXPECT_EQ(world.roots(), std::vector<EntityId>{keep.id});
    EXPECT_EQ(world.findByUuid(keep.uuid()), keep);
    EXPECT_EQ(world.registry().alive(), 1u);
}

TEST(World, DestroyIgnoresDeadAndForeignHandles) {
    World world;
    World other;
    Entity e = world.createEntity("e");
    Entity foreign{e.id, &other};
    other.createEntity("x");
    std::uint64_t before = world.changeCounter();
    world.destroyEntity(foreign);
    world.destroyEntity(Entity{});
    EXPECT_TRUE(e.valid());
    EXPECT_EQ(world.changeCounter(), before);
}

TEST(World, DuplicateCopiesASubtreeRightAfterItsSource) {
    ComponentRegistry::instance().registerComponent<TestLinks>("TestLinks", "Test", "Test", true,
                                                               true);
    World world;
    Entity first = world.createEntity("first");
    Entity second = world.createEntity("second");
    Entity child = world.createEntity("child", second);
    Entity grandchild = world.createEntity("grandchild", child);
    Entity third = world.createEntity("third");
    world.registry().get<EntityInfo>(child.id).persistent = true;
    world.registry().get<EntityInfo>(child.id).tag = "Enemy";
    // References into the copied subtree, to its top, and to the outside.
    world.registry().emplace<TestLinks>(grandchild.id,
                                        TestLinks{child.uuid(), second.uuid(), third.uuid()});
    child.setPosition({1, 2, 3});

    Entity copy = world.duplicate(second);
    ASSERT_TRUE(copy.valid());
    EXPECT_EQ(names(world, world.roots()),
              (std::vector<std::string>{"first", "second", "second", "third"}));
    EXPECT_EQ(world.roots()[0], first.id);
    EXPECT_EQ(world.roots()[2], copy.id);
    Entity copyChild = copy.child(0);
    Entity copyGrandchild = copyChild.child(0);
    ASSERT_TRUE(copyGrandchild.valid());
    EXPECT_EQ(copyGrandchild.name(), "grandchild");
    EXPECT_NE(copy.uuid(), second.uuid());
    EXPECT_NE(copyChild.uuid(), child.uuid());
    EXPECT_NE(copyGrandchild.uuid(), grandchild.uuid());
    EXPECT_EQ(world.findByUuid(copyChild.uuid()), copyChild);

    const EntityInfo& info = world.registry().get<EntityInfo>(copyChild.id);
    EXPECT_FALSE(info.persistent);
    EXPECT_EQ(info.tag, "Enemy");
    EXPECT_EQ(copyChild.position(), (core::Vec3{1, 2, 3}));
    EXPECT_TRUE(copyChild.transform().dirty);

    struct Case {
        const char* name;
        Uuid copied;
        Uuid expected;
    };
    const TestLinks& links = world.registry().get<TestLinks>(copyGrandchild.id);
    const Case cases[] = {
        {"inside the subtree", links.first, copyChild.uuid()},
        {"the subtree's top", links.second, copy.uuid()},
        {"outside the subtree", links.third, third.uuid()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.copied, c.expected) << c.name;
    }
    // The source keeps its own references.
    EXPECT_EQ(world.registry().get<TestLinks>(grandchild.id).first, child.uuid());
    EXPECT_EQ(world.duplicate(Entity{}), Entity{});
}

TEST(World, RemappingSkipsOtherWorldsAndEmptyMaps) {
    ComponentRegistry::instance().registerComponent<TestLinks>("TestLinks", "Test", "Test", true,
                                                               true);
    World world;
    World other;
    Entity e = world.createEntity("e");
    Uuid old{1, 1};
    Uuid fresh{2, 2};
    world.registry().emplace<TestLinks>(e.id, TestLinks{old, Uuid{}, fresh});
    UuidMap map{{old, fresh}, {fresh, fresh}};
    remapEntityReferences(other, e, map);
    remapEntityReferences(world, e, UuidMap{});
    EXPECT_EQ(world.registry().get<TestLinks>(e.id).first, old);
    remapEntityReferences(world, e, map);
    const TestLinks& links = world.registry().get<TestLinks>(e.id);
    EXPECT_EQ(links.first, fresh);
    EXPECT_TRUE(links.second.isNull());
    EXPECT_EQ(links.third, fresh);
}

TEST(World, ClearSceneKeepsPersistentRoots) {
    struct Case {
        const char* name;
        bool persistent;
        std::vector<std::string> rootsAfter;
        core::Vec3 keptPosition;
    };
    const Case cases[] = {
        {"no persistent root", false, {}, {}},
        // Moved by old origin minus new origin.
        {"one persistent root", true, {"cell"}, {1 + 100 - 40, 2 + 0 - 10, 3 + 0 - 0}},
    };
    for (const Case& c : cases) {
        World world;
        world.setOrigin({100, 0, 0});
        Entity scene = world.createEntity("scene");
        world.createEntity("child", scene);
        Entity cell = world.createEntity("cell");
        Entity cellChild = world.createEntity("cellChild", cell);
        cell.setPosition({1, 2, 3});
        world.registry().get<EntityInfo>(cell.id).persistent = c.persistent;
        std::uint64_t before = world.changeCounter();

        world.clearScene({40, 10, 0});
        EXPECT_EQ(names(world, world.roots()), c.rootsAfter) << c.name;
        EXPECT_EQ(world.origin(), (WorldOrigin{40, 10, 0})) << c.name;
        EXPECT_GT(world.changeCounter(), before) << c.name;
        EXPECT_FALSE(scene.valid()) << c.name;
        EXPECT_EQ(cell.valid(), c.persistent) << c.name;
        EXPECT_EQ(cellChild.valid(), c.persistent) << c.name;
        if (c.persistent) {
            EXPECT_EQ(cell.position(), c.keptPosition) << c.name;
            EXPECT_EQ(world.findByUuid(cellChild.uuid()), cellChild) << c.name;
        }
    }
}

TEST(World, OriginMovesOnlyWhenItChanges) {
    World world;
    Entity root = world.createEntity("root");
    root.setPosition({5, 5, 5});
    world.worldMatrix(root.id);
    std::uint64_t version = root.transform().version;

    world.setOrigin({0, 0, 0});
    world.shiftOrigin({0, 0, 0});
    EXPECT_EQ(root.position(), (core::Vec3{5, 5, 5}));
    EXPECT_EQ(root.transform().version, version);
    EXPECT_FALSE(root.transform().dirty);
    EXPECT_EQ(world.origin(), WorldOrigin{});

    world.shiftOrigin({1, 2, 4});
    EXPECT_EQ(root.position(), (core::Vec3{4, 3, 1}));
    EXPECT_EQ(world.origin(), (WorldOrigin{1, 2, 4}));
    EXPECT_TRUE(root.transform().dirty);
    world.setOrigin({0, 0, 0});
    EXPECT_EQ(root.position(), (core::Vec3{5, 5, 5}));
}

TEST(World, ClearEmptiesEverythingButTheSceneIdentity) {
    World world;
    world.setSceneName("Nivel");
    Uuid scene = world.sceneUuid();
    world.bumpGeneration();
    Entity e = world.createEntity("e");
    world.setOrigin({3, 3, 3});
    std::uint64_t before = world.changeCounter();
    world.clear();
    EXPECT_FALSE(e.valid());
    EXPECT_TRUE(world.roots().empty());
    EXPECT_EQ(world.findByUuid(e.uuid()), Entity{});
    EXPECT_EQ(world.origin(), WorldOrigin{});
    EXPECT_EQ(world.changeCounter(), before + 1);
    EXPECT_EQ(world.sceneName(), "Nivel");
    EXPECT_EQ(world.sceneUuid(), scene);
    EXPECT_EQ(world.generation(), 2u);
}

TEST(World, ForgetUuidsLeavesTheEntitiesAlive) {
    World world;
    Entity cell = world.createEntity("cell");
    Entity inside = world.createEntity("inside", cell);
    Uuid cellId = cell.uuid();
    Uuid insideId = inside.uuid();
    world.forgetUuids(cell);
    EXPECT_TRUE(inside.valid());
    EXPECT_EQ(world.findByUuid(cellId), Entity{});
    EXPECT_EQ(world.findByUuid(insideId), Entity{});
    // A new entity may now take the forgotten identity; destroying the old one leaves it alone.
    Entity reuse = world.createEntity("reuse", {}, insideId);
    EXPECT_EQ(reuse.uuid(), insideId);
    world.destroyEntity(cell);
    EXPECT_EQ(world.findByUuid(insideId), reuse);
}

TEST(World, SearchesFollowHierarchyOrder) {
    World world;
    Entity a = world.createEntity("a");
    Entity hidden = world.createEntity("hidden", a);
    Entity hiddenChild = world.createEntity("target", hidden);
    Entity b = world.createEntity("b");
    Entity b1 = world.createEntity("target", b);
    Entity untagged = world.createEntity("untagged");
    a.setTag("Player");
    hidden.setActive(false);
    hiddenChild.setTag("Enemy");
    b.setTag("Enemy");
    b1.setTag("Enemy");

    struct Case {
        const char* name;
        std::string_view tag;
        Entity first;
        std::size_t count;
    };
    const Case cases[] = {
        {"inactive parent hides its subtree", "Enemy", b, 2},
        {"tag on a root with inactive descendants", "Player", a, 1},
        {"Untagged finds entities without a tag", "Untagged", untagged, 1},
        {"empty text finds nothing", "", Entity{}, 0},
        {"case matters", "player", Entity{}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(world.findWithTag(c.tag), c.first) << c.name;
        EXPECT_EQ(world.findAllWithTag(c.tag).size(), c.count) << c.name;
    }
    // Inactive entities are still found by name, in pre-order.
    EXPECT_EQ(world.findByName("target"), hiddenChild);
    EXPECT_EQ(world.findByName("nobody"), Entity{});
}

TEST(World, DeepHierarchiesNeedNoStack) {
    constexpr int kDepth = 200000;
    World world;
    Entity top = world.createEntity("top");
    Entity leaf = top;
    for (int i = 0; i < kDepth; ++i) {
        leaf = world.createEntity("n", leaf);
        leaf.setPosition({0, 1, 0});
    }
    EXPECT_FLOAT_EQ(leaf.worldPosition().y, static_cast<float>(kDepth));
    top.setPosition({1, 0, 0});
    EXPECT_FLOAT_EQ(leaf.worldPosition().x, 1.0f);
    Entity copy = world.duplicate(top);
    ASSERT_TRUE(copy.valid());
    EXPECT_EQ(world.registry().alive(), 2u * (kDepth + 1));
    world.destroyEntity(top);
    world.destroyEntity(copy);
    EXPECT_EQ(world.registry().alive(), 0u);
}

} // namespace
} // namespace quorlan::ecs
