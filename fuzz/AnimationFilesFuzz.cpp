// Arbitrary bytes as a clip file and as an animator controller file. A refused file names its
// reason and leaves the caller's clip or controller alone; an accepted controller keeps its index
// rules, and what was read is run through the animator and the state machine.
// Fuzz areas: anim
#include "FuzzInput.h"
#include "anim/AnimationClipFile.h"
#include "anim/Animator.h"
#include "anim/AnimatorControllerFile.h"
#include "anim/AnimatorStateMachine.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quorlan;

namespace {

asset::ModelData skeleton() {
    asset::ModelData model;
    for (const char* name : {"raiz", "cadera", "rodilla", "pie"}) {
        asset::ModelNode node;
        node.name = name;
        node.index = static_cast<std::int32_t>(model.nodes.size()) - 1;
        model.nodes.push_back(node);
    }
    asset::ModelNode bone;
    bone.index = 2;
    model.bones.push_back(bone);
    return model;
}

void checkClip(const std::filesystem::path& path) {
    asset::ModelData model = skeleton();
    asset::AnimationClip clip;
    clip.name = "previo";
    std::string error;
    if (!anim::loadAnimationClip(path, model, clip, &error)) {
        if (error.empty() || clip.name != "previo" || !clip.channels.empty()) {
            std::abort();
        }
        return;
    }
    for (const asset::AnimationChannel& c : clip.channels) {
        if (c.node < 0 || c.node >= static_cast<std::int32_t>(model.nodes.size())) {
            std::abort();
        }
    }
    model.animations.push_back(clip);
    anim::Animator animator(model);
    animator.play(0, true);
    for (float t : {-1.0f, 0.0f, 0.5f, 1e6f}) {
        animator.setTime(t);
        animator.advance(0.016f);
    }
    const anim::ClipSample samples[] = {{0, 0.25f, 1}, {-1, 0, 0.5f}};
    animator.evaluateBlend(samples, 2);
}

void checkController(const std::filesystem::path& path) {
    ecs::AnimatorController controller;
    controller.defaultState = 77;
    std::string error;
    if (!anim::loadAnimatorController(path, controller, &error)) {
        if (error.empty() || controller.defaultState != 77) {
            std::abort();
        }
        return;
    }
    const auto n = static_cast<std::int32_t>(controller.states.size());
    if (controller.defaultState < 0 || controller.defaultState > std::max(n - 1, 0)) {
        std::abort();
    }
    for (const ecs::AnimatorTransition& t : controller.transitions) {
        if (t.from < -1 || t.from >= n || t.to < 0 || t.to >= n || !(t.duration >= 0)) {
            std::abort();
        }
    }
    anim::AnimatorStateMachine machine;
    std::vector<float> weights;
    for (int frame = 0; frame < 8; ++frame) {
        machine.stateTime += 0.3f;
        machine.update(controller, frame % 3 == 0 ? 0.0f : 1.0f);
        for (const ecs::AnimatorParameter& p : controller.parameters) {
            machine.parameters[p.name] = static_cast<float>(frame % 2);
        }
    }
    for (const ecs::AnimatorState& s : controller.states) {
        anim::BlendTree::computeWeights(s, 0.5f, -0.5f, weights);
        if (weights.size() != s.children.size()) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::MemoryFile file(data, size);
    if (!file.valid()) {
        return 0;
    }
    checkClip(file.path());
    checkController(file.path());
    return 0;
}
