#include "anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorlan::anim {
namespace {

using asset::AnimationChannel;
using asset::AnimationClip;
using core::Mat4;
using core::Quat;
using core::Vec3;

// Closer than this, two rotations interpolate linearly: the slerp weights lose precision.
constexpr float kSlerpThreshold = 0.9995f;
constexpr float kScaleFloor = 1e-8f;
constexpr float kMinBlendWeight = 0.00001f;

Vec3 lerp(const Vec3& a, const Vec3& b, float u) {
    return {a.x + u * (b.x - a.x), a.y + u * (b.y - a.y), a.z + u * (b.z - a.z)};
}

Quat slerp(const Quat& a, Quat b, float u) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa = 1 - u;
    float wb = u;
    if (d < kSlerpThreshold) {
        const float theta = std::acos(d);
        const float sinTheta = std::sin(theta);
        wa = std::sin((1 - u) * theta) / sinTheta;
        wb = std::sin(u * theta) / sinTheta;
    }
    return core::normalizeQuat(
        {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w});
}

Vec3 interpolate(const Vec3& a, const Vec3& b, float u) {
    return lerp(a, b, u);
}

Quat interpolate(const Quat& a, const Quat& b, float u) {
    return slerp(a, b, u);
}

// Keys ascend by time; a single key, or a time outside the keys, gives a stored value as it is.
template <typename Key, typename Value>
Value sampleKeys(const std::vector<Key>& keys, float t, const Value& rest) {
    if (keys.empty()) {
        return rest;
    }
    if (keys.size() == 1 || t <= keys.front().time) {
        return keys.front().value;
    }
    if (t >= keys.back().time) {
        return keys.back().value;
    }
    auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                 [](float value, const Key& key) { return value < key.time; });
    const Key& k = *next;
    const Key& j = *(next - 1);
    const float span = k.time - j.time;
    if (span > 0) {
        const float u = (t - j.time) / span;
        if (u > 0) {
            return interpolate(j.value, k.value, u);
        }
    }
    return j.value;
}

Vec3 column(const Mat4& m, int c) {
    return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2]};
}

// Rest split of a node: positive scales, the rotation by the trace method. A mirror or shear is
// not detected; the node's own matrix is copied wherever no clip drives it.
void splitRest(const Mat4& m, Vec3& translation, Quat& rotation, Vec3& scale) {
    translation = {m[12], m[13], m[14]};
    const Vec3 c0 = column(m, 0), c1 = column(m, 1), c2 = column(m, 2);
    scale = {core::length(c0), core::length(c1), core::length(c2)};
    const float s0 = std::max(scale.x, kScaleFloor);
    const float s1 = std::max(scale.y, kScaleFloor);
    const float s2 = std::max(scale.z, kScaleFloor);
    Mat4 r;
    r.m = {c0.x / s0, c0.y / s0, c0.z / s0, 0, c1.x / s1, c1.y / s1, c1.z / s1, 0,
           c2.x / s2, c2.y / s2, c2.z / s2, 0, 0,         0,         0,         1};
    rotation = core::quatFromMatrix(r);
}

// Per node, the last of the clip's channels that names it.
void buildChannelMap(const AnimationClip& clip, std::size_t nodeCount,
                     std::vector<std::int32_t>& map) {
    map.assign(nodeCount, -1);
    for (std::size_t c = 0; c < clip.channels.size(); ++c) {
        const std::int32_t node = clip.channels[c].node;
        if (node >= 0 && static_cast<std::size_t>(node) < nodeCount) {
            map[static_cast<std::size_t>(node)] = static_cast<std::int32_t>(c);
        }
    }
}

bool validClip(const asset::ModelData& model, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < model.animations.size();
}

} // namespace

Animator::Animator(const asset::ModelData& m) : model(&m) {
    const std::size_t nodes = m.nodes.size();
    nodeChannel.assign(nodes, -1);
    bindTranslation.resize(nodes);
    bindRotation.resize(nodes);
    bindScale.resize(nodes);
    for (std::size_t i = 0; i < nodes; ++i) {
        splitRest(m.nodes[i].matrix, bindTranslation[i], bindRotation[i], bindScale[i]);
    }
    localMatrices.assign(nodes, Mat4{});
    globalMatrices.assign(nodes, Mat4{});
    skinMatrices.assign(m.bones.size(), Mat4{});
    evaluate();
}

void Animator::play(std::int32_t clipIndex, bool loops) {
    if (model == nullptr) {
        return;
    }
    clip = validClip(*model, clipIndex) ? clipIndex : -1;
    loop = loops;
    time = 0;
    if (clip >= 0) {
        buildChannelMap(model->animations[static_cast<std::size_t>(clip)], model->nodes.size(),
                        nodeChannel);
    } else {
        std::fill(nodeChannel.begin(), nodeChannel.end(), -1);
    }
    evaluate();
}

void Animator::setTime(float seconds) {
    time = seconds;
    evaluate();
}

void Animator::stepClock(float dt) {
    time += dt * speed;
    const float duration = model->animations[static_cast<std::size_t>(clip)].duration;
    if (duration > 0) {
        time = loop ? std::fmod(time, duration) : std::min(time, duration);
        if (time < 0) {
            time += duration;
        }
    }
}

void Animator::advance(float dt) {
    if (model == nullptr) {
        return;
    }
    if (validClip(*model, clip)) {
        stepClock(dt);
    }
    evaluate();
}

void Animator::advanceTime(float dt) {
    if (model != nullptr && validClip(*model, clip)) {
        stepClock(dt);
    }
}

void Animator::evaluate() {
    if (model == nullptr) {
        return;
    }
    const std::vector<asset::ModelNode>& nodes = model->nodes;
    const AnimationClip* current =
        validClip(*model, clip) ? &model->animations[static_cast<std::size_t>(clip)] : nullptr;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::int32_t channel = current != nullptr ? nodeChannel[i] : -1;
        if (channel < 0 || static_cast<std::size_t>(channel) >= current->channels.size()) {
            localMatrices[i] = nodes[i].matrix;
            continue;
        }
        const AnimationChannel& c = current->channels[static_cast<std::size_t>(channel)];
        localMatrices[i] = core::composeTrs(sampleKeys(c.positions, time, bindTranslation[i]),
                                            sampleKeys(c.rotations, time, bindRotation[i]),
                                            sampleKeys(c.scales, time, bindScale[i]));
    }
    updateGlobalPose();
}

void Animator::evaluateBlend(const ClipSample* samples, std::size_t count) {
    if (model == nullptr) {
        return;
    }
    const std::size_t nodeCount = model->nodes.size();
    if (clipChannelMaps.size() < model->animations.size()) {
        clipChannelMaps.resize(model->animations.size());
    }
    blendScratch.clear();
    float total = 0;
    for (std::size_t s = 0; s < count; ++s) {
        const ClipSample& sample = samples[s];
        if (!(sample.weight > kMinBlendWeight)) {
            continue;
        }
        BlendSource source;
        source.time = sample.time;
        source.weight = sample.weight;
        if (validClip(*model, sample.clip)) {
            const std::size_t index = static_cast<std::size_t>(sample.clip);
            std::vector<std::int32_t>& map = clipChannelMaps[index];
            if (map.size() != nodeCount) {
                buildChannelMap(model->animations[index], nodeCount, map);
            }
            source.clip = &model->animations[index];
            source.channels = &map;
        }
        blendScratch.push_back(source);
        total += sample.weight;
    }

    for (std::size_t i = 0; i < nodeCount; ++i) {
        if (blendScratch.empty()) {
            localMatrices[i] = model->nodes[i].matrix;
            continue;
        }
        Vec3 t{};
        Vec3 s{};
        Quat r{};
        Quat reference{};
        for (std::size_t k = 0; k < blendScratch.size(); ++k) {
            const BlendSource& source = blendScratch[k];
            Vec3 translation = bindTranslation[i];
            Quat rotation = bindRotation[i];
            Vec3 scale = bindScale[i];
            if (source.clip != nullptr) {
                const std::int32_t channel = (*source.channels)[i];
                if (channel >= 0) {
                    const AnimationChannel& c =
                        source.clip->channels[static_cast<std::size_t>(channel)];
                    translation = sampleKeys(c.positions, source.time, translation);
                    rotation = sampleKeys(c.rotations, source.time, rotation);
                    scale = sampleKeys(c.scales, source.time, scale);
                }
            }
            const float w = source.weight / total;
            t = t + translation * w;
            s = s + scale * w;
            // Later rotations join the first one's hemisphere, so q and -q add up instead of
            // cancelling.
            if (k == 0) {
                reference = rotation;
            } else if (reference.x * rotation.x + reference.y * rotation.y +
                           reference.z * rotation.z + reference.w * rotation.w <
                       0) {
                rotation = {-rotation.x, -rotation.y, -rotation.z, -rotation.w};
            }
            r = {r.x + w * rotation.x, r.y + w * rotation.y, r.z + w * rotation.z,
                 r.w + w * rotation.w};
        }
        localMatrices[i] = core::composeTrs(t, r, s);
    }
    updateGlobalPose();
}

void Animator::updateGlobalPose() {
    if (model == nullptr) {
        return;
    }
    computeGlobals();
    computeSkinning();
}

void Animator::computeGlobals() {
    const std::vector<asset::ModelNode>& nodes = model->nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::int32_t parent = nodes[i].index;
        // Parents come first; a model that broke that rule gets a root here, not a stale read.
        if (parent >= 0 && static_cast<std::size_t>(parent) < i) {
            globalMatrices[i] = globalMatrices[static_cast<std::size_t>(parent)] * localMatrices[i];
        } else {
            globalMatrices[i] = localMatrices[i];
        }
    }
}

void Animator::computeSkinning() {
    const std::vector<asset::ModelNode>& bones = model->bones;
    for (std::size_t b = 0; b < bones.size(); ++b) {
        const std::int32_t node = bones[b].index;
        if (node >= 0 && static_cast<std::size_t>(node) < globalMatrices.size()) {
            skinMatrices[b] = globalMatrices[static_cast<std::size_t>(node)] * bones[b].matrix;
        } else {
            skinMatrices[b] = bones[b].matrix;
        }
    }
}

core::Aabb computePoseBounds(const asset::ModelData& model,
                             const std::vector<core::Mat4>& skinMatrices) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    core::Aabb box{{kLargest, kLargest, kLargest}, {-kLargest, -kLargest, -kLargest}};
    for (const asset::SkinnedVertex& v : asset::itemsOf(model.vertices)) {
        Vec3 p{};
        for (int k = 0; k < 4; ++k) {
            const float w = v.boneWeights[static_cast<std::size_t>(k)];
            const std::uint32_t joint = v.boneIndices[static_cast<std::size_t>(k)];
            if (w > 0 && joint < skinMatrices.size()) {
                p = p + core::transformPoint(skinMatrices[joint], v.position) * w;
            }
        }
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }
    return box;
}

} // namespace quorlan::anim
