#include "assets/ModelData.h"

#include <gtest/gtest.h>

namespace quorlan::asset {
namespace {

TEST(ModelDataTest, ADefaultModelReadsEmptyWithoutArrays) {
    ModelData model;
    EXPECT_EQ(model.vertexCount(), 0u);
    EXPECT_EQ(model.indexCount(), 0u);
    EXPECT_FALSE(model.vertices);
    EXPECT_FALSE(model.indices);
    // Every absent array reads as the one shared empty array.
    EXPECT_EQ(&itemsOf(model.indices), &itemsOf(ModelData{}.indices));
    EXPECT_EQ(model.lightmapKey, 0u);
}

TEST(ModelDataTest, MakeUniqueVectorCopiesOnlyWhatIsShared) {
    ModelData model;
    makeUniqueVector(model.indices) = {0, 1, 2};
    ModelData copy = model;
    EXPECT_EQ(copy.indices, model.indices); // a copy shares the arrays

    std::vector<std::uint32_t>& mine = makeUniqueVector(model.indices);
    EXPECT_NE(&mine, copy.indices.get());
    mine[0] = 9;
    EXPECT_EQ(itemsOf(copy.indices), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(&makeUniqueVector(model.indices), &mine); // now sole owner: no second copy

    EXPECT_FALSE(model.colors);
    std::vector<std::uint32_t>& colors = makeUniqueVector(model.colors);
    EXPECT_TRUE(colors.empty());
    EXPECT_EQ(model.colors.get(), &colors);
}

TEST(ModelDataTest, NewRecordsHaveTheirDefaults) {
    std::vector<SkinnedVertex> vertices;
    vertices.resize(3);
    for (const SkinnedVertex& v : vertices) {
        EXPECT_EQ(v, (SkinnedVertex{{}, {}, {}, {1, 0, 0, 1}, {}, {}}));
    }
    std::vector<ModelPart> parts(1);
    EXPECT_EQ(parts[0], (ModelPart{0, 0, 0, {}, {}, -1}));

    ModelMaterial m;
    EXPECT_EQ(m.roughness, 0.8f);
    EXPECT_EQ(m.reflectance, 0.04f);
    EXPECT_EQ(m.baseColor, (core::Vec4{1, 1, 1, 1}));
    for (std::int32_t t : {m.baseColorTexture, m.metallicRoughnessTexture, m.normalTexture,
                           m.occlusionTexture, m.emissiveTexture, m.surfaceShader,
                           m.shaderTextures[0], m.shaderTextures[3], m.renderTextures[1]}) {
        EXPECT_EQ(t, -1);
    }
    EXPECT_EQ(m.uvTransform, (core::Vec4{1, 1, 0, 0}));
    EXPECT_EQ(m.surfaceSteps, 16.0f);
    EXPECT_EQ(m.surfaceLevel, 1);
    EXPECT_EQ(m.ior, 1.5f);
}

TEST(ModelDataTest, MovingLeavesTheSourceAtItsDefaults) {
    ModelData model;
    model.name = "a";
    model.lightmapKey = 7;
    makeUniqueVector(model.vertices).resize(2);
    model.parts.resize(1);
    ModelData moved = std::move(model);
    EXPECT_EQ(moved.lightmapKey, 7u);
    EXPECT_EQ(moved.vertexCount(), 2u);
    EXPECT_TRUE(model.name.empty());
    EXPECT_FALSE(model.vertices);
    EXPECT_TRUE(model.parts.empty());
    EXPECT_EQ(model.lightmapKey, 0u);
}

TEST(ModelDataTest, PartBoundsCoverTheVerticesTheirIndicesReach) {
    ModelData model;
    std::vector<SkinnedVertex>& v = makeUniqueVector(model.vertices);
    v.resize(4);
    v[0].position = {-1, 2, 3};
    v[1].position = {4, -5, 6};
    v[2].position = {0, 0, -7};
    v[3].position = {100, 100, 100}; // reached by no part
    makeUniqueVector(model.indices) = {0, 1, 2, 7, 0, 1};
    model.parts.resize(4);
    const std::uint32_t ranges[4][2] = {{0, 3}, {3, 3}, {6, 0}, {4, 9}};
    for (std::size_t i = 0; i < 4; ++i) {
        model.parts[i].firstIndex = ranges[i][0];
        model.parts[i].indexCount = ranges[i][1];
    }
    model.updatePartBounds();
    EXPECT_EQ(model.parts[0].boundsMin, (core::Vec3{-1, -5, -7}));
    EXPECT_EQ(model.parts[0].boundsMax, (core::Vec3{4, 2, 6}));
    // Index 7 lies outside the vertices and is passed over.
    EXPECT_EQ(model.parts[1].boundsMin, (core::Vec3{-1, -5, 3}));
    EXPECT_EQ(model.parts[2].boundsMin, (core::Vec3{1e30f, 1e30f, 1e30f}));
    EXPECT_EQ(model.parts[2].boundsMax, (core::Vec3{-1e30f, -1e30f, -1e30f}));
    // A range past the end of the indices stops at the end.
    EXPECT_EQ(model.parts[3].boundsMax, (core::Vec3{4, 2, 6}));
}

TEST(ModelDataTest, FindNodeByName) {
    ModelData model;
    model.nodes = {{"Raiz", -1, {}}, {"Brazo", 0, {}}};
    EXPECT_EQ(model.findNode("Brazo"), 1);
    EXPECT_EQ(model.findNode("brazo"), -1);
}

} // namespace
} // namespace quorlan::asset
