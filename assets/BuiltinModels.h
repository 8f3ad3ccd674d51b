// The models every project has without a file: the five primitives and the two controller meshes,
// identified by fixed Uuids and generated on request, each a complete model with one part, one
// material, one node and one bone.
#pragma once

#include "assets/AssetEntry.h"
#include "assets/ModelAsset.h"
#include "assets/ModelData.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace quorlan::assets {

// True for the Uuids of the built-in models.
bool isBuiltinModelUuid(const Uuid& id);

// A freshly generated model for a built-in Uuid; null for any other.
std::shared_ptr<ModelAsset> builtinModel(const Uuid& id);

// The registry entries of the built-in models in their fixed order: Cube, Sphere, Plane,
// Cylinder, Capsule and the left and right controllers. Kind 1, no path, size 0.
const std::vector<AssetEntry>& builtinModelEntries();

// The finished cylinder (radius 0.5, height 2) or capsule (radius 0.5, poles at y = -1 and 1).
asset::ModelData buildPrimitiveMesh(bool capsule);

// A finished controller model from its tables: positions in 0.1 mm, normals in 1/127, and
// 4,470 triangles of three indices below `vertexCount`.
asset::ModelData buildControllerMesh(const std::int16_t* positions, const std::int8_t* normals,
                                     std::uint32_t vertexCount, const std::uint16_t* indices,
                                     std::string_view name);

} // namespace quorlan::assets
