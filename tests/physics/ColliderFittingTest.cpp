// Box, sphere and capsule colliders sized to the mesh an entity shows or to its children's.
#include "PhysicsScene.h"

#include "assets/ModelData.h"
#include "ecs/SceneComponents.h"

#include <gtest/gtest.h>

#include <map>

namespace quorlan::physics {
namespace {

using test::PhysicsScene;

std::shared_ptr<asset::ModelData> boxModel(core::Vec3 low, core::Vec3 high) {
    auto model = std::make_shared<asset::ModelData>();
    auto& vertices = asset::makeUniqueVector(model->vertices);
    for (int i = 0; i < 8; ++i) {
        asset::SkinnedVertex v;
        v.position = {(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z};
        vertices.push_back(v);
    }
    return model;
}

TEST(ColliderFitting, TheFitTable) {
    struct Case {
        const char* name;
        core::Vec3 min;
        core::Vec3 max;
        core::Vec3 boxSize;
        float sphereRadius;
        std::int32_t axis;
        float capsuleRadius;
        float capsuleHeight;
    };
    const Case cases[] = {
        {"unit cube", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, 0.5f, 1, 0.5f, 1},
        {"flat quad", {-1, 0, -1}, {1, 0, 1}, {2, 0.001f, 2}, 1, 0, 1, 2},
        {"long on X", {0, 0, 0}, {4, 1, 1}, {4, 1, 1}, 2, 0, 0.5f, 4},
        {"Y within 5 %", {0, 0, 0}, {1, 1.04f, 1}, {1, 1.04f, 1}, 0.52f, 1, 0.5f, 1.04f},
        {"X beats Z on a tie", {0, 0, 0}, {2, 1, 2}, {2, 1, 2}, 1, 0, 1, 2},
        {"long on Z", {0, 0, 0}, {1, 1, 3}, {1, 1, 3}, 1.5f, 2, 0.5f, 3},
    };
    for (const Case& c : cases) {
        PhysicsScene s;
        ecs::Entity e = s.world.createEntity("pieza");
        auto& reg = s.world.registry();
        reg.emplace<BoxCollider>(e.id);
        reg.emplace<SphereCollider>(e.id);
        reg.emplace<CapsuleCollider>(e.id);
        ASSERT_TRUE(fitCollidersToBounds(e, c.min, c.max, "")) << c.name;
        core::Vec3 centre = (c.min + c.max) * 0.5f;
        const BoxCollider& box = reg.get<BoxCollider>(e.id);
        EXPECT_EQ(box.size, c.boxSize) << c.name;
        EXPECT_EQ(box.center, centre) << c.name;
        EXPECT_FLOAT_EQ(reg.get<SphereCollider>(e.id).radius, c.sphereRadius) << c.name;
        const CapsuleCollider& capsule = reg.get<CapsuleCollider>(e.id);
        EXPECT_EQ(capsule.axis, c.axis) << c.name;
        EXPECT_FLOAT_EQ(capsule.radius, c.capsuleRadius) << c.name;
        EXPECT_FLOAT_EQ(capsule.height, c.capsuleHeight) << c.name;
        EXPECT_EQ(capsule.center, centre) << c.name;
    }
}

TEST(ColliderFitting, NamesPickTheColliderAndUnknownNamesSizeNothing) {
    PhysicsScene s;
    ecs::Entity e = s.world.createEntity("pieza");
    SphereCollider& sphere = s.world.registry().emplace<SphereCollider>(e.id);
    EXPECT_FALSE(fitCollidersToBounds(e, {0, 0, 0}, {2, 2, 2}, "BoxCollider"));
    EXPECT_FALSE(fitCollidersToBounds(e, {0, 0, 0}, {2, 2, 2}, "MeshCollider"));
    EXPECT_FLOAT_EQ(sphere.radius, SphereCollider{}.radius);
    EXPECT_FALSE(fitCollidersToBounds(e, {0, 0, 0}, {-1, 2, 2}, "")) << "inverted bounds";
    EXPECT_TRUE(fitCollidersToBounds(e, {0, 0, 0}, {2, 2, 2}, "SphereCollider"));
    EXPECT_FLOAT_EQ(sphere.radius, 1);
}

TEST(ColliderFitting, AParentWrapsTheModelsOfItsActiveChildren) {
    PhysicsScene s;
    std::map<std::uint32_t, std::shared_ptr<asset::ModelData>> models;
    s.physics.setModelProvider([&](ecs::Entity e) -> std::shared_ptr<const asset::ModelData> {
        auto it = models.find(ecs::toBits(e.id));
        return it == models.end() ? nullptr : it->second;
    });
    auto& reg = s.world.registry();
    ecs::Entity parent = s.world.createEntity("grupo");
    parent.setPosition({10, 0, 0});
    reg.emplace<BoxCollider>(parent.id);
    auto child = [&](const char* name, ecs::Entity under, core::Vec3 at) {
        ecs::Entity c = s.world.createEntity(name);
        c.setParent(under, false);
        c.setPosition(at);
        reg.emplace<ecs::MeshRenderer>(c.id);
        models[ecs::toBits(c.id)] = boxModel({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
        return c;
    };
    child("a", parent, {-2, 0, 0});
    child("b", parent, {2, 1, 0});
    ecs::Entity off = child("apagado", parent, {0, 10, 0});
    off.setActive(false);
    child("nieto", off, {0, -10, 3});
    ASSERT_TRUE(s.physics.fitColliderToMesh(parent, ""));
    const BoxCollider& box = reg.get<BoxCollider>(parent.id);
    EXPECT_EQ(box.size, (core::Vec3{5, 2, 4})) << "the inactive child is left out, its child not";
    EXPECT_EQ(box.center, (core::Vec3{0, 0.5f, 1.5f}));

    ecs::Entity bare = s.world.createEntity("vacio");
    reg.emplace<BoxCollider>(bare.id);
    EXPECT_FALSE(s.physics.fitColliderToMesh(bare, ""));
}

} // namespace
} // namespace quorlan::physics
