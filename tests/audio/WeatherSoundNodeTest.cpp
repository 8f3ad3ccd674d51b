#include "audio/WeatherSoundNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace quorlan::audio {
namespace {

struct WeatherRig {
    NodeGraph graph;
    WeatherSoundNode node;
    explicit WeatherRig(uint32_t channels = 2) : graph(channels) {
        EXPECT_TRUE(node.create(&graph, &graph.endpoint(), channels, 48000.0f));
    }
    std::vector<float> render(double seconds) {
        std::vector<float> out(size_t(seconds * 48000) * graph.channels());
        graph.read(out.data(), out.size() / graph.channels());
        return out;
    }
};

uint64_t hashSamples(const std::vector<float>& samples) {
    uint64_t hash = 1469598103934665603ull;
    for (float v : samples) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
    }
    return hash;
}

double energy(const std::vector<float>& samples) {
    double sum = 0;
    for (float v : samples) {
        sum += double(v) * v;
    }
    return sum;
}

void feed(WeatherRig& rig) {
    rig.node.setParams(0.8f, 1.0f, 0.7f, 0.3f, 1.5f);
    rig.node.pushThunder(1.0f, 300.0f);
    rig.node.pushThunder(0.6f, 4000.0f);
}

TEST(WeatherSoundNodeTest, IdenticallyFedNodesProduceIdenticalSamples) {
    WeatherRig a, b;
    feed(a);
    feed(b);
    const std::vector<float> first = a.render(2.0);
    const std::vector<float> second = b.render(2.0);
    EXPECT_GT(energy(first), 1.0);
    EXPECT_EQ(hashSamples(first), hashSamples(second));
}

TEST(WeatherSoundNodeTest, OutputIsExactlyZeroOnceEverythingHasDecayed) {
    WeatherRig rig;
    rig.node.setParams(1.0f, 1.2f, 1.0f, 1.0f, 2.0f);
    rig.render(1.0);
    rig.node.setParams(0, 0, 0, 0, 1);
    rig.render(8.0);
    for (float v : rig.render(1.0)) {
        ASSERT_EQ(v, 0.0f);
    }
}

TEST(WeatherSoundNodeTest, ParametersAreClampedAndNonFiniteValuesAreRefused) {
    WeatherRig loud, clamped;
    loud.node.setParams(1.0f, 1.5f, 1.0f, 1.0f, 4.0f);
    clamped.node.setParams(7.0f, 99.0f, 3.0f, NAN, 1e9f);
    clamped.node.setParams(7.0f, 99.0f, 3.0f, 2.0f, 1e9f);
    EXPECT_EQ(hashSamples(loud.render(0.5)), hashSamples(clamped.render(0.5)));
}

TEST(WeatherSoundNodeTest, TheNinthPendingThunderIsDropped) {
    WeatherRig rig;
    for (int i = 0; i < 9; ++i) {
        rig.node.pushThunder(1.0f, 100.0f * i);
    }
    EXPECT_EQ(rig.node.pendingThunder(), 8u);
    rig.render(0.01);
    EXPECT_EQ(rig.node.pendingThunder(), 0u);
}

TEST(WeatherSoundNodeTest, ThunderPushedDuringAResetFadeIsNeverHeard) {
    WeatherRig rig;
    rig.node.reset();
    rig.node.pushThunder(2.0f, 0.0f);
    for (float v : rig.render(3.0)) {
        ASSERT_EQ(v, 0.0f);
    }
}

TEST(WeatherSoundNodeTest, AResetWhilePausedStillFadesOutAndClears) {
    WeatherRig rig, reference;
    rig.node.setParams(1, 1, 1, 1, 1);
    rig.render(0.5);
    rig.node.setPaused(true);
    rig.node.reset();
    const std::vector<float> fading = rig.render(0.1);
    EXPECT_GT(energy(fading), 0.0); // the pending reset runs despite the pause
    for (float v : rig.render(0.5)) {
        ASSERT_EQ(v, 0.0f); // paused again afterwards
    }
    rig.node.setPaused(false);
    for (float v : rig.render(0.5)) {
        ASSERT_EQ(v, 0.0f); // voices cleared, parameters zero
    }
}

TEST(WeatherSoundNodeTest, ExtraChannelsCarryTheAverageAndMonoOnlyTheLeft) {
    WeatherRig six(6), stereo(2), mono(1);
    for (WeatherRig* rig : {&six, &stereo, &mono}) {
        feed(*rig);
    }
    const std::vector<float> s6 = six.render(0.2), s2 = stereo.render(0.2), s1 = mono.render(0.2);
    for (size_t f = 0; f < s1.size(); ++f) {
        ASSERT_EQ(s1[f], s2[f * 2]);
        ASSERT_EQ(s6[f * 6], s2[f * 2]);
        ASSERT_EQ(s6[f * 6 + 1], s2[f * 2 + 1]);
        for (int c = 2; c < 6; ++c) {
            ASSERT_EQ(s6[f * 6 + c], 0.5f * (s2[f * 2] + s2[f * 2 + 1]));
        }
    }
}

TEST(WeatherSoundNodeTest, ThunderShapeFollowsTheStrikeDistance) {
    struct Case {
        const char* name;
        float distance;
        float attack, decayLow, decayHigh, cutoff;
    };
    const Case cases[] = {
        {"overhead", 0.0f, 0.03f, 3.5f, 5.0f, 590.0f},
        {"3000 m", 3000.0f, 0.53f, 3.5f + 3000.0f / 900.0f, 5.0f + 3000.0f / 900.0f,
         70.0f + 520.0f * std::exp(-3000.0f / 1800.0f)},
        {"4500 m", 4500.0f, 0.53f, 8.5f, 10.0f, 70.0f + 520.0f * std::exp(-2.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ThunderShape low = thunderShape(c.distance, 0.0f, 0.0f);
        const ThunderShape high = thunderShape(c.distance, 1.0f, 1.0f);
        EXPECT_FLOAT_EQ(low.attack, c.attack);
        EXPECT_FLOAT_EQ(low.decay, c.decayLow);
        EXPECT_FLOAT_EQ(high.decay, c.decayHigh);
        EXPECT_FLOAT_EQ(low.cutoff, c.cutoff);
        EXPECT_FLOAT_EQ(low.pan, 0.25f);
        EXPECT_FLOAT_EQ(high.pan, 0.75f);
    }
}

TEST(WeatherSoundNodeTest, AnEmptyHolderIgnoresEverything) {
    WeatherSoundNode node;
    node.setParams(1, 1, 1, 1, 1);
    node.pushThunder(1, 1);
    node.reset();
    node.setPaused(true);
    EXPECT_FALSE(node.isCreated());
    EXPECT_EQ(node.pendingThunder(), 0u);
    EXPECT_FALSE(node.create(nullptr, nullptr, 2, 48000.0f));
}

} // namespace
} // namespace quorlan::audio
