// Animator controller files (.qlanimator): one JSON document, keys in byte order, written with a
// two-blank indent. The player only reads them; the writer fixes what the reader has to accept.
#pragma once

#include "ecs/AnimatorController.h"

#include <filesystem>
#include <string>

namespace quorlan::anim {

// Replaces `controller` as a whole on success. False, with `controller` untouched and the reason
// in `error`, when the file cannot be opened or holds no JSON object; anything else in it is
// tolerated (unknown keys, values of the wrong kind, transitions to states that do not exist).
bool loadAnimatorController(const std::filesystem::path& path, ecs::AnimatorController& controller,
                            std::string* error = nullptr);

// A controller without an identity is written with a new one each time; the controller keeps its
// zero Uuid.
bool saveAnimatorController(const ecs::AnimatorController& controller,
                            const std::filesystem::path& path, std::string* error = nullptr);

} // namespace quorlan::anim
