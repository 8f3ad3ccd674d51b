// Terrain height fields built from a fake terrain source.
#include "PhysicsScene.h"

#include "core/Jobs.h"
#include "physics/PhysicsCVars.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

namespace quorlan::physics {
namespace {

using test::PhysicsScene;

// A plane over the grid: height value a + bx·u + bz·v with u, v from 0 to 1 along X and Z.
std::shared_ptr<TerrainSnapshot> planeHeights(std::uint32_t n, float a, float bx, float bz) {
    auto s = std::make_shared<TerrainSnapshot>();
    s->resolution = n;
    for (std::uint32_t row = 0; row < n; ++row) {
        for (std::uint32_t column = 0; column < n; ++column) {
            s->heights.push_back(a + bx * float(column) / float(n - 1) +
                                 bz * float(row) / float(n - 1));
        }
    }
    return s;
}

// One terrain the test can edit between frames.
struct FakeTerrain {
    TerrainCollider collider;
    void install(PhysicsSystem& physics) {
        physics.setTerrainProvider(
            [this](ecs::World&) { return std::vector<TerrainCollider>{collider}; });
    }
};

bool rayDown(PhysicsScene& s, float x, float z, QueryHit& hit) {
    return s.physics.raycast({x, 500, z}, {0, -1, 0}, 1000, hit, {});
}

TEST(TerrainCollider, VerticalRaysHitTheHeightsInsideTheTerrainOnly) {
    PhysicsScene s;
    ecs::Entity e = s.world.createEntity("terreno");
    e.setPosition({10, 5, -20});
    // Height fields follow only the entity's position.
    e.setEulerAngles({0, 90, 0});
    e.setScale({2, 3, 2});
    FakeTerrain terrain;
    terrain.collider = {e.id, 1000, 50, 0.6f, 1, planeHeights(513, 0.2f, 0.5f, 0.3f)};
    terrain.install(s.physics);
    s.frames(1);
    auto expected = [](float u, float v) { return 5 + 50 * (0.2f + 0.5f * u + 0.3f * v); };
    struct Case {
        float x;
        float z;
    };
    for (Case c : {Case{0.5f, 0.5f}, Case{500, 250}, Case{999.5f, 999.5f}, Case{1000 / 511.0f, 3},
                   Case{123.4f, 876.5f}}) {
        QueryHit hit;
        ASSERT_TRUE(rayDown(s, 10 + c.x, -20 + c.z, hit)) << c.x << ", " << c.z;
        EXPECT_NEAR(hit.point.y, expected(c.x / 1000, c.z / 1000), 0.02f) << c.x << ", " << c.z;
        EXPECT_EQ(hit.entity.id, e.id);
    }
    // The corner sits at the entity and the field covers 1000 m towards +X and +Z.
    for (Case c : {Case{-0.5f, 500}, Case{1000.5f, 500}, Case{500, -0.5f}, Case{500, 1000.5f}}) {
        QueryHit hit;
        EXPECT_FALSE(rayDown(s, 10 + c.x, -20 + c.z, hit)) << c.x << ", " << c.z;
    }
}

TEST(TerrainCollider, ResamplingIsBilinearOverTheGrid) {
    TerrainSnapshot snapshot;
    snapshot.resolution = 3;
    snapshot.heights = {0, 1, 2, //
                        1, 2, 3, //
                        4, 5, 6};
    std::vector<float> out;
    snapshot.resample(10, 5, out);
    ASSERT_EQ(out.size(), 25u);
    EXPECT_FLOAT_EQ(out[0], 0);
    EXPECT_FLOAT_EQ(out[1], 5);       // halfway between 0 and 1
    EXPECT_FLOAT_EQ(out[4], 20);      // last column of the first row
    EXPECT_FLOAT_EQ(out[5 + 1], 10);  // (0.25, 0.25): mean of 0, 1, 1, 2
    EXPECT_FLOAT_EQ(out[15 + 2], 35); // (0.75, 0.5): halfway between rows 1 and 2 at column 1
    EXPECT_FLOAT_EQ(out[24], 60);
    TerrainSnapshot empty;
    empty.resample(10, 1, out);
    EXPECT_EQ(out, std::vector<float>(4, 0.0f)) << "at least 2 per side, zeros without heights";
}

TEST(TerrainCollider, ABoxRestsOnASlopeAtTheRightHeight) {
    PhysicsScene s;
    ecs::Entity ground = s.world.createEntity("terreno");
    ground.setPosition({-32, 0, -32});
    FakeTerrain terrain;
    // 16 m of rise over 64 m along X: a slope of about 14 degrees, well within the friction.
    terrain.collider = {ground.id, 64, 16, 0.8f, 1, planeHeights(65, 0, 1, 0)};
    terrain.install(s.physics);
    // Dropped from just above the slope, so it settles without tumbling.
    ecs::Entity box = s.box("caja", {0, 8.75f, 0}, {1, 1, 1}, 1);
    s.frames(240);
    core::Vec3 settled = box.worldPosition();
    s.frames(60);
    core::Vec3 p = box.worldPosition();
    EXPECT_NEAR(length(p - settled), 0, 0.01f) << "at rest on the slope";
    const float slope = 16.0f / 64.0f;
    float surface = (p.x + 32) * slope;
    // A box lying flat on the slope has its centre half its height from it, along the normal.
    float lift = 0.5f * std::sqrt(1 + slope * slope);
    EXPECT_NEAR(p.y - surface, lift, 0.03f);
    EXPECT_NEAR(p.x, 0, 0.3f) << "stays where it landed";
    EXPECT_NEAR(p.z, 0, 0.05f);
}

// Rebuilds at once on every edit; the background way is tested below.
TEST(TerrainCollider, ABoxOnTerrainUnderEditNeverFallsThrough) {
    struct SyncBuilds {
        SyncBuilds() { cvars::asyncTerrain.set(false); }
        ~SyncBuilds() { cvars::asyncTerrain.set(true); }
    } sync;
    PhysicsScene s;
    ecs::Entity ground = s.world.createEntity("terreno");
    ground.setPosition({-16, 0, -16});
    FakeTerrain terrain;
    terrain.collider = {ground.id, 32, 4, 0.6f, 1, planeHeights(33, 0.5f, 0, 0)};
    terrain.install(s.physics);
    ecs::Entity box = s.box("caja", {0, 2.6f, 0}, {1, 1, 1}, 1);
    s.frames(60);
    for (int edit = 1; edit <= 20; ++edit) {
        // The ground rises 5 cm with every edit.
        terrain.collider.snapshot = planeHeights(33, 0.5f + 0.0125f * float(edit), 0, 0);
        terrain.collider.version += 1;
        for (int i = 0; i < 3; ++i) {
            s.frames(1);
            float surface = 4 * (0.5f + 0.0125f * float(edit));
            ASSERT_GT(box.worldPosition().y, surface) << "edit " << edit;
        }
    }
    s.frames(60);
    EXPECT_NEAR(box.worldPosition().y, 4 * 0.75f + 0.5f, 0.03f);
}

TEST(TerrainCollider, UnusableHeightsAreRefusedWithAClearMessage) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::shared_ptr<TerrainSnapshot> heights;
        float size;
        const char* error;
    };
    auto shortList = planeHeights(9, 0, 0, 0);
    shortList->heights.pop_back();
    auto withNan = planeHeights(9, 0, 0, 0);
    withNan->heights[40] = nan;
    const Case cases[] = {
        {"two per side", planeHeights(2, 0, 0, 0), 10, "sin alturas"},
        {"no snapshot", nullptr, 10, "sin alturas"},
        {"too few heights", shortList, 10, "sin alturas"},
        {"not a number", withNan, 10, "alturas no finitas"},
        {"no size", planeHeights(9, 0, 0, 0), 0, "tamano no valido"},
        {"size not a number", planeHeights(9, 0, 0, 0), nan, "tamano no valido"},
    };
    for (const Case& c : cases) {
        PhysicsScene s;
        ecs::Entity e = s.world.createEntity("colina");
        FakeTerrain terrain;
        terrain.collider = {e.id, c.size, 5, 0.6f, 1, c.heights};
        terrain.install(s.physics);
        testing::internal::CaptureStderr();
        s.frames(5);
        std::string err = testing::internal::GetCapturedStderr();
        std::string line = std::string("[Fisica] colina: terreno no valido (") + c.error + ")\n";
        EXPECT_EQ(err, line) << c.name << ": told once, while the terrain stays the same";
        QueryHit hit;
        EXPECT_FALSE(rayDown(s, 2, 2, hit)) << c.name;
    }
}

TEST(TerrainCollider, SmallTerrainsUseFourSamplesPerSide) {
    PhysicsScene s;
    ecs::Entity e = s.world.createEntity("terreno");
    FakeTerrain terrain;
    // Resolution 4 gives 4 samples; a plane stays the same plane.
    terrain.collider = {e.id, 6, 3, 0.6f, 1, planeHeights(4, 0, 1, 0)};
    terrain.install(s.physics);
    s.frames(1);
    QueryHit hit;
    ASSERT_TRUE(rayDown(s, 4, 1, hit));
    EXPECT_NEAR(hit.point.y, 2, 0.01f);
}

TEST(TerrainCollider, ADynamicTerrainEntityGetsNoHeightField) {
    PhysicsScene s;
    ecs::Entity e = s.world.createEntity("terreno");
    s.world.registry().emplace<Rigidbody>(e.id).type = 1;
    FakeTerrain terrain;
    terrain.collider = {e.id, 10, 1, 0.6f, 1, planeHeights(9, 0, 0, 0)};
    terrain.install(s.physics);
    s.frames(1);
    QueryHit hit;
    EXPECT_FALSE(rayDown(s, 5, 5, hit));
    EXPECT_EQ(e.worldPosition().y, 0) << "nothing to fall with";
}

TEST(TerrainCollider, WithNoBudgetOneFinishedTerrainComesInPerPass) {
    // Without worker threads a job runs as it is submitted, so both builds are done at once.
    jobs::setWorkerThreads(0);
    cvars::asyncTerrainBudgetMs.setFromText("0");
    PhysicsScene s;
    s.frames(1);
    std::vector<TerrainCollider> list;
    for (float x : {0.0f, 100.0f}) {
        ecs::Entity e = s.world.createEntity("loma");
        e.setPosition({x, 0, 0});
        list.push_back({e.id, 10, 1, 0.6f, 1, planeHeights(9, 0.5f, 0, 0)});
    }
    s.physics.setTerrainProvider([&list](ecs::World&) { return list; });
    auto grounds = [&] {
        QueryHit hit;
        return int(rayDown(s, 5, 5, hit)) + int(rayDown(s, 105, 5, hit));
    };
    s.frames(1);
    int first = grounds();
    s.frames(1);
    int second = grounds();
    cvars::asyncTerrainBudgetMs.reset();
    jobs::setWorkerThreads(-1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

// The one worker is held busy, so a background build never finishes by itself and each test
// decides when it does (the main thread finishing it, or waitForPendingBuilds).
class TerrainBackgroundBuild : public testing::Test {
protected:
    void SetUp() override {
        jobs::setWorkerThreads(1);
        jobs::submit(
            [this] {
                held.store(true);
                while (!released.load()) {
                    std::this_thread::yield();
                }
            },
            nullptr, 0, "trabajador ocupado");
        while (!held.load()) {
            std::this_thread::yield();
        }
    }
    void TearDown() override {
        released.store(true);
        cvars::asyncTerrain.set(true);
        jobs::setWorkerThreads(-1);
    }

    // A flat terrain 32 m wide whose corner is at (-16, 0, -16) and surface at y = `top`,
    // added after the first synchronisation so it goes the background way.
    ecs::Entity addTerrain(float top) {
        s.frames(1);
        ecs::Entity e = s.world.createEntity("loma");
        e.setPosition({-16, 0, -16});
        terrain.collider = {e.id, 32, 4, 0.6f, 1, planeHeights(33, top / 4, 0, 0)};
        terrain.install(s.physics);
        return e;
    }
    float groundAt(float x, float z) {
        QueryHit hit;
        return rayDown(s, x, z, hit) ? hit.point.y : -1000;
    }

    PhysicsScene s;
    FakeTerrain terrain;
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
};

TEST_F(TerrainBackgroundBuild, ABareTileWithNothingOverItWaitsQuietly) {
    addTerrain(1);
    testing::internal::CaptureStderr();
    s.frames(20);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_EQ(groundAt(0, 0), -1000) << "no ground until the build is done";
    s.physics.waitForPendingBuilds();
    s.frames(1);
    EXPECT_NEAR(groundAt(0, 0), 1, 0.01f);
}

TEST_F(TerrainBackgroundBuild, ABareTileWithSomethingOverItIsFinishedOnTheFourthPass) {
    ecs::Entity crate = s.box("caja", {0, 3, 0}, {1, 1, 1}, 1);
    s.body(crate).use_gravity = false;
    addTerrain(1);
    testing::internal::CaptureStderr();
    s.frames(3);
    EXPECT_EQ(groundAt(5, 5), -1000);
    s.frames(1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[Fisica] loma: collider del terreno sin terminar con algo encima: se hace ya\n");
    EXPECT_NEAR(groundAt(5, 5), 1, 0.01f);
}

TEST_F(TerrainBackgroundBuild, EditedHeightsKeepTheOldGroundUntilTheNewFieldArrives) {
    addTerrain(1);
    s.physics.waitForPendingBuilds();
    s.frames(1);
    ASSERT_NEAR(groundAt(0, 0), 1, 0.01f);
    ecs::Entity crate = s.box("caja", {3, 1.6f, 3}, {1, 1, 1}, 1);
    s.frames(60);
    ASSERT_NEAR(crate.worldPosition().y, 1.5f, 0.03f);
    // The ground rises 20 cm.
    terrain.collider.snapshot = planeHeights(33, 0.3f, 0, 0);
    terrain.collider.version = 2;
    for (int i = 0; i < 10; ++i) {
        s.frames(1);
        ASSERT_NEAR(crate.worldPosition().y, 1.5f, 0.03f) << "the old ground still holds it";
    }
    EXPECT_NEAR(groundAt(0, 0), 1, 0.01f) << "the old body stays";
    s.physics.waitForPendingBuilds();
    s.frames(60);
    EXPECT_NEAR(groundAt(0, 0), 1.2f, 0.01f);
    EXPECT_NEAR(crate.worldPosition().y, 1.7f, 0.03f) << "lifted by the new ground";
}

TEST_F(TerrainBackgroundBuild, WithBackgroundBuildsOffTheFieldIsBuiltAtOnce) {
    cvars::asyncTerrain.set(false);
    addTerrain(1);
    s.frames(1);
    EXPECT_NEAR(groundAt(0, 0), 1, 0.01f);
}

TEST_F(TerrainBackgroundBuild, ABuildNoLongerAskedForIsDropped) {
    ecs::Entity e = addTerrain(1);
    s.frames(2);
    // The terrain goes away before its build is done, and comes back with other heights.
    PhysicsSystem::TerrainProvider none = [](ecs::World&) { return std::vector<TerrainCollider>{}; };
    s.physics.setTerrainProvider(none);
    s.frames(1);
    terrain.collider = {e.id, 32, 4, 0.6f, 2, planeHeights(33, 0.75f, 0, 0)};
    terrain.install(s.physics);
    s.frames(1);
    s.physics.waitForPendingBuilds();
    s.frames(1);
    EXPECT_NEAR(groundAt(0, 0), 3, 0.01f) << "never the stale field";
}

} // namespace
} // namespace quorlan::physics
