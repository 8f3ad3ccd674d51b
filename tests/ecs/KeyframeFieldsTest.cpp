#include "anim/KeyframeAnimation.h"

#include "TestVisitors.h"
#include "ecs/PropertyJson.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace quorlan::anim {
namespace {

using ecs::test::TableReader;

Keyframe key(float time, float value) {
    Keyframe k;
    k.time = time;
    k.value = value;
    return k;
}

TEST(KeyframeKeys, TextIsNineNumbersPerKey) {
    Keyframe k = key(0.5f, 2);
    k.inHandle = {0.25f, 2};
    k.outHandle = {0.75f, 2};
    EXPECT_EQ(formatKeys({k}), "0.5 2 2 0 0 0.25 2 0.75 2");
    Keyframe linear = key(1, -3);
    linear.interpolation = KeyInterpolation::Linear;
    linear.outTangentMode = TangentMode::Free;
    EXPECT_EQ(formatKeys({k, linear}), "0.5 2 2 0 0 0.25 2 0.75 2;1 -3 1 0 4 0 0 0 0");
    EXPECT_EQ(formatKeys({}), "");
}

TEST(KeyframeKeys, ParsingForgivesWhatItCan) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<Keyframe> expected;
    };
    auto modes = [](Keyframe k, int interpolation, int in, int out) {
        k.interpolation = static_cast<KeyInterpolation>(interpolation);
        k.inTangentMode = static_cast<TangentMode>(in);
        k.outTangentMode = static_cast<TangentMode>(out);
        return k;
    };
    Keyframe handles = key(1, 2);
    handles.inHandle = {3, 4};
    handles.outHandle = {5, 6};
    const Case cases[] = {
        {"empty text", "", {}},
        {"one number", "1", {}},
        {"two numbers: a Bezier key with automatic modes", "1 2", {key(1, 2)}},
        {"five numbers clamp their codes", "1 2 7 -3 9", {modes(key(1, 2), 2, 0, 4)}},
        {"codes are truncated toward zero", "1 2 1.9 3.5 -0.5", {modes(key(1, 2), 1, 3, 0)}},
        {"nine numbers give the handles", "1 2 2 0 0 3 4 5 6", {handles}},
        {"eight numbers give no handles", "1 2 2 0 0 3 4 5", {key(1, 2)}},
        {"runs of blanks", "  1    2  ", {key(1, 2)}},
        {"a number stops at a letter", "1 2x 3", {key(1, 2)}},
        {"a letter ends the piece early", "1x 2", {}},
        {"a leading plus is no number", "+1 2", {}},
        {"keys are sorted by time", "2 0;1 5", {key(1, 5), key(2, 0)}},
        {"equal times keep their order", "1 7;0 0;1 8", {key(0, 0), key(1, 7), key(1, 8)}},
        {"a time that is not a number goes last",
         "nan 1;2 2;-inf 3;NaN 4",
         {key(-std::numeric_limits<float>::infinity(), 3), key(2, 2), key(NAN, 1), key(NAN, 4)}},
        {"empty pieces give nothing", ";;1 2;", {key(1, 2)}},
        {"a tab is no blank", "1\t2", {}},
        {"a huge value saturates", "1 1e60", {key(1, std::numeric_limits<float>::infinity())}},
        {"a tiny value is zero", "1 -1e-60", {key(1, -0.0f)}},
        {"beyond a double", "1 -1e999", {key(1, -std::numeric_limits<float>::infinity())}},
        {"a not-a-number code counts as zero", "1 2 nan 1 1", {modes(key(1, 2), 0, 1, 1)}},
    };
    for (const Case& c : cases) {
        std::vector<Keyframe> keys = parseKeys(c.text);
        ASSERT_EQ(keys.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(formatKeys({keys[i]}), formatKeys({c.expected[i]})) << c.name;
        }
    }
}

TEST(KeyframeKeys, WritingAndReadingKeepEveryBit) {
    std::vector<Keyframe> keys;
    // Ascending times, so that reading (which sorts) keeps the order.
    for (float f : {-1e-38f, std::numeric_limits<float>::denorm_min(), 0.1f, 1.0f / 3,
                    3.4028235e38f, std::numeric_limits<float>::infinity()}) {
        Keyframe k = key(f, -f);
        k.inHandle = {f * 0.5f, f};
        k.outHandle = {f, f * 2};
        keys.push_back(k);
    }
    keys.push_back(key(std::numeric_limits<float>::infinity(), std::nanf("")));
    std::vector<Keyframe> back = parseKeys(formatKeys(keys));
    ASSERT_EQ(back.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back[i].time),
                  std::bit_cast<std::uint32_t>(keys[i].time));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back[i].outHandle.y),
                  std::bit_cast<std::uint32_t>(keys[i].outHandle.y));
    }
    EXPECT_TRUE(std::isnan(back.back().value));
}

// The revision names the curve layout: it moves when curves are added, removed or retargeted,
// never for keys, mute or extrapolation.
TEST(KeyframeAnimationFields, RevisionFollowsTheLayoutOnly) {
    struct Case {
        const char* name;
        std::map<std::string, ecs::test::Value> values;
        std::uint64_t count;
        std::int32_t erase;
        bool bumps;
    };
    const Case cases[] = {
        {"nothing read", {}, 2, -1, false},
        {"keys, mute and extrapolation",
         {{"keys", std::string("1 2")}, {"muted", true}, {"extrapolation", std::int32_t{1}}},
         2,
         -1,
         false},
        {"a property", {{"property", std::string("position")}}, 2, -1, true},
        {"a channel", {{"channel", std::int32_t{1}}}, 2, -1, true},
        {"a curve added", {}, 3, -1, true},
        {"a curve removed", {}, 2, 0, true},
        {"an erase past the end", {}, 2, 5, false},
    };
    for (const Case& c : cases) {
        KeyframeAnimation animation;
        animation.curves.resize(2);
        animation.revision = 0;
        TableReader reader;
        reader.values = c.values;
        reader.arrayCounts["curves"] = c.count;
        reader.eraseIndex = c.erase;
        describeKeyframeAnimation(animation, reader);
        EXPECT_EQ(animation.revision != 0, c.bumps) << c.name;
    }

    KeyframeAnimation a;
    KeyframeAnimation b;
    a.bumpRevision();
    b.bumpRevision();
    EXPECT_NE(a.revision, b.revision);
}

TEST(KeyframeAnimationFields, CurvesTravelThroughJson) {
    KeyframeAnimation animation;
    animation.loop = LoopMode::PingPong;
    KeyframeCurve curve;
    curve.target = Uuid{1, 2};
    curve.component = "Transform";
    curve.property = "position";
    curve.channel = 1;
    curve.keys = {key(0, 0), key(1, 2.5f)};
    animation.curves.push_back(curve);

    core::json::Json object = core::json::Json::object();
    ecs::detail::JsonWriter writer(object);
    describeKeyframeAnimation(animation, writer);
    EXPECT_EQ(object["loop"], "Ida y vuelta");
    EXPECT_EQ(object["curves"][0]["keys"], "0 0 2 0 0 0 0 0 0;1 2.5 2 0 0 0 0 0 0");
    EXPECT_EQ(object["curves"][0]["target"], "00000000-0000-0001-0000-000000000002");

    KeyframeAnimation read;
    ecs::detail::JsonReader reader(object);
    describeKeyframeAnimation(read, reader);
    ASSERT_EQ(read.curves.size(), 1u);
    EXPECT_EQ(read.loop, LoopMode::PingPong);
    EXPECT_EQ(read.curves[0].channel, 1);
    EXPECT_EQ(read.curves[0].target, (Uuid{1, 2}));
    EXPECT_EQ(formatKeys(read.curves[0].keys), formatKeys(curve.keys));
    EXPECT_NE(read.revision, 0u);
}

} // namespace
} // namespace quorlan::anim
