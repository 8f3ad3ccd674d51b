// Clip files (.qlanim): a header line with the clip's identity, name and length, then a body with
// its channels, which name their nodes, and the skeleton of the model they were saved for. A
// clip file fits any model whose nodes bear the same names.
#pragma once

#include "assets/AnimationClip.h"
#include "assets/ModelData.h"

#include <filesystem>
#include <string>

namespace quorlan::anim {

// Reads the clip at `path` for `model`, binding channels to its nodes by name; channels that
// name none of them are dropped. False, with `clip` untouched and the reason in `error`, when the
// file cannot be opened or is damaged. A refused conversion from another skeleton still reads by
// name and returns true, with the refusal in `error`.
bool loadAnimationClip(const std::filesystem::path& path, const asset::ModelData& model,
                       asset::AnimationClip& clip, std::string* error = nullptr);

// Writes `clip`, whose channels index `model`'s nodes, atomically. The file keeps the clip's
// identity; a clip without one gets a new one.
bool saveAnimationClip(const asset::ModelData& model, const asset::AnimationClip& clip,
                       const std::filesystem::path& path, std::string* error = nullptr);

} // namespace quorlan::anim
