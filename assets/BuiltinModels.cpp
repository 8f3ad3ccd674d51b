#include "assets/BuiltinModels.h"

#include "assets/detail/ControllerTables.h"

#include <cmath>

namespace quorlan::assets {
namespace {

using asset::ModelData;
using asset::SkinnedVertex;
using core::Vec2;
using core::Vec3;

constexpr std::uint64_t kBuiltinHigh = 0x00000000c0be0000ull;
constexpr float kPi = 3.1415927f;

struct Builtin {
    const char* name;
    std::uint64_t low;
};

constexpr Builtin kBuiltins[] = {
    {"Cube", 0x8000000000000001ull},
    {"Sphere", 0x8000000000000002ull},
    {"Plane", 0x8000000000000003ull},
    {"Cylinder", 0x8000000000000004ull},
    {"Capsule", 0x8000000000000005ull},
    {"Quest 3 Controller (Left)", 0x8000000000000010ull},
    {"Quest 3 Controller (Right)", 0x8000000000000011ull},
};

Vec3 normalized(const Vec3& v) {
    const float len = core::length(v);
    return len > 1e-6f ? v * (1.0f / len) : Vec3{};
}

// Appends a vertex bound wholly to bone 0, its tangent left for finishPrimitive.
std::uint32_t addVertex(ModelData& mesh, const Vec3& position, const Vec3& normal, const Vec2& uv) {
    std::vector<SkinnedVertex>& vertices = asset::makeUniqueVector(mesh.vertices);
    SkinnedVertex v;
    v.position = position;
    v.normal = normal;
    v.uv = uv;
    v.boneWeights = {1, 0, 0, 0};
    vertices.push_back(v);
    return static_cast<std::uint32_t>(vertices.size() - 1);
}

// Two triangles per cell of a row-major grid of (rows + 1) x (columns + 1) vertices starting at
// `first`; `flip` winds them the other way.
void addGridTriangles(ModelData& mesh, std::uint32_t first, std::uint32_t rows,
                      std::uint32_t columns, bool flip) {
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            const std::uint32_t a = first + r * (columns + 1) + c;
            const std::uint32_t b = a + columns + 1;
            if (flip) {
                mesh.addTriangle(a, a + 1, b + 1);
                mesh.addTriangle(a, b + 1, b);
            } else {
                mesh.addTriangle(a, b, b + 1);
                mesh.addTriangle(a, b + 1, a + 1);
            }
        }
    }
}

ModelData buildCube() {
    ModelData mesh;
    const Vec3 faces[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : faces) {
        const Vec3 up = std::fabs(n.y) > 0.5f ? Vec3{0, 0, n.y > 0 ? -1.0f : 1.0f} : Vec3{0, 1, 0};
        const Vec3 r = core::cross(up, n);
        const Vec3 q = core::cross(n, r);
        const std::uint32_t p0 = addVertex(mesh, (n - r - q) * 0.5f, n, {0, 1});
        const std::uint32_t p1 = addVertex(mesh, (n + r - q) * 0.5f, n, {1, 1});
        const std::uint32_t p2 = addVertex(mesh, (n + r + q) * 0.5f, n, {1, 0});
        const std::uint32_t p3 = addVertex(mesh, (n - r + q) * 0.5f, n, {0, 0});
        mesh.addTriangle(p0, p1, p2);
        mesh.addTriangle(p0, p2, p3);
    }
    return mesh.finishPrimitive("Cube");
}

ModelData buildSphere() {
    constexpr std::uint32_t kRings = 24;
    constexpr std::uint32_t kColumns = 48;
    ModelData mesh;
    for (std::uint32_t r = 0; r <= kRings; ++r) {
        const float theta = (static_cast<float>(r) / kRings) * kPi;
        for (std::uint32_t s = 0; s <= kColumns; ++s) {
            const float phi = 2 * (static_cast<float>(s) / kColumns) * kPi;
            const Vec3 dir{std::cos(phi) * std::sin(theta), std::cos(theta),
                           -std::sin(phi) * std::sin(theta)};
            addVertex(mesh, dir * 0.5f, normalized(dir),
                      {static_cast<float>(s) / kColumns, static_cast<float>(r) / kRings});
        }
    }
    addGridTriangles(mesh, 0, kRings, kColumns, false);
    return mesh.finishPrimitive("Sphere");
}

ModelData buildPlane() {
    constexpr std::uint32_t kCells = 10;
    ModelData mesh;
    for (std::uint32_t j = 0; j <= kCells; ++j) {
        for (std::uint32_t i = 0; i <= kCells; ++i) {
            const float u = static_cast<float>(i) / kCells;
            const float v = static_cast<float>(j) / kCells;
            addVertex(mesh, {u * 10 - 5, 0, v * 10 - 5}, {0, 1, 0}, {u, v});
        }
    }
    addGridTriangles(mesh, 0, kCells, kCells, false);
    return mesh.finishPrimitive("Plane");
}

} // namespace

bool isBuiltinModelUuid(const Uuid& id) {
    if (id.high != kBuiltinHigh) {
        return false;
    }
    return (id.low >= 0x8000000000000001ull && id.low <= 0x8000000000000005ull) ||
           id.low == 0x8000000000000010ull || id.low == 0x8000000000000011ull;
}

std::shared_ptr<ModelAsset> builtinModel(const Uuid& id) {
    if (!isBuiltinModelUuid(id)) {
        return nullptr;
    }
    ModelData model;
    switch (id.low) {
    case 0x8000000000000001ull:
        model = buildCube();
        break;
    case 0x8000000000000002ull:
        model = buildSphere();
        break;
    case 0x8000000000000003ull:
        model = buildPlane();
        break;
    case 0x8000000000000004ull:
        model = buildPrimitiveMesh(false);
        break;
    case 0x8000000000000005ull:
        model = buildPrimitiveMesh(true);
        break;
    case 0x8000000000000010ull:
        model = buildControllerMesh(detail::kLeftControllerPositions,
                                    detail::kLeftControllerNormals, detail::kLeftControllerVertices,
                                    detail::kLeftControllerIndices, kBuiltins[5].name);
        break;
    default:
        model = buildControllerMesh(
            detail::kRightControllerPositions, detail::kRightControllerNormals,
            detail::kRightControllerVertices, detail::kRightControllerIndices, kBuiltins[6].name);
        break;
    }
    auto asset = std::make_shared<ModelAsset>();
    asset->uuid = id;
    asset->name = model.name;
    SceneNode node;
    node.name = model.name;
    node.piece = 0;
    asset->nodes.push_back(std::move(node));
    asset->pieces.push_back(std::make_shared<const ModelData>(std::move(model)));
    return asset;
}

const std::vector<AssetEntry>& builtinModelEntries() {
    static const std::vector<AssetEntry> entries = [] {
        std::vector<AssetEntry> list;
        for (const Builtin& b : kBuiltins) {
            AssetEntry entry;
            entry.uuid = Uuid{kBuiltinHigh, b.low};
            entry.kind = static_cast<std::int32_t>(AssetKind::Model);
            entry.name = b.name;
            list.push_back(std::move(entry));
        }
        return list;
    }();
    return entries;
}

ModelData buildPrimitiveMesh(bool capsule) {
    constexpr std::uint32_t kColumns = 48;
    constexpr float kRadius = 0.5f;
    const float h = capsule ? 0.5f : 1.0f;
    ModelData mesh;
    for (std::uint32_t i = 0; i <= kColumns; ++i) {
        const float t = static_cast<float>(i) / kColumns;
        const float phi = 2 * t * kPi;
        const Vec3 normal = normalized({std::cos(phi), 0, -std::sin(phi)});
        addVertex(mesh, {kRadius * std::cos(phi), h, -kRadius * std::sin(phi)}, normal, {t, 0});
        addVertex(mesh, {kRadius * std::cos(phi), -h, -kRadius * std::sin(phi)}, normal, {t, 1});
    }
    for (std::uint32_t i = 0; i < kColumns; ++i) {
        const std::uint32_t f = 2 * i;
        mesh.addTriangle(f, f + 1, f + 3);
        mesh.addTriangle(f, f + 3, f + 2);
    }
    for (const float sign : {1.0f, -1.0f}) {
        if (!capsule) {
            const Vec3 normal{0, sign, 0};
            const std::uint32_t c = addVertex(mesh, {0, sign, 0}, normal, {0.5f, 0.5f});
            const std::uint32_t q = c + 1;
            for (std::uint32_t k = 0; k <= kColumns; ++k) {
                const float phi = 2 * (static_cast<float>(k) / kColumns) * kPi;
                addVertex(mesh, {kRadius * std::cos(phi), sign, -kRadius * std::sin(phi)}, normal,
                          {0.5f + 0.5f * std::cos(phi), 0.5f + 0.5f * std::sin(phi)});
            }
            for (std::uint32_t k = 0; k < kColumns; ++k) {
                if (sign > 0) {
                    mesh.addTriangle(c, q + k, q + k + 1);
                } else {
                    mesh.addTriangle(c, q + k + 1, q + k);
                }
            }
            continue;
        }
        constexpr std::uint32_t kRings = 12;
        const auto q = static_cast<std::uint32_t>(mesh.vertexCount());
        for (std::uint32_t g = 0; g <= kRings; ++g) {
            const float theta = (static_cast<float>(g) / kRings) * kPi / 2;
            for (std::uint32_t j = 0; j <= kColumns; ++j) {
                const float phi = 2 * (static_cast<float>(j) / kColumns) * kPi;
                const Vec3 dir{std::cos(phi) * std::sin(theta), sign * std::cos(theta),
                               -std::sin(phi) * std::sin(theta)};
                addVertex(mesh, dir * kRadius + Vec3{0, sign * h, 0}, normalized(dir),
                          {static_cast<float>(j) / kColumns, static_cast<float>(g) / kRings});
            }
        }
        addGridTriangles(mesh, q, kRings, kColumns, sign < 0);
    }
    return mesh.finishPrimitive(capsule ? "Capsule" : "Cylinder");
}

ModelData buildControllerMesh(const std::int16_t* positions, const std::int8_t* normals,
                              std::uint32_t vertexCount, const std::uint16_t* indices,
                              std::string_view name) {
    ModelData mesh;
    asset::makeUniqueVector(mesh.vertices).reserve(vertexCount);
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
        const std::int16_t* p = positions + 3 * v;
        const std::int8_t* n = normals + 3 * v;
        addVertex(mesh, Vec3{float(p[0]), float(p[1]), float(p[2])} * 1e-4f,
                  normalized(Vec3{n[0] / 127.0f, n[1] / 127.0f, n[2] / 127.0f}), {0, 0});
    }
    for (std::uint32_t i = 0; i + 3 <= detail::kControllerTriangles * 3; i += 3) {
        mesh.addTriangle(indices[i], indices[i + 1], indices[i + 2]);
    }
    ModelData model = mesh.finishPrimitive(name);
    asset::ModelMaterial& material = model.materials.front();
    material.name = "Mando";
    material.baseColor = {0.03f, 0.03f, 0.035f, 1.0f};
    material.roughness = 0.55f;
    return model;
}

} // namespace quorlan::assets
