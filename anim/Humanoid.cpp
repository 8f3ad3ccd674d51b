// Stand-in until the humanoid rig lands: no role is ever found, so no skeleton is humanoid and
// the refusal names the clip's skeleton, the first one tested.
#include "anim/Humanoid.h"

namespace quorlan::anim {

HumanoidBoneTable humanoidBoneTable(const std::vector<asset::ModelNode>&) {
    return {};
}

bool retargetHumanoidClip(const std::vector<asset::ModelNode>& sourceNodes,
                          const asset::AnimationClip&,
                          const std::vector<asset::ModelNode>& targetNodes, asset::AnimationClip&,
                          std::string* error, float) {
    const char* reason = nullptr;
    if (!humanoidBoneTable(sourceNodes).humanoid) {
        reason = "el esqueleto del clip no es humanoide";
    } else if (!humanoidBoneTable(targetNodes).humanoid) {
        reason = "el modelo no es humanoide";
    }
    if (reason != nullptr && error != nullptr) {
        *error = reason;
    }
    return false;
}

} // namespace quorlan::anim
