// Models for the payload and container tests: one that fills every stored field, and a deep
// comparison of the fields that the payload keeps.
#pragma once

#include "assets/ModelData.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlan::test {

inline asset::ModelData richModel() {
    using namespace asset;
    ModelData m;
    m.name = "Roble";
    std::vector<SkinnedVertex>& verts = makeUniqueVector(m.vertices);
    verts.resize(4);
    for (std::size_t i = 0; i < verts.size(); ++i) {
        const float f = static_cast<float>(i);
        verts[i].position = {f, f * 2, -f};
        verts[i].normal = {0, 1, 0};
        verts[i].uv = {f / 4, 1 - f / 4};
        verts[i].tangent = {1, 0, 0, -1};
        verts[i].boneIndices = {0, 1, 0, 0};
        verts[i].boneWeights = {0.75f, 0.25f, 0, 0};
    }
    makeUniqueVector(m.indices) = {0, 1, 2, 0, 2, 3};
    m.parts.resize(2);
    m.parts[0] = {0, 3, 0, {0, 0, -2}, {2, 4, 0}, 0};
    m.parts[1] = {3, 3, 1, {0, 0, -3}, {3, 6, 0}, -1};
    makeUniqueVector(m.colors) = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0x80808080u};
    m.materials.resize(2);
    m.materials[0].name = "Corteza";
    m.materials[0].baseColor = {0.5f, 0.4f, 0.3f, 1};
    m.materials[0].emissive = {0.1f, 0, 0};
    m.materials[0].metallic = 0.25f;
    m.materials[0].roughness = 0.7f;
    m.materials[0].occlusionStrength = 0.5f;
    m.materials[0].normalStrength = 2;
    m.materials[0].reflectance = 0.05f;
    m.materials[0].normalDirectX = true;
    m.materials[0].baseColorTexture = 0;
    m.materials[0].normalTexture = 1;
    m.materials[1].name = "Hojas";
    m.materials[1].transparent = true;
    m.materials[1].emissiveTexture = 7; // outside the list: still stored as it is
    m.textures.resize(2);
    m.textures[0].name = "corteza.png";
    m.textures[0].width = 2;
    m.textures[0].height = 1;
    m.textures[0].pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    m.textures[0].fileBytes = {9, 9, 9};
    m.textures[1].name = "normal.dds";
    m.textures[1].width = 8;
    m.textures[1].height = 8;
    m.textures[1].format = TextureFormat::Bc7;
    m.textures[1].mipLevels = 4;
    m.textures[1].pixels.assign(16 * 4 + 16 + 16 + 16, 0x5a);
    m.textures[1].isBumpMap = true;
    m.nodes = {{"Raiz", -1, {}}, {"Rama", 0, core::Mat4{}}};
    m.nodes[1].matrix.m[12] = 3;
    m.bones = {{"Rama", 1, core::Mat4{}}};
    m.bones[0].matrix.m[13] = -3;
    AnimationClip clip;
    clip.name = "Viento";
    clip.duration = 2.5f;
    AnimationChannel channel;
    channel.node = 1;
    channel.positions = {{0, {0, 0, 0}}, {1, {0, 1, 0}}};
    channel.rotations = {{0.5f, {0, 0, 0.7071f, 0.7071f}}};
    channel.scales = {{2, {1, 2, 1}}};
    clip.channels = {channel, AnimationChannel{}};
    m.animations = {clip};
    return m;
}

// The fields that a payload stores; everything else must be at its default after a read.
inline void expectSameModel(const asset::ModelData& a, const asset::ModelData& b,
                            const std::string& label) {
    EXPECT_EQ(a.name, b.name) << label;
    EXPECT_EQ(asset::itemsOf(a.vertices), asset::itemsOf(b.vertices)) << label;
    EXPECT_EQ(asset::itemsOf(a.indices), asset::itemsOf(b.indices)) << label;
    EXPECT_EQ(a.parts, b.parts) << label;
    EXPECT_EQ(asset::itemsOf(a.colors), asset::itemsOf(b.colors)) << label;
    EXPECT_EQ(a.materials, b.materials) << label;
    EXPECT_EQ(a.textures, b.textures) << label;
    EXPECT_EQ(a.nodes, b.nodes) << label;
    EXPECT_EQ(a.bones, b.bones) << label;
    EXPECT_EQ(a.animations, b.animations) << label;
}

} // namespace quorlan::test
