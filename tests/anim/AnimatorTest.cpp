#include "anim/Animator.h"

#include "Skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace quorlan::anim {
namespace {

using asset::AnimationClip;
using asset::ModelData;
using core::Mat4;
using core::Vec3;
using core::Vec4;

constexpr float kHalfSqrt2 = 0.70710677f;

void expectNear(const Mat4& a, const Mat4& b, const std::string& label) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(a[i], b[i], 1e-5f) << label << " element " << i;
    }
}

void expectNear(const Vec3& a, const Vec3& b, const std::string& label) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << label;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << label;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << label;
}

Vec4 rotationOf(const Mat4& m) {
    Vec3 t, s;
    Vec4 q;
    core::decompose(m, t, q, s);
    return q;
}

// Four nodes in a chain one unit apart, bones on the first two, three vertices: one on the root
// bone, two on the second bone (at its node and one unit above it). The clip moves node 1 from
// its rest place two units along x and turns it a quarter about z over one second.
ModelData posedModel() {
    ModelData model = test::chainModel(4, 2);
    auto& vertices = asset::makeUniqueVector(model.vertices);
    for (float y : {0.0f, 1.0f, 2.0f}) {
        asset::SkinnedVertex v;
        v.position = {0, y, 0};
        v.boneIndices = {y == 0 ? 0u : 1u, 0, 0, 0};
        v.boneWeights = {1, 0, 0, 0};
        vertices.push_back(v);
    }
    AnimationClip clip;
    clip.name = "girar";
    clip.duration = 1;
    asset::AnimationChannel c = test::moveAndTurn(1, {2, 1, 0}, 1);
    c.positions[0].value = {0, 1, 0};
    clip.channels.push_back(c);
    model.animations.push_back(clip);
    return model;
}

// The pose half way through the clip: node 1 at (1, 1, 0) turned an eighth about z.
void expectHalfWayPose(const Animator& a, const ModelData& model, const std::string& label) {
    const Mat4 node1 = core::composeTrs({1, 1, 0}, {0, 0, 0.38268343f, 0.9238795f}, {1, 1, 1});
    expectNear(a.globalMatrices[1], node1, label + " global 1");
    expectNear(a.globalMatrices[3], node1 * test::translation(0, 1, 0) * test::translation(0, 1, 0),
               label + " global 3");
    expectNear(a.skinMatrices[0], Mat4{}, label + " skin 0");
    expectNear(a.skinMatrices[1], node1 * test::translation(0, -1, 0), label + " skin 1");
    const core::Aabb box = computePoseBounds(model, a.skinMatrices);
    expectNear(box.min, {0, 0, 0}, label + " min");
    expectNear(box.max, {1, 1 + kHalfSqrt2, 0}, label + " max");
}

TEST(Animator, ANewAnimatorHoldsTheRestPose) {
    const ModelData model = posedModel();
    const Animator a(model);
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        EXPECT_EQ(a.localMatrices[i], model.nodes[i].matrix);
    }
    // The inverse bind matrices undo the rest pose.
    for (const Mat4& skin : a.skinMatrices) {
        expectNear(skin, Mat4{}, "rest skin");
    }
    const core::Aabb box = computePoseBounds(model, a.skinMatrices);
    expectNear(box.min, {0, 0, 0}, "rest min");
    expectNear(box.max, {0, 2, 0}, "rest max");
}

TEST(Animator, OneClipAndATwoSourceBlendPoseTheSkeleton) {
    const ModelData model = posedModel();
    Animator a(model);
    a.play(0, true);
    a.setTime(0.5f);
    expectHalfWayPose(a, model, "clip");

    // The clip's end and the rest pose, equal weights: half way again, whatever the total.
    Animator b(model);
    const ClipSample samples[] = {{0, 1.0f, 0.4f}, {-1, 0, 0.4f}};
    b.evaluateBlend(samples, 2);
    expectHalfWayPose(b, model, "blend");
    EXPECT_EQ(b.clip, -1);
    EXPECT_EQ(b.time, 0);
}

TEST(Animator, PlayOutsideTheClipsShowsTheRestPose) {
    const ModelData model = posedModel();
    for (std::int32_t index : {5, 1, -7}) {
        Animator a(model);
        a.play(0, true);
        a.setTime(0.5f);
        a.play(index, false);
        EXPECT_EQ(a.clip, -1) << index;
        EXPECT_FALSE(a.loop) << index;
        EXPECT_EQ(a.localMatrices[1], model.nodes[1].matrix) << index;
    }
}

TEST(Animator, ChannelsOnNoNodeAreIgnored) {
    ModelData model = posedModel();
    model.animations[0].channels[0].node = -1;
    model.animations[0].channels.push_back(test::moveAndTurn(4, {5, 5, 5}, 1));
    Animator a(model);
    a.play(0, true);
    a.setTime(0.5f);
    const ClipSample sample{0, 0.5f, 1};
    Animator b(model);
    b.evaluateBlend(&sample, 1);
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        EXPECT_EQ(a.localMatrices[i], model.nodes[i].matrix) << i;
        expectNear(b.localMatrices[i], model.nodes[i].matrix, "blend");
    }
}

TEST(Animator, KeySamplingRules) {
    ModelData model = test::chainModel(2, 1);
    AnimationClip clip;
    clip.duration = 1;
    asset::AnimationChannel single;
    single.node = 0;
    single.positions = {{2.0f, {3, 4, 5}}};
    const Vec4 q0 = core::normalizeQuat({0.1f, 0.2f, 0.3f, 0.9f});
    const Vec4 minusQ0{-q0.x, -q0.y, -q0.z, -q0.w};
    single.rotations = {{0, q0}, {1, minusQ0}};
    clip.channels.push_back(single);
    asset::AnimationChannel close;
    close.node = 1;
    const float angle = 0.0001f;
    close.rotations = {{0, {0, 0, 0, 1}}, {1, {0, 0, std::sin(angle / 2), std::cos(angle / 2)}}};
    clip.channels.push_back(close);
    model.animations.push_back(clip);

    Animator a(model);
    a.play(0, true);
    for (float t : {0.0f, 0.5f, 3.0f}) {
        a.setTime(t);
        expectNear(Vec3{a.localMatrices[0][12], a.localMatrices[0][13], a.localMatrices[0][14]},
                   Vec3{3, 4, 5}, "one key at " + std::to_string(t));
    }
    // -q0 is q0 turned the other way round: the half way point is q0 itself.
    a.setTime(0.5f);
    const Vec4 q = rotationOf(a.localMatrices[0]);
    EXPECT_NEAR(std::fabs(q.x * q0.x + q.y * q0.y + q.z * q0.z + q.w * q0.w), 1, 1e-5f);
    const Vec4 near = rotationOf(a.localMatrices[1]);
    EXPECT_NEAR(near.z, std::sin(angle / 4), 1e-6f);
    EXPECT_NEAR(core::length(near), 1, 1e-6f);
    // A rest translation stays where no position keys are.
    EXPECT_EQ(a.localMatrices[1][13], 1);
}

TEST(Animator, ClockRules) {
    struct Case {
        const char* label;
        bool loop;
        float duration;
        float start;
        float speed;
        float expected;
    };
    const std::vector<Case> cases = {
        {"looping forward", true, 2, 1.5f, 1, 0.5f},
        {"looping backward", true, 2, 0.5f, -1, 1.5f},
        {"held at the end", false, 2, 1.5f, 1, 2.0f},
        {"not looping, backward past the start", false, 2, 0.5f, -1, 1.5f},
        {"no length", true, 0, 1, 1, 2},
        {"half speed", true, 2, 1.5f, 0.5f, 0},
    };
    for (const Case& c : cases) {
        ModelData model = test::chainModel(2, 1);
        AnimationClip clip;
        clip.duration = c.duration;
        clip.channels.push_back(test::moveAndTurn(0, {1, 0, 0}, 2));
        model.animations.push_back(clip);
        Animator a(model);
        a.play(0, c.loop);
        a.speed = c.speed;
        a.time = c.start;
        a.advanceTime(1.0f);
        EXPECT_FLOAT_EQ(a.time, c.expected) << c.label;
        // advance is the same step, and evaluates.
        a.time = c.start;
        a.advance(1.0f);
        EXPECT_FLOAT_EQ(a.time, c.expected) << c.label;
        EXPECT_NEAR(a.localMatrices[0][12], std::min(c.expected, 2.0f) / 2, 1e-5f) << c.label;
    }
}

TEST(Animator, WithoutAClipTheClockStands) {
    const ModelData model = posedModel();
    Animator a(model);
    a.time = 0.25f;
    a.localMatrices[1] = Mat4{};
    a.advanceTime(1);
    EXPECT_EQ(a.time, 0.25f);
    EXPECT_EQ(a.localMatrices[1], Mat4{});
    a.advance(1);
    EXPECT_EQ(a.time, 0.25f);
    EXPECT_EQ(a.localMatrices[1], model.nodes[1].matrix);
}

TEST(Animator, WithoutAModelOnlyTheTimeIsStored) {
    const ModelData model = posedModel();
    Animator a(model);
    a.model = nullptr;
    a.play(0, false);
    a.advance(1);
    a.setTime(0.75f);
    const ClipSample sample{0, 1, 1};
    a.evaluateBlend(&sample, 1);
    a.updateGlobalPose();
    EXPECT_EQ(a.clip, -1);
    EXPECT_TRUE(a.loop);
    EXPECT_EQ(a.time, 0.75f);
    EXPECT_EQ(a.localMatrices[1], model.nodes[1].matrix);
}

TEST(Animator, BlendWeightRules) {
    const ModelData model = posedModel();
    Animator reference(model);
    const ClipSample full{0, 1.0f, 1};
    reference.evaluateBlend(&full, 1);

    struct Case {
        const char* label;
        std::vector<ClipSample> samples;
        bool rest; // else the pose of `reference`
    };
    const std::vector<Case> cases = {
        {"no samples", {}, true},
        {"weights at or below the floor", {{0, 1, 0.00001f}, {0, 1, 0}, {0, 1, -1}}, true},
        {"one sample weighs all", {{0, 1, 0.3f}}, false},
        {"floor weights do not count", {{0, 1, 0.3f}, {-1, 0, 0.00001f}}, false},
    };
    for (const Case& c : cases) {
        Animator a(model);
        a.localMatrices[0][12] = 99;
        a.evaluateBlend(c.samples.data(), c.samples.size());
        for (std::size_t i = 0; i < model.nodes.size(); ++i) {
            if (c.rest) {
                EXPECT_EQ(a.localMatrices[i], model.nodes[i].matrix) << c.label << " " << i;
            } else {
                expectNear(a.localMatrices[i], reference.localMatrices[i], c.label);
            }
        }
    }
}

TEST(Animator, OppositeRotationsBlendToTheFirst) {
    ModelData model = test::chainModel(1, 1);
    const Vec4 q = core::normalizeQuat({0, 0.6f, 0, 0.8f});
    for (Vec4 value : {q, Vec4{-q.x, -q.y, -q.z, -q.w}}) {
        AnimationClip clip;
        asset::AnimationChannel c;
        c.node = 0;
        c.rotations = {{0, value}};
        clip.channels.push_back(c);
        model.animations.push_back(clip);
    }
    Animator a(model);
    const ClipSample samples[] = {{0, 0, 1}, {1, 0, 1}};
    a.evaluateBlend(samples, 2);
    expectNear(a.localMatrices[0], core::composeTrs({}, q, {1, 1, 1}), "q and -q");
}

TEST(Animator, ClipsAppendedLaterJoinTheBlend) {
    ModelData model = posedModel();
    Animator a(model);
    const ClipSample first{0, 1, 1};
    a.evaluateBlend(&first, 1);
    AnimationClip lift;
    asset::AnimationChannel c;
    c.node = 2;
    c.positions = {{0, {0, 3, 0}}};
    lift.channels.push_back(c);
    model.animations.push_back(lift);
    const ClipSample second{1, 0, 1};
    a.evaluateBlend(&second, 1);
    EXPECT_EQ(a.clipChannelMaps.size(), 2u);
    EXPECT_NEAR(a.localMatrices[2][13], 3, 1e-6f);
}

TEST(Animator, UpdateGlobalPoseFollowsEditedLocals) {
    const ModelData model = posedModel();
    Animator a(model);
    a.localMatrices[1] = test::translation(0, 5, 0);
    a.updateGlobalPose();
    EXPECT_EQ(a.globalMatrices[3][13], 7);
    EXPECT_EQ(a.skinMatrices[1][13], 4);
}

TEST(Animator, PoseBoundsEdgeCases) {
    ModelData model = test::chainModel(2, 2);
    const Animator a(model);
    const core::Aabb empty = computePoseBounds(model, a.skinMatrices);
    EXPECT_EQ(empty.min.x, 3.4028235e38f);
    EXPECT_EQ(empty.max.z, -3.4028235e38f);

    auto& vertices = asset::makeUniqueVector(model.vertices);
    asset::SkinnedVertex unweighted;
    unweighted.position = {5, 5, 5};
    asset::SkinnedVertex beyond;
    beyond.position = {-5, -5, -5};
    beyond.boneIndices = {7, 0, 0, 0};
    beyond.boneWeights = {1, 0, 0, 0};
    asset::SkinnedVertex split;
    split.position = {0, 2, 0};
    split.boneIndices = {0, 1, 0, 0};
    split.boneWeights = {0.5f, 0.5f, 0, 0};
    vertices = {unweighted, beyond, split};
    const core::Aabb box = computePoseBounds(model, a.skinMatrices);
    expectNear(box.min, {0, 0, 0}, "min");
    expectNear(box.max, {0, 2, 0}, "max");
}

} // namespace
} // namespace quorlan::anim
