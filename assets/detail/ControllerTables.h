// The read-only mesh tables of the two built-in controller models (generated data).
#pragma once

#include <cstdint>

namespace quorlan::assets::detail {

constexpr std::uint32_t kLeftControllerVertices = 3342;
constexpr std::uint32_t kRightControllerVertices = 3340;
constexpr std::uint32_t kControllerTriangles = 4470;

// Three values per vertex (x, y, z): positions in 0.1 mm, normals in units of 1/127.
extern const std::int16_t kLeftControllerPositions[kLeftControllerVertices * 3];
extern const std::int8_t kLeftControllerNormals[kLeftControllerVertices * 3];
extern const std::uint16_t kLeftControllerIndices[kControllerTriangles * 3];
extern const std::int16_t kRightControllerPositions[kRightControllerVertices * 3];
extern const std::int8_t kRightControllerNormals[kRightControllerVertices * 3];
extern const std::uint16_t kRightControllerIndices[kControllerTriangles * 3];

} // namespace quorlan::assets::detail
