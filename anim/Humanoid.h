// What the clip files need of the humanoid rig: whether a skeleton is humanoid, and the
// conversion of a clip between two humanoid skeletons. The rig itself is not built yet, so every
// skeleton answers "not humanoid" and every conversion is refused with its reason.
#pragma once

#include "assets/AnimationClip.h"
#include "assets/ModelData.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::anim {

inline constexpr int kHumanoidRoleCount = 22;

struct HumanoidBoneTable {
    // The node that plays each role, -1 when none does.
    std::array<std::int32_t, kHumanoidRoleCount> roles;
    // Every required role was found.
    bool humanoid = false;

    HumanoidBoneTable() { roles.fill(-1); }
};

HumanoidBoneTable humanoidBoneTable(const std::vector<asset::ModelNode>& nodes);

// Resamples `source` (whose channels index `sourceNodes`) onto `targetNodes` at `sampleRate`
// frames per second. False, with `target` untouched and the reason in `error`, when either
// skeleton is not humanoid.
bool retargetHumanoidClip(const std::vector<asset::ModelNode>& sourceNodes,
                          const asset::AnimationClip& source,
                          const std::vector<asset::ModelNode>& targetNodes,
                          asset::AnimationClip& target, std::string* error, float sampleRate);

} // namespace quorlan::anim
