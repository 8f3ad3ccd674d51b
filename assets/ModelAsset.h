// The asset database's model: built once from a cooked container (or generated, for a built-in
// model) and from then on only read, through a shared pointer to const that every holder shares.
#pragma once

#include "assets/CookedData.h"
#include "assets/ModelData.h"
#include "core/Uuid.h"

#include <memory>
#include <string>
#include <vector>

namespace quorlan::assets {

struct ModelAsset {
    Uuid uuid;
    std::string name; // UTF-8
    std::vector<SceneNode> nodes;
    // One per piece of the container, in stored order.
    std::vector<std::shared_ptr<const asset::ModelData>> pieces;
    bool animated = false;
    std::vector<std::string> animationNames;
};

} // namespace quorlan::assets
