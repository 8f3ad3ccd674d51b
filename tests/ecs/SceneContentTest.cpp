#include "ecs/SceneContent.h"

#include "ecs/AnimationComponents.h"
#include "ecs/ComponentRegistry.h"
#include "ecs/PostProcessing.h"
#include "ecs/SceneComponents.h"
#include "ecs/SkyComponents.h"
#include "ecs/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlan::ecs {
namespace {

// Names of the registered (non built-in entity) components the entity carries.
std::vector<std::string> componentsOf(World& world, Entity e) {
    std::vector<std::string> names;
    for (const ComponentInfo& info : ComponentRegistry::instance().components()) {
        if (info.name != "Transform" && info.has(world, e.id)) {
            names.push_back(info.name);
        }
    }
    return names;
}

std::vector<std::string> rootNames(World& world) {
    std::vector<std::string> names;
    for (EntityId id : world.roots()) {
        names.push_back(Entity{id, &world}.name());
    }
    return names;
}

bool near(const core::Vec3& a, const core::Vec3& b) {
    return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f &&
           std::abs(a.z - b.z) < 1e-4f;
}

TEST(SceneContent, DefaultContentIsThreeRootsInOrder) {
    World world;
    std::uint64_t before = world.changeCounter();
    createDefaultSceneContent(world);
    ASSERT_EQ(rootNames(world),
              (std::vector<std::string>{"Main Camera", "Luz direccional", "Entorno"}));
    Entity camera{world.roots()[0], &world};
    Entity light{world.roots()[1], &world};
    Entity environment{world.roots()[2], &world};

    EXPECT_EQ(componentsOf(world, camera), std::vector<std::string>{"Camera"});
    EXPECT_EQ(camera.position(), (core::Vec3{0, 1.7f, 6}));
    EXPECT_EQ(camera.rotation(), core::kIdentityQuat);
    EXPECT_TRUE(world.registry().get<Camera>(camera.id).is_main);

    const Light& sun = world.registry().get<Light>(light.id);
    EXPECT_EQ(sun.type, kLightDirectional);
    EXPECT_EQ(sun.intensity, 1.0f);
    EXPECT_EQ(light.eulerAngles(), (core::Vec3{-50, -30, 0}));

    EXPECT_EQ(componentsOf(world, environment),
              (std::vector<std::string>{"Sky", "PostProcessing"}));
    EXPECT_EQ(world.registry().get<PostProcessing>(environment.id).overrides, 0u);
    EXPECT_EQ(world.registry().get<PostProcessing>(environment.id).shape, 0);

    // Four components given, besides what creating the three entities counts.
    World counting;
    std::uint64_t start = counting.changeCounter();
    for (int i = 0; i < 3; ++i) {
        counting.createEntity("x");
    }
    EXPECT_EQ(world.changeCounter() - before, counting.changeCounter() - start + 4);
}

TEST(SceneContent, LightKinds) {
    struct Case {
        std::int32_t kind;
        const char* name;
        core::Vec3 color;
        float intensity;
        float range;
        core::Vec3 euler;
    };
    const Case cases[] = {
        {kLightDirectional, "Luz direccional", {1, 1, 1}, 1, 18, {-50, -30, 0}},
        {kLightPoint, "Luz puntual", {1, 0.85f, 0.6f}, 12, 18, {0, 0, 0}},
        {kLightSpot, "Foco", {1, 1, 0.95f}, 25, 40, {-90, 0, 0}},
    };
    for (const Case& c : cases) {
        World world;
        Entity parent = world.createEntity("parent");
        Entity e = createLightEntity(world, c.kind, parent);
        ASSERT_TRUE(e.valid()) << c.name;
        EXPECT_EQ(e.name(), c.name);
        EXPECT_EQ(e.parent(), parent) << c.name;
        const Light& light = world.registry().get<Light>(e.id);
        EXPECT_EQ(light.type, c.kind) << c.name;
        EXPECT_EQ(light.color, c.color) << c.name;
        EXPECT_EQ(light.intensity, c.intensity) << c.name;
        EXPECT_EQ(light.range, c.range) << c.name;
        EXPECT_EQ(light.inner_angle, 14.0f) << c.name; // the rest keeps the defaults
        EXPECT_EQ(e.eulerAngles(), c.euler) << c.name;
        EXPECT_EQ(e.rotation(), core::quatFromEulerDegrees(c.euler)) << c.name;
    }
}

// A kind outside the table is refused rather than read past it.
TEST(SceneContent, UnknownLightKindsCreateNothing) {
    for (std::int32_t kind : {-1, 3, 1000, INT32_MIN}) {
        World world;
        std::uint64_t before = world.changeCounter();
        Entity e = createLightEntity(world, kind, Entity{});
        EXPECT_FALSE(e.valid()) << kind;
        EXPECT_EQ(e, Entity{}) << kind;
        EXPECT_TRUE(world.roots().empty()) << kind;
        EXPECT_EQ(world.changeCounter(), before) << kind;
    }
}

TEST(SceneContent, SingleEntities) {
    World world;
    Entity empty = createEmptyEntity(world, Entity{});
    EXPECT_EQ(empty.name(), "GameObject");
    EXPECT_TRUE(componentsOf(world, empty).empty());

    Entity camera = createCameraEntity(world, empty);
    EXPECT_EQ(camera.name(), "Main Camera");
    EXPECT_EQ(camera.parent(), empty);
    EXPECT_EQ(camera.position(), (core::Vec3{0, 1.7f, 6}));

    const Uuid model{7, 7};
    Entity ray = createNamedEntity(world, model, "Rayo XR (mano izquierda)", Entity{});
    EXPECT_EQ(ray.name(), "Rayo XR (mano izquierda)");
    const MeshRenderer& mesh = world.registry().get<MeshRenderer>(ray.id);
    EXPECT_EQ(mesh.model, (AssetRef{model, kAssetModel}));
    EXPECT_EQ(mesh.part, 0);
    EXPECT_FALSE(world.registry().has<Animator>(ray.id));
}

TEST(SceneContent, ModelWithoutNodesHasOneEntityPerPart) {
    struct Case {
        const char* name;
        std::size_t parts;
        std::uint8_t animated;
        std::size_t children;
        bool rootShows;
    };
    const Case cases[] = {
        {"no parts: a lone root", 0, 0, 0, false},
        {"one part: the root shows it", 1, 1, 0, true},
        {"three parts: three children", 3, 0, 3, false},
        {"animated parts", 2, 1, 2, false},
    };
    for (const Case& c : cases) {
        World world;
        ModelInstanceDesc desc;
        desc.model = Uuid{3, 4};
        desc.name = "Casa";
        desc.parts.resize(c.parts);
        desc.animated = c.animated;
        Entity root = instantiateModel(world, desc, Entity{});
        EXPECT_EQ(root.name(), "Casa") << c.name;
        EXPECT_EQ(world.registry().has<MeshRenderer>(root.id), c.rootShows) << c.name;
        ASSERT_EQ(root.children().size(), c.children) << c.name;
        for (std::size_t i = 0; i < c.children; ++i) {
            Entity child = root.child(i);
            EXPECT_EQ(child.name(), "Casa") << c.name;
            const MeshRenderer& mesh = world.registry().get<MeshRenderer>(child.id);
            EXPECT_EQ(mesh.part, static_cast<std::int32_t>(i)) << c.name;
            EXPECT_EQ(mesh.model.uuid, desc.model) << c.name;
            EXPECT_EQ(world.registry().has<Animator>(child.id), c.animated == 1) << c.name;
        }
    }
}

TEST(SceneContent, ModelNodesFormTheirTree) {
    World world;
    Entity parent = world.createEntity("padre");
    ModelInstanceDesc desc;
    desc.model = Uuid{1, 1};
    desc.name = "Arbol";
    desc.parts.resize(2);
    desc.animated = 2; // only 1 means animated
    auto node = [](const char* name, std::int32_t parentIndex, std::int32_t part) {
        ModelInstanceDesc::Node n;
        n.name = name;
        n.parent = parentIndex;
        n.part = part;
        return n;
    };
    desc.nodes = {node("raiz", -1, -1), node("", 0, 0), node("rama", 0, 1), node("hoja", 5, -1)};
    desc.nodes[1].matrix =
        core::composeTrs({1, 2, 3}, core::quatFromEulerDegrees({0, 90, 0}), {2, 2, 2});

    Entity first = instantiateModel(world, desc, parent);
    EXPECT_EQ(first.name(), "Arbol");
    EXPECT_EQ(first.parent(), parent);
    ASSERT_EQ(parent.children().size(), 2u);
    Entity fourth = parent.child(1);
    EXPECT_EQ(fourth.name(), "hoja");
    ASSERT_EQ(first.children().size(), 2u);
    Entity unnamed = first.child(0);
    EXPECT_EQ(unnamed.name(), "Nodo");
    EXPECT_EQ(first.child(1).name(), "rama");

    EXPECT_FALSE(world.registry().has<MeshRenderer>(first.id));
    EXPECT_EQ(world.registry().get<MeshRenderer>(unnamed.id).part, 0);
    EXPECT_FALSE(world.registry().has<Animator>(unnamed.id));
    EXPECT_TRUE(near(unnamed.position(), {1, 2, 3}));
    EXPECT_TRUE(near(unnamed.scale(), {2, 2, 2}));
    EXPECT_TRUE(near(unnamed.eulerAngles(), {0, 90, 0}));

    // Node 0 takes the model's name; an empty one still gives "Nodo".
    World other;
    desc.name.clear();
    EXPECT_EQ(instantiateModel(other, desc, Entity{}).name(), "Nodo");
}

TEST(SceneContent, EasingCurves) {
    struct Case {
        std::int32_t curve;
        float t;
        float weight;
    };
    const Case cases[] = {
        {1, 0.5f, 0.5f},      {3, 0.5f, 0.25f}, {4, 0.5f, 0.75f}, {2, 1.7f, 1.0f},
        {3, -2.0f, 0.0f},     {0, 0.0f, 1.0f},  {9, 0.3f, 0.3f},  {-1, 0.3f, 0.3f},
        {1, 0.25f, 0.15625f}, {4, 2.0f, 1.0f},  {2, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(evaluateEasing(c.curve, c.t), c.weight)
            << "curve " << c.curve << " at " << c.t;
    }
}

} // namespace
} // namespace quorlan::ecs
