// Mesh colliders over models: triangle meshes built at once or cooked on the job pool, shared
// between entities, hulls for rejected meshes, and cooks racing scene changes.
#include "PhysicsScene.h"

#include "assets/ModelData.h"
#include "core/Jobs.h"
#include "ecs/SceneComponents.h"
#include "physics/MeshTriangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace quorlan::physics {
namespace {

using test::PhysicsScene;

// A flat grid at y = 0 of `triangles` triangles, rows of 50 half-metre quads from the origin.
std::shared_ptr<asset::ModelData> gridModel(int triangles) {
    auto model = std::make_shared<asset::ModelData>();
    auto& vertices = asset::makeUniqueVector(model->vertices);
    auto& indices = asset::makeUniqueVector(model->indices);
    auto vertex = [&](float x, float z) {
        asset::SkinnedVertex v;
        v.position = {x, 0, z};
        v.normal = {0, 1, 0};
        vertices.push_back(v);
        return std::uint32_t(vertices.size() - 1);
    };
    for (int t = 0; t < triangles; t += 2) {
        float x = float((t / 2) % 50) * 0.5f;
        float z = float((t / 2) / 50) * 0.5f;
        std::uint32_t a = vertex(x, z);
        std::uint32_t b = vertex(x + 0.5f, z);
        std::uint32_t c = vertex(x, z + 0.5f);
        std::uint32_t d = vertex(x + 0.5f, z + 0.5f);
        indices.insert(indices.end(), {a, b, c});
        if (t + 1 < triangles) {
            indices.insert(indices.end(), {b, d, c});
        }
    }
    return model;
}

// The corners of a box from `low` to `high`, with triangles that have no area.
std::shared_ptr<asset::ModelData> flatTrianglesOverABox(core::Vec3 low, core::Vec3 high) {
    auto model = std::make_shared<asset::ModelData>();
    auto& vertices = asset::makeUniqueVector(model->vertices);
    for (int i = 0; i < 8; ++i) {
        asset::SkinnedVertex v;
        v.position = {(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z};
        vertices.push_back(v);
    }
    asset::makeUniqueVector(model->indices) = {0, 0, 1, 2, 2, 3, 4, 5, 5};
    return model;
}

struct MeshScene : PhysicsScene {
    std::map<std::uint32_t, std::shared_ptr<asset::ModelData>> models;

    MeshScene() {
        physics.setModelProvider([this](ecs::Entity e) -> std::shared_ptr<const asset::ModelData> {
            auto it = models.find(ecs::toBits(e.id));
            return it == models.end() ? nullptr : it->second;
        });
        // The first synchronisation after a start builds everything at once.
        frames(1);
    }
    ecs::Entity meshEntity(const char* name, std::shared_ptr<asset::ModelData> model,
                           core::Vec3 position = {}) {
        ecs::Entity e = world.createEntity(name);
        e.setPosition(position);
        world.registry().emplace<ecs::MeshRenderer>(e.id);
        world.registry().emplace<MeshCollider>(e.id);
        models[ecs::toBits(e.id)] = std::move(model);
        return e;
    }
    bool hitsFromAbove(core::Vec3 at) {
        QueryHit hit;
        return physics.raycast({at.x, 5, at.z}, {0, -1, 0}, 10, hit, QueryFilter{});
    }
};

TEST(MeshCollider, BelowTheThresholdTheMeshIsBuiltAtOnce) {
    MeshScene s;
    s.meshEntity("suelo", gridModel(1999));
    s.frames(1);
    EXPECT_TRUE(s.hitsFromAbove({1, 0, 1}));
    EXPECT_EQ(s.physics.pendingMeshBuilds(), 0u);
}

TEST(MeshCollider, ALargeMeshIsCookedAndTheBodyRebuiltWithinTheWaitLimit) {
    MeshScene s;
    s.meshEntity("suelo", gridModel(2000));
    s.frames(1);
    EXPECT_FALSE(s.hitsFromAbove({1, 0, 1})) << "the body goes on without the piece";
    EXPECT_EQ(s.physics.pendingMeshBuilds(), 1u);
    int passes = 0;
    while (!s.hitsFromAbove({1, 0, 1}) && passes < 100) {
        s.frames(1);
        ++passes;
    }
    EXPECT_LE(passes, 61);
    EXPECT_EQ(s.physics.pendingMeshBuilds(), 0u);
}

TEST(MeshCollider, ABodyComingNearFinishesTheCookAtOnce) {
    MeshScene s;
    ecs::Entity crate = s.box("caja", {1, 2, 1}, {1, 1, 1}, 1);
    s.body(crate).use_gravity = false;
    s.frames(1);
    s.meshEntity("suelo", gridModel(4000));
    s.frames(1);
    EXPECT_EQ(s.physics.pendingMeshBuilds(), 1u);
    s.frames(1);
    EXPECT_EQ(s.physics.pendingMeshBuilds(), 0u);
    EXPECT_TRUE(s.hitsFromAbove({3, 0, 3}));
}

TEST(MeshCollider, EntitiesShowingOneModelShareOneShape) {
    MeshScene s;
    auto model = gridModel(3000);
    s.meshEntity("a", model);
    s.meshEntity("b", model, {0, 0, 30});
    s.frames(1);
    EXPECT_EQ(s.physics.pendingMeshBuilds(), 1u) << "one cook serves both";
    s.physics.waitForPendingBuilds();
    s.frames(1);
    EXPECT_TRUE(s.hitsFromAbove({1, 0, 1}));
    EXPECT_TRUE(s.hitsFromAbove({1, 0, 31}));
    EXPECT_EQ(s.physics.stats().cachedMeshShapes, 1u);
}

TEST(MeshCollider, AMeshWithoutAreaFallsBackToItsHullWithOneMessage) {
    MeshScene s;
    auto model = flatTrianglesOverABox({-1, -1, -1}, {1, 1, 1});
    testing::internal::CaptureStderr();
    s.meshEntity("roca", model);
    s.meshEntity("roca", model, {5, 0, 0});
    s.frames(3);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[Fisica] roca: malla no valida (ningun triangulo tiene area), se usa su "
                   "envolvente convexa\n");
    QueryHit hit;
    ASSERT_TRUE(s.physics.raycast({0, 5, 0}, {0, -1, 0}, 10, hit, QueryFilter{}));
    EXPECT_NEAR(hit.point.y, 1, 0.05f) << "the hull's top";
}

TEST(MeshCollider, NonFiniteCoordinatesAreRefused) {
    MeshScene s;
    auto model = gridModel(10);
    asset::makeUniqueVector(model->vertices)[3].position.y =
        std::numeric_limits<float>::quiet_NaN();
    testing::internal::CaptureStderr();
    s.meshEntity("roto", model);
    s.frames(1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("malla no valida (coordenadas no finitas)"), std::string::npos) << err;
}

TEST(MeshCollider, ACookFromAnEarlierSceneIsDropped) {
    MeshScene s;
    s.meshEntity("suelo", gridModel(2000));
    s.frames(1);
    ASSERT_EQ(s.physics.pendingMeshBuilds(), 1u);
    s.world.bumpGeneration();
    s.frames(1);
    EXPECT_EQ(s.physics.pendingMeshBuilds(), 0u);
    EXPECT_FALSE(s.hitsFromAbove({1, 0, 1}));
}

TEST(MeshCollider, TrianglesWindTheWayTheirNormalsPoint) {
    auto model = std::make_shared<asset::ModelData>();
    auto& vertices = asset::makeUniqueVector(model->vertices);
    for (core::Vec3 p : {core::Vec3{0, 0, 0}, core::Vec3{1, 0, 0}, core::Vec3{0, 0, 1}}) {
        asset::SkinnedVertex v;
        v.position = p;
        v.normal = {0, 1, 0};
        vertices.push_back(v);
    }
    // Clockwise seen from above (normal -Y), and a triple past the last vertex.
    asset::makeUniqueVector(model->indices) = {0, 1, 2, 0, 1, 7};
    MeshTriangles t = modelTriangles(vertices, asset::itemsOf(model->indices));
    ASSERT_EQ(t.triangles.size(), 1u);
    EXPECT_EQ(t.triangles[0], (std::array<std::uint32_t, 3>{0, 2, 1}));
}

// Cooks in flight while worlds are cleared, scenes change and pending builds are waited for.
TEST(MeshCollider, CooksRaceClearsSceneChangesAndWaits) {
    jobs::setWorkerThreads(4);
    MeshScene s;
    std::vector<std::shared_ptr<asset::ModelData>> shapes;
    for (int i = 0; i < 4; ++i) {
        shapes.push_back(gridModel(2000 + 200 * i));
    }
    for (int round = 0; round < 24; ++round) {
        std::vector<ecs::Entity> made;
        for (int i = 0; i < 4; ++i) {
            made.push_back(s.meshEntity("pieza", shapes[std::size_t(i)], {0, 0, 30.0f * i}));
        }
        s.frames(1);
        switch (round % 4) {
        case 0:
            s.physics.clear();
            s.physics.start(s.world);
            break;
        case 1:
            s.world.bumpGeneration();
            break;
        case 2:
            s.physics.waitForPendingBuilds();
            break;
        default:
            break;
        }
        s.frames(1);
        for (ecs::Entity e : made) {
            s.models.erase(ecs::toBits(e.id));
            s.world.destroyEntity(e);
        }
        s.frames(1);
    }
    s.physics.waitForPendingBuilds();
    s.frames(1);
    EXPECT_EQ(s.physics.pendingMeshBuilds(), 0u);
    s.physics.clear();
    jobs::setWorkerThreads(-1);
}

} // namespace
} // namespace quorlan::physics
