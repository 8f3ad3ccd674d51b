// The pose of one model: samples one of its clips, or a weighted blend of several, into a local
// and a global matrix per node and a skinning matrix per bone. Render sync keeps one per animated
// actor; motion matching builds its own to sample database poses. It reads its model and does not
// own it, and it allocates only when built, on the first blend of each clip and when a blend has
// more sources than ever before.
#pragma once

#include "assets/ModelData.h"
#include "core/Math.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorlan::anim {

struct ClipSample {
    std::int32_t clip = -1; // index into the model's animations
    float time = 0;         // seconds into that clip, already wrapped by the caller
    float weight = 0;
};

struct Animator {
    // One entry of a blend: a clip (or none, for the rest pose) and its node-to-channel map.
    struct BlendSource {
        const asset::AnimationClip* clip = nullptr;
        const std::vector<std::int32_t>* channels = nullptr;
        float time = 0;
        float weight = 0;
    };

    explicit Animator(const asset::ModelData& model);

    // Null makes every call a no-op, except that setTime still stores the time.
    const asset::ModelData* model = nullptr;
    std::int32_t clip = -1; // -1: rest pose
    bool loop = true;
    float time = 0;
    float speed = 1;
    // Per node, the current clip's channel that drives it, -1 for none.
    std::vector<std::int32_t> nodeChannel;
    // Per clip of the model, the same map, built on the first blend that uses the clip.
    std::vector<std::vector<std::int32_t>> clipChannelMaps;
    std::vector<core::Vec3> bindTranslation;
    std::vector<core::Vec4> bindRotation;
    std::vector<core::Vec3> bindScale;
    std::vector<BlendSource> blendScratch;
    std::vector<core::Mat4> localMatrices;
    std::vector<core::Mat4> globalMatrices;
    std::vector<core::Mat4> skinMatrices;

    // An index outside the model's clips selects the rest pose; playing the current clip
    // restarts it.
    void play(std::int32_t clipIndex, bool loops);
    void setTime(float seconds);
    // Moves the clock by dt * speed, wrapping a looping clip and holding one that does not at its
    // end (a clock run backwards past the start continues from the end), then evaluates.
    void advance(float dt);
    // The same clock step without evaluating.
    void advanceTime(float dt);
    void evaluate();
    // The pose of samples[0..count), weights normalised by their total. The current clip and
    // clock are neither used nor changed.
    void evaluateBlend(const ClipSample* samples, std::size_t count);
    // Globals from the local matrices, parents first, then the skinning matrices: the step after
    // anything that edited the local pose.
    void updateGlobalPose();

private:
    void stepClock(float dt);
    void computeGlobals();
    void computeSkinning();
};

// The box around the model's skinned vertices posed by `skinMatrices`.
core::Aabb computePoseBounds(const asset::ModelData& model,
                             const std::vector<core::Mat4>& skinMatrices);

} // namespace quorlan::anim
