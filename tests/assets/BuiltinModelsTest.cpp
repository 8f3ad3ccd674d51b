#include "assets/BuiltinModels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorlan::assets {
namespace {

using asset::ModelData;
using asset::SkinnedVertex;
using core::Vec3;

constexpr std::uint64_t kHigh = 0x00000000c0be0000ull;

std::shared_ptr<const ModelData> pieceOf(std::uint64_t low) {
    const std::shared_ptr<ModelAsset> asset = builtinModel(Uuid{kHigh, low});
    return asset && asset->pieces.size() == 1 ? asset->pieces[0] : nullptr;
}

void expectNear(const Vec3& a, const Vec3& b, const std::string& label) {
    EXPECT_NEAR(a.x, b.x, 1e-6f) << label;
    EXPECT_NEAR(a.y, b.y, 1e-6f) << label;
    EXPECT_NEAR(a.z, b.z, 1e-6f) << label;
}

TEST(BuiltinModelsTest, EveryModelHasItsSizeAndOneOfEachRecord) {
    struct Case {
        std::uint64_t low;
        const char* name;
        std::size_t vertices;
        std::size_t triangles;
        const char* material;
    };
    const Case cases[] = {
        {0x8000000000000001ull, "Cube", 24, 12, "Default"},
        {0x8000000000000002ull, "Sphere", 1225, 2304, "Default"},
        {0x8000000000000003ull, "Plane", 121, 200, "Default"},
        {0x8000000000000004ull, "Cylinder", 198, 192, "Default"},
        {0x8000000000000005ull, "Capsule", 1372, 2400, "Default"},
        {0x8000000000000010ull, "Quest 3 Controller (Left)", 3342, 4470, "Mando"},
        {0x8000000000000011ull, "Quest 3 Controller (Right)", 3340, 4470, "Mando"},
    };
    ASSERT_EQ(builtinModelEntries().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const AssetEntry& entry = builtinModelEntries()[i];
        EXPECT_EQ(entry.uuid, (Uuid{kHigh, c.low})) << c.name;
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.kind, 1);
        EXPECT_TRUE(entry.path.empty() && entry.sourcePath.empty() && entry.sizeBytes == 0);

        const std::shared_ptr<ModelAsset> asset = builtinModel(entry.uuid);
        ASSERT_TRUE(asset) << c.name;
        EXPECT_EQ(asset->uuid, entry.uuid);
        EXPECT_EQ(asset->name, c.name);
        ASSERT_EQ(asset->nodes.size(), 1u);
        EXPECT_EQ(asset->nodes[0], (SceneNode{c.name, -1, core::Mat4{}, 0}));
        EXPECT_FALSE(asset->animated);
        EXPECT_TRUE(asset->animationNames.empty());
        ASSERT_EQ(asset->pieces.size(), 1u);
        const ModelData& m = *asset->pieces[0];
        EXPECT_EQ(m.name, c.name);
        EXPECT_EQ(m.vertexCount(), c.vertices) << c.name;
        EXPECT_EQ(m.indexCount(), c.triangles * 3) << c.name;
        ASSERT_EQ(m.parts.size(), 1u);
        EXPECT_EQ(m.parts[0].firstIndex, 0u);
        EXPECT_EQ(m.parts[0].indexCount, m.indexCount());
        EXPECT_EQ(m.parts[0].node, 0);
        ASSERT_EQ(m.materials.size(), 1u);
        EXPECT_EQ(m.materials[0].name, c.material);
        EXPECT_EQ(m.nodes, (std::vector<asset::ModelNode>{{c.name, -1, {}}}));
        EXPECT_EQ(m.bones, (std::vector<asset::ModelNode>{{c.name, 0, {}}}));
        EXPECT_TRUE(m.textures.empty() && m.animations.empty() && m.lods.empty() &&
                    m.lightmapUvs.empty() && !m.colors && !m.lodIndices);
        for (const SkinnedVertex& v : asset::itemsOf(m.vertices)) {
            EXPECT_EQ(v.boneIndices, (std::array<std::uint32_t, 4>{0, 0, 0, 0}));
            EXPECT_EQ(v.boneWeights, (std::array<float, 4>{1, 0, 0, 0}));
            const Vec3& p = v.position;
            const Vec3& lo = m.parts[0].boundsMin;
            const Vec3& hi = m.parts[0].boundsMax;
            EXPECT_TRUE(p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y &&
                        p.z <= hi.z);
        }
    }
}

TEST(BuiltinModelsTest, MaterialsOfPrimitivesAndControllers) {
    const auto cubeModel = pieceOf(0x8000000000000001ull);
    const asset::ModelMaterial& cube = cubeModel->materials[0];
    EXPECT_EQ(cube.baseColor, (core::Vec4{0.6f, 0.6f, 0.6f, 1.0f}));
    EXPECT_EQ(cube.roughness, 0.5f);
    EXPECT_EQ(cube.metallic, 0.0f);
    EXPECT_EQ(cube.reflectance, 0.04f); // the rest at the defaults
    const auto handModel = pieceOf(0x8000000000000010ull);
    const asset::ModelMaterial& hand = handModel->materials[0];
    EXPECT_EQ(hand.baseColor, (core::Vec4{0.03f, 0.03f, 0.035f, 1.0f}));
    EXPECT_EQ(hand.roughness, 0.55f);
}

// Every triangle of a built-in faces outward: its winding agrees with the normals of its corners
// (and, for the convex primitives, points away from the centre).
TEST(BuiltinModelsTest, EveryTriangleFacesOutward) {
    for (const AssetEntry& entry : builtinModelEntries()) {
        const std::shared_ptr<ModelAsset> asset = builtinModel(entry.uuid);
        const ModelData& m = *asset->pieces[0];
        const std::vector<SkinnedVertex>& v = asset::itemsOf(m.vertices);
        const std::vector<std::uint32_t>& idx = asset::itemsOf(m.indices);
        std::size_t wrong = 0;
        std::size_t degenerate = 0;
        for (std::size_t t = 0; t + 3 <= idx.size(); t += 3) {
            ASSERT_TRUE(idx[t] < v.size() && idx[t + 1] < v.size() && idx[t + 2] < v.size());
            ASSERT_TRUE(idx[t] != idx[t + 1] && idx[t + 1] != idx[t + 2] && idx[t] != idx[t + 2]);
            const Vec3 a = v[idx[t]].position, b = v[idx[t + 1]].position,
                       c = v[idx[t + 2]].position;
            const Vec3 face = core::cross(b - a, c - a);
            if (core::length(face) < 1e-9f) {
                ++degenerate;
                continue;
            }
            const Vec3 corners = v[idx[t]].normal + v[idx[t + 1]].normal + v[idx[t + 2]].normal;
            if (core::dot(face, corners) <= 0) {
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u) << entry.name;
        // The sphere and capsule keep their zero-area triangles at the poles.
        const bool poles = entry.name == "Sphere" || entry.name == "Capsule";
        EXPECT_EQ(degenerate, poles ? 96u : 0u) << entry.name;
    }
}

TEST(BuiltinModelsTest, SpotVertices) {
    struct Case {
        const char* name;
        std::uint64_t low;
        std::size_t vertex;
        Vec3 position;
        Vec3 normal;
        core::Vec2 uv;
    };
    const Case cases[] = {
        {"sphere top pole", 0x8000000000000002ull, 0, {0, 0.5f, 0}, {0, 1, 0}, {0, 0}},
        {"sphere bottom pole", 0x8000000000000002ull, 1224, {0, -0.5f, 0}, {0, -1, 0}, {1, 1}},
        {"plane first", 0x8000000000000003ull, 0, {-5, 0, -5}, {0, 1, 0}, {0, 0}},
        {"plane last", 0x8000000000000003ull, 120, {5, 0, 5}, {0, 1, 0}, {1, 1}},
        {"cylinder top", 0x8000000000000004ull, 0, {0.5f, 1, 0}, {1, 0, 0}, {0, 0}},
        {"cylinder bottom", 0x8000000000000004ull, 1, {0.5f, -1, 0}, {1, 0, 0}, {0, 1}},
        {"cylinder top cap", 0x8000000000000004ull, 98, {0, 1, 0}, {0, 1, 0}, {0.5f, 0.5f}},
        {"cylinder bottom cap", 0x8000000000000004ull, 148, {0, -1, 0}, {0, -1, 0}, {0.5f, 0.5f}},
        {"capsule top pole", 0x8000000000000005ull, 98, {0, 1, 0}, {0, 1, 0}, {0, 0}},
        {"capsule bottom pole", 0x8000000000000005ull, 735, {0, -1, 0}, {0, -1, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        const auto piece = pieceOf(c.low);
        const SkinnedVertex& v = asset::itemsOf(piece->vertices).at(c.vertex);
        expectNear(v.position, c.position, c.name);
        expectNear(v.normal, c.normal, c.name);
        EXPECT_NEAR(v.uv.x, c.uv.x, 1e-6f) << c.name;
        EXPECT_NEAR(v.uv.y, c.uv.y, 1e-6f) << c.name;
    }
    const auto planeModel = pieceOf(0x8000000000000003ull);
    const std::vector<std::uint32_t>& plane = asset::itemsOf(planeModel->indices);
    EXPECT_EQ((std::vector<std::uint32_t>(plane.begin(), plane.begin() + 3)),
              (std::vector<std::uint32_t>{0, 11, 12}));
}

TEST(BuiltinModelsTest, CubeCornersAndBounds) {
    const auto cubeModel = pieceOf(0x8000000000000001ull);
    const ModelData& cube = *cubeModel;
    const std::vector<SkinnedVertex>& v = asset::itemsOf(cube.vertices);
    const Vec3 expected[6][4] = {
        {{0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {{-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}},
        {{-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}},
        {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}},
        {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}},
        {{0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}},
    };
    const core::Vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int face = 0; face < 6; ++face) {
        for (int corner = 0; corner < 4; ++corner) {
            const SkinnedVertex& vertex = v[face * 4 + corner];
            const std::string label =
                "face " + std::to_string(face) + " corner " + std::to_string(corner);
            expectNear(vertex.position, expected[face][corner], label);
            EXPECT_EQ(vertex.uv, uvs[corner]) << label;
            EXPECT_NEAR(std::fabs(vertex.tangent.w), 1.0f, 0) << label;
        }
    }
    expectNear(cube.parts[0].boundsMin, {-0.5f, -0.5f, -0.5f}, "min");
    expectNear(cube.parts[0].boundsMax, {0.5f, 0.5f, 0.5f}, "max");
}

TEST(BuiltinModelsTest, ControllersHaveNoUvsAndTheFallbackTangent) {
    for (std::uint64_t low : {0x8000000000000010ull, 0x8000000000000011ull}) {
        const auto model = pieceOf(low);
        const ModelData& m = *model;
        for (const SkinnedVertex& v : asset::itemsOf(m.vertices)) {
            EXPECT_EQ(v.uv, (core::Vec2{0, 0}));
            EXPECT_EQ(v.tangent.w, 1.0f);
            EXPECT_NEAR(core::length(v.normal), 1.0f, 1e-5f);
        }
        // About 6.8 cm wide, 6 cm high, 12.3 cm long.
        const Vec3 size = m.parts[0].boundsMax - m.parts[0].boundsMin;
        EXPECT_NEAR(size.x, 0.0678f, 1e-5f);
        EXPECT_NEAR(size.y, 0.0603f, 1e-5f);
        EXPECT_NEAR(size.z, 0.1233f, 1e-5f);
    }
    // The left one reaches further to +x, the right one to -x.
    EXPECT_NEAR(pieceOf(0x8000000000000010ull)->parts[0].boundsMax.x, 0.0378f, 1e-6f);
    EXPECT_NEAR(pieceOf(0x8000000000000011ull)->parts[0].boundsMin.x, -0.0378f, 1e-6f);
}

TEST(BuiltinModelsTest, OnlyTheTableUuidsAreBuiltin) {
    struct Case {
        std::uint64_t high;
        std::uint64_t low;
        bool builtin;
    };
    const Case cases[] = {
        {kHigh, 0x8000000000000000ull, false},     {kHigh, 0x8000000000000001ull, true},
        {kHigh, 0x8000000000000005ull, true},      {kHigh, 0x8000000000000006ull, false},
        {kHigh, 0x800000000000000full, false},     {kHigh, 0x8000000000000010ull, true},
        {kHigh, 0x8000000000000011ull, true},      {kHigh, 0x8000000000000012ull, false},
        {kHigh + 1, 0x8000000000000001ull, false},
    };
    for (const Case& c : cases) {
        const Uuid id{c.high, c.low};
        EXPECT_EQ(isBuiltinModelUuid(id), c.builtin) << std::hex << c.high << " " << c.low;
        EXPECT_EQ(builtinModel(id) != nullptr, c.builtin) << std::hex << c.low;
    }
    EXPECT_EQ(Uuid(builtinModelEntries()[0].uuid).toString(),
              "00000000-c0be-0000-8000-000000000001");
}

TEST(BuiltinModelsTest, EachCallBuildsAFreshModel) {
    const auto a = builtinModel(Uuid{kHigh, 0x8000000000000001ull});
    const auto b = builtinModel(Uuid{kHigh, 0x8000000000000001ull});
    EXPECT_NE(a->pieces[0], b->pieces[0]);
    EXPECT_EQ(asset::itemsOf(a->pieces[0]->vertices), asset::itemsOf(b->pieces[0]->vertices));
}

} // namespace
} // namespace quorlan::assets
