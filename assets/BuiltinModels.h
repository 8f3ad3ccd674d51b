// The models every project has without a file: the five primitives and the two controller meshes,
// identified by fixed Uuids.
#pragma once

#include "assets/AssetEntry.h"

#include <vector>

namespace quorlan::assets {

// True for the Uuids of the built-in models.
bool isBuiltinModelUuid(const Uuid& id);

// The registry entries of the built-in models in their fixed order: Cube, Sphere, Plane,
// Cylinder, Capsule and the left and right controllers. Kind 1, no path, size 0.
const std::vector<AssetEntry>& builtinModel();

} // namespace quorlan::assets
