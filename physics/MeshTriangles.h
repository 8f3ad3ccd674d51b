// The triangles a mesh collider takes from a model: every position, and the index triples that
// name existing vertices, each wound the way its vertex normals point.
#pragma once

#include "assets/ModelData.h"
#include "core/Math.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quorlan::physics {

struct MeshTriangles {
    std::vector<core::Vec3> positions;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

MeshTriangles modelTriangles(const std::vector<asset::SkinnedVertex>& vertices,
                             const std::vector<std::uint32_t>& indices);

} // namespace quorlan::physics
