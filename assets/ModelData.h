// The one in-memory form of a model: a single indexed triangle mesh cut into parts, with its
// materials, textures, node hierarchy, skin, clips, colours, levels of detail and lightmap UVs.
// Every model producer fills it, every cooked format stores it and every consumer reads it.
#pragma once

#include "assets/AnimationClip.h"
#include "core/Math.h"
#include "gfx/TextureData.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quorlan::asset {

// The bulk arrays are shared between copies of a model and copied only on the first write
// (makeUniqueVector). A null pointer reads as an empty array.
template <typename T> using SharedVector = std::shared_ptr<std::vector<T>>;

// The array behind a shared member, or one program-wide empty array when the member is null.
template <typename T> const std::vector<T>& itemsOf(const SharedVector<T>& shared) {
    static const std::vector<T> empty;
    return shared ? *shared : empty;
}

// The only way to get a writable array out of a shared member: an absent one is created, one
// that another owner still holds is copied first.
template <typename T> std::vector<T>& makeUniqueVector(SharedVector<T>& shared) {
    if (!shared) {
        shared = std::make_shared<std::vector<T>>();
    } else if (shared.use_count() >= 2) {
        shared = std::make_shared<std::vector<T>>(*shared);
    }
    return *shared;
}

// Cooked files hold vertices and parts exactly as they lie in memory, one block per array, so
// these records must keep their size and have no padding.
struct SkinnedVertex {
    core::Vec3 position;
    core::Vec3 normal;
    core::Vec2 uv;
    core::Vec4 tangent{1, 0, 0, 1}; // w is the handedness, +1 or -1
    std::array<std::uint32_t, 4> boneIndices{};
    std::array<float, 4> boneWeights{};

    friend bool operator==(const SkinnedVertex&, const SkinnedVertex&) = default;
};

struct ModelPart {
    std::uint32_t firstIndex = 0; // into indices, or lodIndices for a level of detail
    std::uint32_t indexCount = 0;
    std::uint32_t material = 0;
    core::Vec3 boundsMin;
    core::Vec3 boundsMax;
    std::int32_t node = -1;

    friend bool operator==(const ModelPart&, const ModelPart&) = default;
};

static_assert(sizeof(SkinnedVertex) == 80 && std::is_trivially_copyable_v<SkinnedVertex> &&
                  std::is_standard_layout_v<SkinnedVertex>,
              "a vertex is 80 bytes on disk");
static_assert(sizeof(ModelPart) == 40 && std::is_trivially_copyable_v<ModelPart> &&
                  std::is_standard_layout_v<ModelPart>,
              "a part is 40 bytes on disk");

// Texture indices are -1 for none; an index outside the model's textures also counts as none.
struct ModelMaterial {
    std::string name;
    core::Vec4 baseColor{1, 1, 1, 1};
    core::Vec3 emissive;
    float metallic = 0;
    float roughness = 0.8f;
    float occlusionStrength = 1;
    float normalStrength = 1;
    float reflectance = 0.04f;
    bool normalDirectX = false; // the normal texture's green channel points down
    // Above 0 with an occlusion texture: that slot holds heights, drawn as relief this high.
    float occlusionTextureScale = 0;
    bool surfaceFlag = false; // relief by tessellation where the pass can, else parallax
    float surfaceSteps = 16;
    std::uint8_t surfaceLevel = 1;
    // 0 standard, 1 clearcoat, 2 cloth, 3 subsurface, 4 anisotropic, 5 transmission, 6 hair.
    std::int32_t shadingModel = 0;
    float specularTint = 0;
    float clearcoat = 1;
    float clearcoatRoughness = 0.05f;
    float sheen = 1;
    float sheenTint = 0.5f;
    float subsurface = 1;
    float translucency = 0.5f;
    float subsurfaceThickness = 0.05f;
    float anisotropy = 0.8f;
    float anisotropyRotation = 0; // degrees
    float hairShift = 0.6f;
    float hairSecondary = 0.5f;
    float ior = 1.5f;
    float transmissionThickness = 0.02f;
    std::uint8_t shadingMode = 0;
    bool transparent = false;
    std::uint8_t blendMode = 0;
    std::uint8_t shaderFlag = 0;
    std::uint8_t extraShadingFlag = 0;
    std::int32_t baseColorTexture = -1;
    std::int32_t metallicRoughnessTexture = -1;
    std::int32_t normalTexture = -1;
    std::int32_t occlusionTexture = -1;
    std::int32_t emissiveTexture = -1;
    std::int32_t surfaceShader = -1;
    std::array<core::Vec4, 16> shaderValues{};
    std::array<std::int32_t, 4> shaderTextures{-1, -1, -1, -1};
    std::array<std::int32_t, 2> renderTextures{-1, -1}; // base colour slot, emissive slot
    core::Vec4 uvTransform{1, 1, 0, 0};                 // scale u, v; offset u, v

    friend bool operator==(const ModelMaterial&, const ModelMaterial&) = default;
};

// An entry of `nodes` or of `bones`. In `nodes`, `index` is the parent (-1 for a root) and
// `matrix` the local transform; in `bones`, `index` is the bone's node (-1 when not found) and
// `matrix` the inverse bind matrix, from model space to the bone's space.
struct ModelNode {
    std::string name;
    std::int32_t index = -1;
    core::Mat4 matrix;

    friend bool operator==(const ModelNode&, const ModelNode&) = default;
};

struct ModelLod {
    std::vector<ModelPart> parts; // ranges of lodIndices
    float error = 0;              // simplification error in model units

    friend bool operator==(const ModelLod&, const ModelLod&) = default;
};

// Producers keep these promises and consumers may rely on them: indices are below the vertex
// count and come in threes; every part's range lies inside its index array and its material
// exists; weighted bone indices exist; colours and lightmap UVs are empty or one per vertex;
// a node's parent comes before it.
struct ModelData {
    std::string name;
    SharedVector<SkinnedVertex> vertices;
    SharedVector<std::uint32_t> indices; // three per triangle
    std::vector<ModelPart> parts;
    SharedVector<std::uint32_t> colors; // RGBA8, red in the low byte
    std::vector<ModelMaterial> materials;
    std::vector<TextureData> textures;
    std::vector<ModelNode> nodes;
    std::vector<ModelNode> bones;
    std::vector<AnimationClip> animations;
    SharedVector<std::uint32_t> lodIndices; // every level of detail above level 0
    std::vector<ModelLod> lods;             // levels 1, 2, ...
    std::vector<core::Vec2> lightmapUvs;    // (-1, -1) for a vertex without one
    std::uint64_t lightmapKey = 0;

    ModelData() = default;
    ModelData(const ModelData&) = default;
    ModelData& operator=(const ModelData&) = default;
    // A moved-from model is back at its default state.
    ModelData(ModelData&& other) noexcept;
    ModelData& operator=(ModelData&& other) noexcept;

    std::size_t vertexCount() const { return itemsOf(vertices).size(); }
    std::size_t indexCount() const { return itemsOf(indices).size(); }

    // Index of the node called `nodeName`; -1 when there is none.
    std::int32_t findNode(std::string_view nodeName) const;

    // Appends one triangle, a then b then c.
    void addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);

    // Recomputes every part's box (and those of the levels of detail) from the vertices its
    // indices reach; a part without indices gets min (1e30, ...) and max (-1e30, ...). Indices
    // outside the arrays are passed over.
    void updatePartBounds();

    // Completes a bare mesh of vertices and indices as a built-in model: tangents from the UVs,
    // one node, one bone, the "Default" material and one part over every index, with its box.
    // The result takes everything; this model is left empty.
    ModelData finishPrimitive(std::string_view modelName);
};

} // namespace quorlan::asset
