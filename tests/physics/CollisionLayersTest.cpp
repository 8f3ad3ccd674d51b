#include "physics/CollisionLayers.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace quorlan::physics {
namespace {

TEST(CollisionLayers, ObjectAndBroadPhaseLayers) {
    EXPECT_EQ(makeObjectLayer(5, false), 5);
    EXPECT_EQ(makeObjectLayer(5, true), 37);
    EXPECT_EQ(makeObjectLayer(40, false), 31);
    EXPECT_EQ(makeObjectLayer(-2, true), 32);
    EXPECT_EQ(broadPhaseLayerOf(37), kBroadPhaseStatic);
    EXPECT_EQ(broadPhaseLayerOf(5), kBroadPhaseMoving);
    EXPECT_STREQ(broadPhaseLayerName(0), "Quietos");
    EXPECT_STREQ(broadPhaseLayerName(1), "Moviles");
    EXPECT_STREQ(broadPhaseLayerName(7), "Moviles");
    EXPECT_TRUE(objectVsBroadPhase(5, kBroadPhaseStatic));
    EXPECT_TRUE(objectVsBroadPhase(5, kBroadPhaseMoving));
    EXPECT_FALSE(objectVsBroadPhase(37, kBroadPhaseStatic));
    EXPECT_TRUE(objectVsBroadPhase(37, kBroadPhaseMoving));
}

TEST(CollisionLayers, PairOrderPutsTheMovingBodyFirstThenTheLowerId) {
    BodyRef staticLow{1, makeObjectLayer(3, true)};
    BodyRef movingHigh{9, makeObjectLayer(5, false)};
    BodyRef movingLow{4, makeObjectLayer(6, false)};
    EXPECT_EQ(orderPair(staticLow, movingHigh).first.id, 9u);
    EXPECT_EQ(orderPair(movingHigh, staticLow).first.id, 9u);
    EXPECT_EQ(orderPair(movingHigh, movingLow).first.id, 4u);
    EXPECT_EQ(orderPair(movingLow, movingHigh).first.id, 4u);
}

TEST(CollisionLayers, PairFilterTruthTable) {
    // Asymmetric matrix: row 3 admits layer 5, row 5 refuses layer 3. Row 2 refuses 7 and row 7
    // refuses 2, but the include union admits 2 with 7.
    PhysicsSettings settings;
    settings.collisions[3] = 1u << 5;
    settings.collisions[5] = 0;
    settings.setLayersCollide(2, 7, false);
    LayerRows include{};
    include[2] = 1u << 7;
    include[7] = 1u << 2;

    struct Case {
        const char* name;
        ObjectLayer a, b;
        bool collide;
    };
    const Case cases[] = {
        {"two static bodies never", makeObjectLayer(0, true), makeObjectLayer(0, true), false},
        {"static 3 then moving 5 reads row 3", makeObjectLayer(3, true), makeObjectLayer(5, false),
         true},
        {"moving 5 then static 3 reads row 5", makeObjectLayer(5, false), makeObjectLayer(3, true),
         false},
        {"matrix refuses, include admits", makeObjectLayer(2, false), makeObjectLayer(7, false),
         true},
        {"matrix allows", makeObjectLayer(0, false), makeObjectLayer(4, true), true},
        {"neither allows", makeObjectLayer(5, false), makeObjectLayer(6, false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layerPairCollides(settings, include, c.a, c.b), c.collide);
    }
    // The defined order settles the asymmetric pair the same way whichever side comes first.
    BodyRef wall{1, makeObjectLayer(3, true)};
    BodyRef crate{2, makeObjectLayer(5, false)};
    for (auto [x, y] : {std::pair{wall, crate}, std::pair{crate, wall}}) {
        auto [first, second] = orderPair(x, y);
        EXPECT_FALSE(layerPairCollides(settings, include, first.layer, second.layer));
    }
}

TEST(CollisionLayers, OverridesAllowTruthTable) {
    PhysicsSettings settings;
    settings.setLayersCollide(2, 7, false);
    settings.collisions[3] = 1u << 5; // row 3 admits 5, row 5 refuses 3
    settings.collisions[5] &= ~(1u << 3);

    struct Case {
        const char* name;
        LayerOverride o1, o2;
        std::uint32_t l1, l2;
        bool allow;
    };
    const Case cases[] = {
        {"no records: the matrix row decides", {}, {}, 2, 7, false},
        {"include on the first admits", {1u << 7, 0}, {}, 2, 7, true},
        {"include on the second admits", {}, {1u << 2, 0}, 2, 7, true},
        {"exclude on the second wins over include on the first",
         {1u << 7, 0},
         {0, 1u << 2},
         2,
         7,
         false},
        {"exclude on the first wins over include on the second",
         {0, 1u << 7},
         {1u << 2, 0},
         2,
         7,
         false},
        {"exclude on the first refuses a matrix pair", {0, 1u << 4}, {}, 0, 4, false},
        {"both include and exclude of one layer: exclude wins",
         {1u << 4, 1u << 4},
         {},
         0,
         4,
         false},
        {"unrelated overrides fall back to row 3", {1u << 9, 0}, {}, 3, 5, true},
        {"unrelated overrides fall back to row 5", {1u << 9, 0}, {}, 5, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerOverrides overrides;
        overrides.set(1, c.o1);
        overrides.set(2, c.o2);
        overrides.set(99, {1u << 30, 0}); // keeps the table non-empty for "no records"
        BodyRef first{1, makeObjectLayer(std::int32_t(c.l1), false)};
        BodyRef second{2, makeObjectLayer(std::int32_t(c.l2), true)};
        EXPECT_EQ(overrides.allow(settings, first, second), c.allow);
    }
    LayerOverrides none;
    EXPECT_TRUE(none.allow(settings, {1, 2}, {2, 7}));
}

TEST(CollisionLayers, IncludeMatrixIsTheSymmetricUnionAndEmptiesAgain) {
    LayerOverrides overrides;
    std::map<std::uint32_t, std::uint32_t> layerOf{{10, 2}, {11, 4}};
    auto lookup = [&](std::uint32_t body) -> std::optional<std::uint32_t> {
        auto it = layerOf.find(body);
        return it == layerOf.end() ? std::nullopt : std::optional(it->second);
    };
    overrides.set(10, {1u << 7, 0});
    overrides.set(11, {(1u << 7) | (1u << 8), 1u << 1});
    overrides.set(12, {1u << 9, 0}); // owner unknown: skipped
    EXPECT_TRUE(overrides.dirty());
    overrides.rebuildIncludeMatrix(lookup);
    EXPECT_FALSE(overrides.dirty());
    const LayerRows& m = overrides.includeMatrix();
    EXPECT_EQ(m[2], 1u << 7);
    EXPECT_EQ(m[4], (1u << 7) | (1u << 8));
    EXPECT_EQ(m[7], (1u << 2) | (1u << 4));
    EXPECT_EQ(m[8], 1u << 4);
    EXPECT_EQ(m[9], 0u);

    overrides.set(10, {});
    overrides.erase(11);
    overrides.erase(12);
    EXPECT_TRUE(overrides.empty());
    overrides.rebuildIncludeMatrix(lookup);
    EXPECT_EQ(overrides.includeMatrix(), LayerRows{});
}

} // namespace
} // namespace quorlan::physics
