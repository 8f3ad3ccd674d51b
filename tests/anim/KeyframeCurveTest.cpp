#include "anim/KeyframeAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quorlan::anim {
namespace {

Keyframe key(float time, float value, KeyInterpolation interpolation = KeyInterpolation::Linear) {
    Keyframe k;
    k.time = time;
    k.value = value;
    k.interpolation = interpolation;
    return k;
}

KeyframeCurve curveOf(std::vector<Keyframe> keys,
                      Extrapolation extrapolation = Extrapolation::Constant) {
    KeyframeCurve c;
    c.keys = std::move(keys);
    c.extrapolation = extrapolation;
    return c;
}

// The value of a Bezier segment at time t, found by sampling its parameter densely: an answer
// independent of the solver.
float sampledBezier(core::Vec2 p0, core::Vec2 p1, core::Vec2 p2, core::Vec2 p3, float t) {
    double bestU = 0;
    double bestError = 1e30;
    for (int i = 0; i <= 200000; ++i) {
        double u = i / 200000.0;
        double s = 1 - u;
        double x =
            s * s * s * p0.x + 3 * u * s * s * p1.x + 3 * u * u * s * p2.x + u * u * u * p3.x;
        if (std::fabs(x - t) < bestError) {
            bestError = std::fabs(x - t);
            bestU = u;
        }
    }
    double u = bestU;
    double s = 1 - u;
    return static_cast<float>(s * s * s * p0.y + 3 * u * s * s * p1.y + 3 * u * u * s * p2.y +
                              u * u * u * p3.y);
}

TEST(KeyframeCurve, EvaluatesSegmentsAndExtrapolation) {
    const std::vector<Keyframe> ramp = {key(0, 0), key(2, 4)};
    const std::vector<Keyframe> steps = {key(0, 1, KeyInterpolation::Constant), key(1, 5)};
    // Two keys at time 1 make a jump.
    const std::vector<Keyframe> jump = {key(0, 0), key(1, 5), key(1, 8), key(2, 8)};
    const std::vector<Keyframe> close = {key(1, 0), key(1.0000005f, 10)};
    const std::vector<Keyframe> stacked = {key(1, 3), key(1, 7)};
    struct Case {
        const char* name;
        std::vector<Keyframe> keys;
        Extrapolation extrapolation;
        float time;
        float expected;
    };
    const Case cases[] = {
        {"no keys", {}, Extrapolation::Linear, 3, 0},
        {"one key before it", {key(1, 7)}, Extrapolation::Linear, -5, 7},
        {"one key after it", {key(1, 7)}, Extrapolation::Cycle, 50, 7},
        {"inside a linear segment", ramp, Extrapolation::Constant, 1, 2},
        {"at the first key", ramp, Extrapolation::Constant, 0, 0},
        {"at the last key", ramp, Extrapolation::Constant, 2, 4},
        {"constant before", ramp, Extrapolation::Constant, -1, 0},
        {"constant after", ramp, Extrapolation::Constant, 9, 4},
        {"linear before", ramp, Extrapolation::Linear, -1, -2},
        {"linear after", ramp, Extrapolation::Linear, 3, 6},
        {"cycle after", ramp, Extrapolation::Cycle, 3, 2},
        {"cycle before", ramp, Extrapolation::Cycle, -0.5f, 3},
        {"an unknown extrapolation holds the ends", ramp, static_cast<Extrapolation>(9), -3, 0},
        {"a held step", steps, Extrapolation::Constant, 0.99f, 1},
        {"the step's next key", steps, Extrapolation::Constant, 1, 5},
        {"a held segment does not extrapolate", steps, Extrapolation::Linear, -2, 1},
        {"just before a jump", jump, Extrapolation::Constant, 0.9999f, 4.9995f},
        {"at a jump", jump, Extrapolation::Constant, 1, 8},
        {"keys closer than epsilon", close, Extrapolation::Constant, 1.0000002f, 10},
        {"cycle over keys at one time", stacked, Extrapolation::Cycle, 5, 3},
    };
    for (const Case& c : cases) {
        KeyframeCurve curve = curveOf(c.keys, c.extrapolation);
        EXPECT_NEAR(curve.evaluate(c.time), c.expected, 1e-5f) << c.name;
    }
}

TEST(KeyframeCurve, BezierSegmentsFollowTheirHandles) {
    // Automatic flat handles at the ends: the segment eases in and out (3t^2 - 2t^3).
    KeyframeCurve eased = curveOf({key(0, 0, KeyInterpolation::Bezier), key(1, 1)});
    eased.updateHandles();
    EXPECT_NEAR(eased.evaluate(0.25f), 0.15625f, 1e-5f);
    EXPECT_NEAR(eased.evaluate(0.5f), 0.5f, 1e-5f);

    // Handles reaching past the segment and crossing are pulled back toward their keys.
    Keyframe a = key(0, 0, KeyInterpolation::Bezier);
    a.outHandle = {2, 0};
    Keyframe b = key(1, 1);
    b.inHandle = {-1, 1};
    KeyframeCurve wild = curveOf({a, b});
    // Scaled to (0.5, 0) and (0.5, 1).
    for (float t : {0.1f, 0.25f, 0.7f, 0.95f}) {
        EXPECT_NEAR(wild.evaluate(t), sampledBezier({0, 0}, {0.5f, 0}, {0.5f, 1}, {1, 1}, t), 1e-4f)
            << t;
    }

    // Lopsided handles inside the segment are used as they stand.
    Keyframe c = key(1, 2, KeyInterpolation::Bezier);
    c.outHandle = {1.1f, 6};
    Keyframe d = key(3, -1);
    d.inHandle = {2.9f, -4};
    KeyframeCurve skewed = curveOf({c, d});
    for (float t : {1.05f, 1.5f, 2.0f, 2.97f}) {
        EXPECT_NEAR(skewed.evaluate(t), sampledBezier({1, 2}, {1.1f, 6}, {2.9f, -4}, {3, -1}, t),
                    1e-3f)
            << t;
    }

    // Bezier extrapolation continues along the end handles.
    Keyframe e = key(0, 0, KeyInterpolation::Bezier);
    e.outHandle = {1, 3};
    Keyframe f = key(2, 0);
    f.inHandle = {1.5f, 1};
    KeyframeCurve slopes = curveOf({e, f}, Extrapolation::Linear);
    EXPECT_NEAR(slopes.evaluate(-1), -3, 1e-5f);
    EXPECT_NEAR(slopes.evaluate(3), -2, 1e-5f);
}

TEST(KeyframeCurve, NonFiniteInputsGiveNoCrash) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Extrapolation e : {Extrapolation::Constant, Extrapolation::Linear, Extrapolation::Cycle}) {
        KeyframeCurve curve = curveOf({key(0, 0, KeyInterpolation::Bezier), key(1, 1)}, e);
        curve.updateHandles();
        for (float t : {inf, -inf, nan}) {
            (void)curve.evaluate(t);
        }
        Keyframe odd = key(0, nan, KeyInterpolation::Bezier);
        odd.outHandle = {nan, inf};
        KeyframeCurve broken = curveOf({odd, key(1, 1)}, e);
        (void)broken.evaluate(0.5f);
    }
}

TEST(KeyframeAnimationTime, ClipTimeFoldsPlayTimeIntoTheRange) {
    struct Case {
        const char* name;
        LoopMode loop;
        float start;
        float end;
        float playTime;
        float expected;
    };
    const Case cases[] = {
        {"once inside", LoopMode::Once, 0, 2, 1, 1},
        {"once clamps after", LoopMode::Once, 0, 2, 3, 2},
        {"once clamps before", LoopMode::Once, 0, 2, -1, 0},
        {"loop wraps", LoopMode::Loop, 0, 2, 3, 1},
        {"loop wraps backwards", LoopMode::Loop, 0, 2, -0.5f, 1.5f},
        {"loop with an offset start", LoopMode::Loop, 1, 3, 2.5f, 1.5f},
        {"ping-pong on the way back", LoopMode::PingPong, 0, 2, 3, 1},
        {"ping-pong on the second way out", LoopMode::PingPong, 0, 2, 5, 1},
        {"ping-pong backwards", LoopMode::PingPong, 0, 2, -0.5f, 0.5f},
        {"an empty range", LoopMode::Loop, 2, 2, 7, 2},
        {"an inverted range", LoopMode::PingPong, 3, 1, 7, 3},
        {"an unknown mode", static_cast<LoopMode>(5), 1, 3, 2.5f, 1},
    };
    for (const Case& c : cases) {
        KeyframeAnimation a;
        a.loop = c.loop;
        a.start = c.start;
        a.end = c.end;
        EXPECT_NEAR(a.clipTime(c.playTime), c.expected, 1e-6f) << c.name;
    }
}

TEST(KeyframeCurve, UpdateHandlesFollowsTheTangentModes) {
    auto modes = [](Keyframe k, TangentMode in, TangentMode out) {
        k.inTangentMode = in;
        k.outTangentMode = out;
        return k;
    };
    struct Case {
        const char* name;
        std::vector<Keyframe> keys;
        Extrapolation extrapolation;
        std::size_t index;
        core::Vec2 in;
        core::Vec2 out;
    };
    const float third = 1.0f / 3;
    const auto linear = TangentMode::Linear;
    Keyframe aligned = modes(key(1, 1), TangentMode::Aligned, TangentMode::Auto);
    aligned.inHandle = {0.5f, 1}; // half a unit long
    Keyframe freeKey = modes(key(1, 1), TangentMode::Free, TangentMode::Free);
    freeKey.inHandle = {0.2f, 7};
    freeKey.outHandle = {1.9f, -3};
    const Case cases[] = {
        {"clamped auto at a peak is flat",
         {key(0, 0), key(1, 1), key(2, 0)},
         Extrapolation::Constant,
         1,
         {1 - third, 1},
         {1 + third, 1}},
        {"clamped auto never overshoots",
         {key(0, 0), key(1, 1), key(2, 10)},
         Extrapolation::Constant,
         1,
         {1 - third, 0},
         {1 + third, 2}},
        {"auto follows the neighbours' chord",
         {key(0, 0), modes(key(1, 1), TangentMode::Auto, TangentMode::Auto), key(2, 10)},
         Extrapolation::Constant,
         1,
         {1 - third, 1 - 5 * third},
         {1 + third, 1 + 5 * third}},
        {"linear modes point a third of the way to the neighbours",
         {key(0, 0), modes(key(3, 3), linear, linear), key(6, 0)},
         Extrapolation::Constant,
         1,
         {2, 2},
         {4, 2}},
        {"an end key is flat",
         {key(0, 0), key(1, 2)},
         Extrapolation::Constant,
         0,
         {-third, 0},
         {third, 0}},
        {"an end key follows linear extrapolation",
         {key(0, 0), key(1, 2)},
         Extrapolation::Linear,
         0,
         {-third, -2 * third},
         {third, 2 * third}},
        {"a lone key spans one second",
         {key(4, 2)},
         Extrapolation::Constant,
         0,
         {4 - third, 2},
         {4 + third, 2}},
        {"free handles that are set stay",
         {key(0, 0), freeKey, key(2, 0)},
         Extrapolation::Constant,
         1,
         {0.2f, 7},
         {1.9f, -3}},
        {"an aligned handle keeps its length opposite the other",
         {key(0, 0), aligned, key(2, 2)},
         Extrapolation::Constant,
         1,
         {1 - 0.5f * 0.70710678f, 1 - 0.5f * 0.70710678f},
         {1 + third, 1 + third}},
    };
    for (const Case& c : cases) {
        KeyframeCurve curve = curveOf(c.keys, c.extrapolation);
        curve.updateHandles();
        const Keyframe& k = curve.keys[c.index];
        EXPECT_NEAR(k.inHandle.x, c.in.x, 1e-5f) << c.name;
        EXPECT_NEAR(k.inHandle.y, c.in.y, 1e-5f) << c.name;
        EXPECT_NEAR(k.outHandle.x, c.out.x, 1e-5f) << c.name;
        EXPECT_NEAR(k.outHandle.y, c.out.y, 1e-5f) << c.name;
    }
}

TEST(KeyframeCurve, SetKeyEditsOrInserts) {
    KeyframeCurve curve = curveOf({key(0, 0), key(2, 4, KeyInterpolation::Bezier)});

    // Between two keys: inserted with the interpolation of the key before.
    EXPECT_EQ(curve.setKey(1, 5, KeyInterpolation::Constant), 1);
    ASSERT_EQ(curve.keys.size(), 3u);
    EXPECT_EQ(curve.keys[1].interpolation, KeyInterpolation::Linear);
    EXPECT_EQ(curve.keys[1].inTangentMode, TangentMode::ClampedAuto);

    // Before every key: the given interpolation.
    EXPECT_EQ(curve.setKey(-1, 1, KeyInterpolation::Constant), 0);
    EXPECT_EQ(curve.keys[0].interpolation, KeyInterpolation::Constant);

    // After every key, also after one at the same time beyond the tolerance.
    EXPECT_EQ(curve.setKey(2.001f, 1, KeyInterpolation::Linear), 4);
    EXPECT_EQ(curve.keys[4].interpolation, KeyInterpolation::Bezier);

    // Within 1e-4 of a key: its value moves and free handles move with it.
    KeyframeCurve edited = curveOf({key(0, 0), key(1, 1), key(2, 0)});
    edited.keys[1].inTangentMode = TangentMode::Free;
    edited.keys[1].outTangentMode = TangentMode::Free;
    edited.keys[1].inHandle = {0.5f, 1.5f};
    edited.keys[1].outHandle = {1.5f, 0.5f};
    EXPECT_EQ(edited.setKey(1.00005f, 3, KeyInterpolation::Constant), 1);
    ASSERT_EQ(edited.keys.size(), 3u);
    EXPECT_EQ(edited.keys[1].time, 1);
    EXPECT_EQ(edited.keys[1].value, 3);
    EXPECT_EQ(edited.keys[1].interpolation, KeyInterpolation::Linear);
    EXPECT_EQ(edited.keys[1].inHandle.y, 3.5f);
    EXPECT_EQ(edited.keys[1].outHandle.y, 2.5f);

    EXPECT_EQ(edited.findKey(2.05f, 0.1f), 2);
    EXPECT_EQ(edited.findKey(2.05f, 0.01f), -1);
}

TEST(KeyframeCurve, SortKeysIsStableAndRecomputesHandles) {
    KeyframeCurve curve = curveOf({key(2, 0), key(1, 7), key(1, 8)});
    curve.sortKeys();
    ASSERT_EQ(curve.keys.size(), 3u);
    EXPECT_EQ(curve.keys[0].value, 7);
    EXPECT_EQ(curve.keys[1].value, 8);
    EXPECT_EQ(curve.keys[2].time, 2);
    EXPECT_GT(curve.keys[2].outHandle.x, 2);
}

TEST(KeyframeAnimationCurves, FindOrAddKeepsChannelsTogether) {
    const Uuid door{1, 2};
    KeyframeAnimation a;
    auto channels = [&] {
        std::string text;
        for (const KeyframeCurve& c : a.curves) {
            text += c.property + std::to_string(c.channel) + " ";
        }
        return text;
    };
    a.findOrAddCurve(door, "Transform", "position", 2);
    a.findOrAddCurve(door, "Transform", "position", 0);
    a.findOrAddCurve(door, "Transform", "scale", 1);
    a.findOrAddCurve(door, "Transform", "position", 1);
    a.findOrAddCurve({}, "Transform", "position", 3);
    a.findOrAddCurve(door, "Transform", "position", 3);
    EXPECT_EQ(channels(), "position0 position1 position2 position3 scale1 position3 ");

    // A sibling of a higher channel met before any lower one fixes the place.
    KeyframeAnimation b;
    b.findOrAddCurve(door, "Light", "color", 2);
    b.findOrAddCurve(door, "Light", "color", 0);
    b.curves[0].channel = 2;
    b.curves[1].channel = 0;
    b.findOrAddCurve(door, "Light", "color", 1);
    EXPECT_EQ(b.curves[0].channel, 1);

    std::uint64_t revision = a.revision;
    KeyframeCurve& found = a.findOrAddCurve(door, "Transform", "scale", 1);
    EXPECT_EQ(&found, &a.curves[4]);
    EXPECT_EQ(a.revision, revision);
    a.findOrAddCurve(door, "Transform", "scale", 0);
    EXPECT_NE(a.revision, revision);

    EXPECT_EQ(a.findCurve(door, "Transform", "scale", 0), &a.curves[4]);
    EXPECT_EQ(a.findCurve(door, "Transform", "Scale", 0), nullptr);
    EXPECT_EQ(a.findCurve({}, "Transform", "scale", 0), nullptr);
}

} // namespace
} // namespace quorlan::anim
