// Small skinned models for the animation tests and benchmarks: a chain of nodes, bones whose
// inverse bind matrices undo the rest pose, and clips that move them.
#pragma once

#include "assets/ModelData.h"

#include <cstdint>
#include <string>

namespace quorlan::test {

inline core::Mat4 translation(float x, float y, float z) {
    core::Mat4 m;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// A chain of `nodeCount` nodes, each one unit above its parent (node i's parent is i - 1), and
// one bone on each of the first `boneCount` nodes whose inverse bind undoes the rest pose.
inline asset::ModelData chainModel(int nodeCount, int boneCount) {
    asset::ModelData model;
    for (int i = 0; i < nodeCount; ++i) {
        asset::ModelNode node;
        node.name = "n" + std::to_string(i);
        node.index = i - 1;
        node.matrix = i == 0 ? core::Mat4{} : translation(0, 1, 0);
        model.nodes.push_back(node);
    }
    for (int b = 0; b < boneCount; ++b) {
        asset::ModelNode bone;
        bone.name = model.nodes[static_cast<std::size_t>(b)].name;
        bone.index = b;
        bone.matrix = translation(0, -static_cast<float>(b), 0);
        model.bones.push_back(bone);
    }
    return model;
}

// Two keys on one node: position from (0, 0, 0) at 0 s to `to` at `duration`, and a turn about
// z from none to a quarter turn over the same time.
inline asset::AnimationChannel moveAndTurn(std::int32_t node, core::Vec3 to, float duration) {
    asset::AnimationChannel c;
    c.node = node;
    c.positions = {{0, {0, 0, 0}}, {duration, to}};
    c.rotations = {{0, {0, 0, 0, 1}}, {duration, {0, 0, 0.70710677f, 0.70710677f}}};
    return c;
}

} // namespace quorlan::test
