// The animation clip record: the takes that a model brings along and that clip files hold. Each
// channel moves one node with its own lists of position, rotation and scale keys.
#pragma once

#include "core/Math.h"
#include "core/Uuid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorlan::asset {

// Keys are plain 16- and 20-byte records, so cooked files store and read a key list as one block.
struct Vec3Key {
    float time = 0; // seconds from the start of the clip
    core::Vec3 value;
    friend bool operator==(const Vec3Key&, const Vec3Key&) = default;
};

struct QuatKey {
    float time = 0;
    core::Vec4 value = core::kIdentityQuat; // x, y, z, w
    friend bool operator==(const QuatKey&, const QuatKey&) = default;
};

static_assert(sizeof(Vec3Key) == 16, "a position or scale key is 16 bytes on disk");
static_assert(sizeof(QuatKey) == 20, "a rotation key is 20 bytes on disk");

struct AnimationChannel {
    // Index into the model's node list; -1 until a node is chosen.
    std::int32_t node = -1;
    // Each list ascends by time; any of the three may be empty.
    std::vector<Vec3Key> positions;
    std::vector<QuatKey> rotations;
    std::vector<Vec3Key> scales;

    friend bool operator==(const AnimationChannel&, const AnimationChannel&) = default;
};

struct AnimationClip {
    std::string name;
    float duration = 0; // seconds
    std::vector<AnimationChannel> channels;
    // The identity of the clip file it was read from; zero for a clip that has none yet. Saving
    // keeps it, so controllers that name the file still find it.
    Uuid uuid;

    friend bool operator==(const AnimationClip&, const AnimationClip&) = default;
};

} // namespace quorlan::asset
