// Rays, sweeps and overlaps against small scenes, with the one filter every query shares.
#include "PhysicsScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorlan::physics {
namespace {

using test::PhysicsScene;

QueryFilter everything() {
    return {};
}

TEST(PhysicsQueries, ZeroDirectionsAndDistancesHitNothingAndLongDirectionsAreNormalised) {
    PhysicsScene s;
    s.box("muro", {0, 0, -5}, {4, 4, 1}, -1);
    s.frames(1);
    QueryHit hit;
    hit.distance = 123;
    EXPECT_FALSE(s.physics.raycast({0, 0, 0}, {0, 0, 0}, 100, hit, everything()));
    EXPECT_FALSE(s.physics.raycast({0, 0, 0}, {0, 0, -1}, 0, hit, everything()));
    EXPECT_EQ(hit.distance, 123) << "a refused query leaves the hit untouched";
    ASSERT_TRUE(s.physics.raycast({0, 0, 0}, {0, 0, -5}, 100, hit, everything()));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, 1, 1e-3f);
    EXPECT_NEAR(hit.point.z, -4.5f, 1e-3f);
    EXPECT_TRUE(s.physics.raycastAll({0, 0, 0}, {0, 0, 0}, 100, everything()).empty());
    EXPECT_FALSE(s.physics.sphereCast({0, 0, 0}, 0, {0, 0, -1}, 10, hit, everything()));
}

TEST(PhysicsQueries, ARayStartingInsideABoxHitsItAtDistanceZeroFacingBack) {
    PhysicsScene s;
    ecs::Entity box = s.box("caja", {0, 0, 0}, {2, 2, 2}, -1);
    s.frames(1);
    QueryHit hit;
    ASSERT_TRUE(s.physics.raycast({0.2f, 0.1f, 0}, {1, 0, 0}, 10, hit, everything()));
    EXPECT_EQ(hit.entity, box);
    EXPECT_EQ(hit.distance, 0);
    EXPECT_EQ(hit.normal, (core::Vec3{-1, 0, 0}));
    EXPECT_EQ(hit.point, (core::Vec3{0.2f, 0.1f, 0}));
    std::vector<QueryHit> all = s.physics.raycastAll({0.2f, 0.1f, 0}, {1, 0, 0}, 10, everything());
    ASSERT_EQ(all.size(), 1u) << "the box once, at its nearest";
    EXPECT_EQ(all[0].distance, 0);
}

TEST(PhysicsQueries, TriggerModesAgainstASensorInFrontOfAWall) {
    PhysicsSettings settings;
    settings.queries_hit_triggers = false;
    PhysicsScene s(settings);
    ecs::Entity sensor = s.box("zona", {0, 0, -3}, {2, 2, 1}, -1, true);
    ecs::Entity wall = s.box("muro", {0, 0, -6}, {4, 4, 1}, -1);
    s.frames(1);
    struct Case {
        std::int32_t triggers;
        ecs::Entity expected;
    };
    for (const Case& c : {Case{0, wall}, Case{1, sensor}, Case{2, wall}}) {
        QueryFilter filter;
        filter.triggers = c.triggers;
        QueryHit hit;
        ASSERT_TRUE(s.physics.raycast({0, 0, 0}, {0, 0, -1}, 20, hit, filter)) << c.triggers;
        EXPECT_EQ(hit.entity, c.expected) << c.triggers;
        EXPECT_EQ(hit.trigger, c.expected == sensor) << c.triggers;
    }
}

TEST(PhysicsQueries, ACompoundBodyGivesOneHitAndLayersFilter) {
    PhysicsScene s;
    ecs::Entity pair = s.box("par", {0, 0, -4}, {1, 1, 1}, -1);
    SphereCollider& sphere = s.world.registry().emplace<SphereCollider>(pair.id);
    sphere.center = {0, 0, -2};
    sphere.radius = 0.5f;
    s.world.registry().emplace<ecs::EntityInfo>(pair.id).layer = 4;
    s.frames(1);
    std::vector<QueryHit> hits = s.physics.raycastAll({0, 0, 0}, {0, 0, -1}, 20, everything());
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].entity, pair);
    EXPECT_NEAR(hits[0].distance, 3.5f, 1e-3f);
    EXPECT_EQ(hits[0].layer, 4);
    QueryFilter only4;
    only4.layerMask = 1u << 4;
    QueryFilter only3;
    only3.layerMask = 1u << 3;
    QueryHit hit;
    EXPECT_TRUE(s.physics.raycast({0, 0, 0}, {0, 0, -1}, 20, hit, only4));
    EXPECT_FALSE(s.physics.raycast({0, 0, 0}, {0, 0, -1}, 20, hit, only3));
}

TEST(PhysicsQueries, IgnoringAnEntitySkipsItsBodies) {
    PhysicsScene s;
    ecs::Entity near = s.box("cerca", {0, 0, -2}, {1, 1, 1}, 1);
    s.body(near).use_gravity = false;
    ecs::Entity far = s.box("lejos", {0, 0, -6}, {1, 1, 1}, -1);
    s.frames(1);
    QueryFilter filter;
    filter.ignore = near;
    QueryHit hit;
    ASSERT_TRUE(s.physics.raycast({0, 0, 0}, {0, 0, -1}, 20, hit, filter));
    EXPECT_EQ(hit.entity, far);
}

TEST(PhysicsQueries, SphereCastsFindTheFirstContact) {
    PhysicsScene s;
    ecs::Entity wall = s.box("muro", {0, 0, -6}, {4, 4, 1}, -1);
    s.frames(1);
    QueryHit hit;
    ASSERT_TRUE(s.physics.sphereCast({0, 0, 0}, 0.5f, {0, 0, -2}, 20, hit, everything()));
    EXPECT_EQ(hit.entity, wall);
    EXPECT_NEAR(hit.distance, 5.0f, 0.02f);
    EXPECT_NEAR(hit.normal.z, 1, 1e-3f);
    EXPECT_NEAR(hit.point.z, -5.5f, 0.02f);
}

TEST(PhysicsQueries, OverlapsListOwnedEntitiesOnce) {
    PhysicsScene s;
    ecs::Entity box = s.box("caja", {0, 0, 0}, {1, 1, 1}, -1);
    SphereCollider& extra = s.world.registry().emplace<SphereCollider>(box.id);
    extra.center = {0.5f, 0, 0};
    s.physics.setStaticMesh(7, {0, 0, 0}, {{-5, -0.4f, -5}, {5, -0.4f, -5}, {0, -0.4f, 5}}, 0);
    s.frames(1);
    std::vector<ecs::Entity> found = s.physics.overlapSphere({0, -0.4f, 0}, 0.3f, everything());
    ASSERT_EQ(found.size(), 1u) << "the keyed static mesh has no entity to list";
    EXPECT_EQ(found[0], box);
    // Zero half extents test a tiny cube.
    EXPECT_EQ(s.physics.overlapBox({0.1f, 0, 0}, {0, 0, 0}, core::kIdentityQuat, everything()),
              (std::vector<ecs::Entity>{box}));
    EXPECT_TRUE(
        s.physics.overlapBox({3, 0, 0}, {0, 0, 0}, core::kIdentityQuat, everything()).empty());
    EXPECT_TRUE(s.physics.overlapSphere({0, 0, 0}, 0, everything()).empty());
}

TEST(PhysicsQueries, TheHistoryKeepsTheLast256RecordedQueries) {
    PhysicsScene s;
    s.frames(1);
    QueryFilter recorded;
    recorded.record = true;
    QueryHit hit;
    s.physics.raycast({0, 0, 0}, {0, 0, -1}, 1, hit, recorded);
    EXPECT_TRUE(s.physics.queryRecords().empty()) << "recording starts off";
    s.physics.setQueryRecording(true);
    for (int i = 0; i < 257; ++i) {
        s.physics.raycast({float(i), 0, 0}, {0, 0, -1}, 1, hit, recorded);
    }
    s.physics.raycast({0, 0, 0}, {0, 0, -1}, 1, hit, everything());
    const std::vector<QueryRecord>& records = s.physics.queryRecords();
    ASSERT_EQ(records.size(), 256u);
    EXPECT_EQ(records.front().origin.x, 1) << "the 257th evicted the first";
    EXPECT_EQ(records.back().origin.x, 256);
    EXPECT_EQ(records.back().end, (core::Vec3{256, 0, -1}));
    s.physics.setQueryRecording(false);
    EXPECT_TRUE(s.physics.queryRecords().empty());
}

TEST(PhysicsQueries, RaycastIgnoringFindsSceneryFacingTheRay) {
    PhysicsScene s;
    ecs::Entity floor = s.floor();
    ecs::Entity crate = s.box("caja", {0, 1, 0}, {1, 1, 1}, 1);
    s.body(crate).use_gravity = false;
    ecs::Entity self = s.character("heroe", {0, 3, 0});
    s.frames(1);
    core::Vec3 point;
    core::Vec3 normal;
    ASSERT_TRUE(s.physics.raycastIgnoring({0, 5, 0}, {0, -1, 0}, 20, point, normal, self));
    EXPECT_NEAR(point.y, 0, 1e-3f) << "the character and the dynamic crate are passed";
    EXPECT_NEAR(normal.y, 1, 1e-3f);
    (void)floor;

    struct Case {
        float tilt;
        bool accepted;
    };
    for (const Case& c : {Case{50, true}, Case{70, false}}) {
        PhysicsScene t;
        t.floor();
        ecs::Entity ramp = t.box("rampa", {0, 2, 0}, {4, 0.2f, 4}, -1);
        ramp.setEulerAngles({0, 0, c.tilt});
        t.frames(1);
        ASSERT_TRUE(t.physics.raycastIgnoring({0, 5, 0}, {0, -1, 0}, 20, point, normal, {}));
        EXPECT_EQ(point.y > 1, c.accepted) << c.tilt;
    }
}

TEST(PhysicsQueries, NothingIsFoundWhenTheWorldIsNotRunning) {
    PhysicsScene s;
    s.box("caja", {0, 0, -3}, {1, 1, 1}, -1);
    s.frames(1);
    s.physics.clear();
    QueryHit hit;
    EXPECT_FALSE(s.physics.raycast({0, 0, 0}, {0, 0, -1}, 10, hit, everything()));
    EXPECT_TRUE(s.physics.overlapSphere({0, 0, -3}, 1, everything()).empty());
}

} // namespace
} // namespace quorlan::physics
