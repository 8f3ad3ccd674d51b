#include "assets/ModelData.h"

#include <cmath>
#include <utility>

namespace quorlan::asset {
namespace {

using core::Vec3;

constexpr float kFar = 1e30f;

Vec3 normalizeOrZero(const Vec3& v) {
    const float len = core::length(v);
    return len > 1e-6f ? v * (1.0f / len) : Vec3{};
}

void boundParts(std::vector<ModelPart>& parts, const std::vector<SkinnedVertex>& vertices,
                const std::vector<std::uint32_t>& indices) {
    for (ModelPart& part : parts) {
        Vec3 lo{kFar, kFar, kFar};
        Vec3 hi{-kFar, -kFar, -kFar};
        const std::uint64_t end = std::uint64_t{part.firstIndex} + part.indexCount;
        for (std::uint64_t i = part.firstIndex; i < end && i < indices.size(); ++i) {
            const std::uint32_t v = indices[i];
            if (v >= vertices.size()) {
                continue;
            }
            const Vec3& p = vertices[v].position;
            lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
            hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
        }
        part.boundsMin = lo;
        part.boundsMax = hi;
    }
}

} // namespace

ModelData::ModelData(ModelData&& other) noexcept {
    *this = std::move(other);
}

ModelData& ModelData::operator=(ModelData&& other) noexcept {
    if (this != &other) {
        name = std::exchange(other.name, {});
        vertices = std::exchange(other.vertices, {});
        indices = std::exchange(other.indices, {});
        parts = std::exchange(other.parts, {});
        colors = std::exchange(other.colors, {});
        materials = std::exchange(other.materials, {});
        textures = std::exchange(other.textures, {});
        nodes = std::exchange(other.nodes, {});
        bones = std::exchange(other.bones, {});
        animations = std::exchange(other.animations, {});
        lodIndices = std::exchange(other.lodIndices, {});
        lods = std::exchange(other.lods, {});
        lightmapUvs = std::exchange(other.lightmapUvs, {});
        lightmapKey = std::exchange(other.lightmapKey, 0);
    }
    return *this;
}

std::int32_t ModelData::findNode(std::string_view nodeName) const {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].name == nodeName) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

void ModelData::addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::vector<std::uint32_t>& list = makeUniqueVector(indices);
    list.push_back(a);
    list.push_back(b);
    list.push_back(c);
}

void ModelData::updatePartBounds() {
    boundParts(parts, itemsOf(vertices), itemsOf(indices));
    for (ModelLod& lod : lods) {
        boundParts(lod.parts, itemsOf(vertices), itemsOf(lodIndices));
    }
}

ModelData ModelData::finishPrimitive(std::string_view modelName) {
    std::vector<SkinnedVertex>& verts = makeUniqueVector(vertices);
    const std::vector<std::uint32_t>& list = itemsOf(indices);

    // Tangent frame: accumulate each triangle's UV directions on its corners, then make the
    // tangent orthogonal to the normal.
    std::vector<Vec3> tan(verts.size());
    std::vector<Vec3> bitan(verts.size());
    for (std::size_t t = 0; t + 3 <= list.size(); t += 3) {
        const std::uint32_t i0 = list[t], i1 = list[t + 1], i2 = list[t + 2];
        if (i0 >= verts.size() || i1 >= verts.size() || i2 >= verts.size()) {
            continue;
        }
        const Vec3 e1 = verts[i1].position - verts[i0].position;
        const Vec3 e2 = verts[i2].position - verts[i0].position;
        const float du1 = verts[i1].uv.x - verts[i0].uv.x;
        const float dv1 = verts[i1].uv.y - verts[i0].uv.y;
        const float du2 = verts[i2].uv.x - verts[i0].uv.x;
        const float dv2 = verts[i2].uv.y - verts[i0].uv.y;
        const float det = du1 * dv2 - du2 * dv1;
        if (std::fabs(det) < 1e-12f) {
            continue;
        }
        const float f = 1.0f / det;
        const Vec3 t3 = (e1 * dv2 - e2 * dv1) * f;
        const Vec3 b3 = (e2 * du1 - e1 * du2) * f;
        for (std::uint32_t v : {i0, i1, i2}) {
            tan[v] = tan[v] + t3;
            bitan[v] = bitan[v] + b3;
        }
    }
    for (std::size_t v = 0; v < verts.size(); ++v) {
        const Vec3 n = verts[v].normal;
        const Vec3 t = tan[v] - n * core::dot(n, tan[v]);
        Vec3 tangent;
        if (core::length(t) >= 1e-8f) {
            tangent = t * (1.0f / core::length(t));
        } else {
            const Vec3 axis = std::fabs(n.y) < 0.99f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
            tangent = normalizeOrZero(core::cross(axis, n));
        }
        const float w = core::dot(core::cross(n, tangent), bitan[v]) < 0 ? -1.0f : 1.0f;
        verts[v].tangent = {tangent.x, tangent.y, tangent.z, w};
    }

    name = std::string(modelName);
    nodes.push_back(ModelNode{name, -1, core::Mat4{}});
    bones.push_back(ModelNode{name, 0, core::Mat4{}});
    ModelMaterial material;
    material.name = "Default";
    material.baseColor = {0.6f, 0.6f, 0.6f, 1.0f};
    material.metallic = 0;
    material.roughness = 0.5f;
    materials.push_back(std::move(material));
    ModelPart part;
    part.firstIndex = 0;
    part.indexCount = static_cast<std::uint32_t>(list.size());
    part.material = 0;
    part.node = 0;
    parts.push_back(part);
    updatePartBounds();
    return std::move(*this);
}

} // namespace quorlan::asset
