#include "audio/Filters.h"
#include "tests/audio/SignalNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace quorlan::audio {
namespace {

constexpr float kRate = 48000.0f;
constexpr double kPi = 3.14159265358979;

double magnitude(const BiquadCoefficients& k, double frequency, double rate) {
    const std::complex<double> z = std::polar(1.0, -2.0 * kPi * frequency / rate);
    const std::complex<double> num = double(k.b0) + double(k.b1) * z + double(k.b2) * z * z;
    const std::complex<double> den = 1.0 + double(k.a1) * z + double(k.a2) * z * z;
    return std::abs(num / den);
}

double rms(const std::vector<float>& v, size_t begin, size_t end, size_t stride, size_t channel) {
    double sum = 0;
    size_t n = 0;
    for (size_t f = begin; f < end; ++f, ++n) {
        sum += double(v[f * stride + channel]) * v[f * stride + channel];
    }
    return std::sqrt(sum / std::max<size_t>(n, 1));
}

TEST(FiltersTest, LowPassAttenuationOfASweepMatchesTheBiquadResponse) {
    // A slow logarithmic sweep from 200 Hz to 20 kHz rendered offline through the node.
    constexpr double seconds = 8.0;
    constexpr size_t frames = size_t(seconds * kRate);
    const double f0 = 200, f1 = 20000, growth = std::log(f1 / f0) / seconds;
    std::vector<float> sweep(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = i / double(kRate);
        sweep[i] = float(std::sin(2 * kPi * f0 * (std::exp(growth * t) - 1) / growth));
    }
    NodeGraph graph(1);
    fixtures::SignalNode source;
    LowPassNode lowPass;
    source.samples = sweep;
    ASSERT_EQ(source.init(graph, NodeConfig::uniform(0, 1, 1)), Result::Success);
    ASSERT_EQ(lowPass.init(graph, 1, kRate), Result::Success);
    source.attachOutputBus(0, lowPass, 0);
    lowPass.attachOutputBus(0, graph.endpoint(), 0);
    lowPass.setCutoff(2000.0f);
    std::vector<float> out(frames);
    graph.read(out.data(), frames);

    const BiquadCoefficients k = biquadCoefficients(2000.0f, kRate, false);
    for (double probe : {1000.0, 10000.0}) {
        SCOPED_TRACE(probe);
        const double t = std::log(probe / f0) / growth;
        const size_t centre = size_t(t * kRate), half = 480; // +-10 ms around the probe
        const double measured = rms(out, centre - half, centre + half, 1, 0) /
                                rms(sweep, centre - half, centre + half, 1, 0);
        const double expectedDb = 20 * std::log10(magnitude(k, probe, kRate));
        EXPECT_NEAR(20 * std::log10(measured), expectedDb, 0.5);
    }
}

TEST(FiltersTest, LowPassBypassesAtAndAboveNearlyNyquistAndClampsLowCutoffs) {
    struct Case {
        const char* name;
        float cutoff;
        bool identity;
    };
    const Case cases[] = {{"zero", 0.0f, true},
                          {"exactly 0.45 x rate", 0.45f * kRate, true},
                          {"just below", 0.45f * kRate - 1.0f, false},
                          {"below 10 Hz", 3.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeGraph graph(2);
        fixtures::SignalNode source;
        LowPassNode lowPass;
        for (int i = 0; i < 512; ++i) {
            source.samples.push_back(float((i * 7919) % 200) / 100.0f - 1.0f);
            source.samples.push_back(0.25f);
        }
        source.init(graph, NodeConfig::uniform(0, 1, 2));
        lowPass.init(graph, 2, kRate);
        source.attachOutputBus(0, lowPass, 0);
        lowPass.attachOutputBus(0, graph.endpoint(), 0);
        lowPass.setCutoff(c.cutoff);
        std::vector<float> out(1024);
        graph.read(out.data(), 512);
        EXPECT_EQ(out == source.samples, c.identity);
    }
    // A cutoff under 10 Hz filters at 10 Hz.
    const BiquadCoefficients low = biquadCoefficients(3.0f, kRate, false);
    const BiquadCoefficients ten = biquadCoefficients(10.0f, kRate, false);
    EXPECT_EQ(low.b0, ten.b0);
    EXPECT_EQ(low.a1, ten.a1);
}

TEST(FiltersTest, CoefficientsAreKeptForSmallMovesAndStateClearsOutOfBypass) {
    Biquad filter;
    filter.update(1000.0f, kRate, false);
    const BiquadCoefficients first = filter.k;
    filter.update(1004.0f, kRate, false); // 0.4 %
    EXPECT_EQ(filter.k.b0, first.b0);
    EXPECT_EQ(filter.last, 1000.0f);
    filter.update(1006.0f, kRate, false); // 0.6 %
    EXPECT_NE(filter.k.b0, first.b0);
    filter.run(0, 1.0f);
    ASSERT_NE(filter.z1[0], 0.0f);
    filter.last = 0.0f; // bypassed
    filter.update(1006.0f, kRate, false);
    EXPECT_EQ(filter.z1[0], 0.0f);
    EXPECT_EQ(filter.z2[0], 0.0f);
}

TEST(FiltersTest, ReverbDelayLinesAreSizedForTheRate) {
    NodeGraph graph(2);
    ReverbNode reverb;
    ASSERT_EQ(reverb.init(graph, 2, 48000.0f), Result::Success);
    const std::array<size_t, 16> combs = {1215, 1294, 1390, 1476, 1548, 1623, 1695, 1761,
                                          1240, 1319, 1415, 1501, 1573, 1648, 1720, 1786};
    const std::array<size_t, 8> allPasses = {606, 481, 372, 245, 631, 506, 397, 270};
    EXPECT_EQ(reverb.combLengths(), combs);
    EXPECT_EQ(reverb.allPassLengths(), allPasses);
}

struct ReverbRig {
    NodeGraph graph{2};
    fixtures::SignalNode source;
    ReverbNode reverb;
    ReverbRig() {
        source.init(graph, NodeConfig::uniform(0, 1, 2));
        reverb.init(graph, 2, kRate);
        source.attachOutputBus(0, reverb, 0);
        reverb.attachOutputBus(0, graph.endpoint(), 0);
        reverb.setWet(1.0f / 3.0f); // a wet gain of 1
    }
    void impulse() {
        source.samples.assign(source.position * 2, 0.0f);
        source.samples.push_back(1.0f);
        source.samples.push_back(1.0f);
    }
    std::vector<float> render(size_t frames) {
        std::vector<float> out(frames * 2);
        graph.read(out.data(), frames);
        return out;
    }
};

TEST(FiltersTest, ReverbImpulseResponseStartsAtTheShortestCombOfEachSide) {
    ReverbRig rig;
    rig.impulse();
    const std::vector<float> out = rig.render(48000);
    for (size_t f = 0; f < 1215; ++f) {
        ASSERT_EQ(out[f * 2], 0.0f) << f;
    }
    for (size_t f = 0; f < 1240; ++f) {
        ASSERT_EQ(out[f * 2 + 1], 0.0f) << f;
    }
    // 0.015 x the mean of the input frame, through four all-passes that each flip the sign.
    EXPECT_FLOAT_EQ(out[1215 * 2], 0.015f);
    EXPECT_FLOAT_EQ(out[1240 * 2 + 1], 0.015f);
    // The tail decays.
    EXPECT_GT(rms(out, 2000, 12000, 2, 0), rms(out, 38000, 48000, 2, 0) * 2);
}

TEST(FiltersTest, AGenerationBumpSilencesTheTailWithinOneBlockAndTheWetRampsBack) {
    ReverbRig rig;
    rig.impulse();
    std::vector<float> out = rig.render(24000);
    ASSERT_GT(rms(out, 20000, 24000, 2, 0), 1e-4);
    rig.reverb.clearTail();
    out = rig.render(kBlockFrames);
    for (float v : out) {
        ASSERT_EQ(v, 0.0f);
    }
    rig.impulse();
    out = rig.render(2000);
    EXPECT_FLOAT_EQ(out[1215 * 2], 0.015f);
}

TEST(FiltersTest, MonoReverbOutputAveragesBothSides) {
    NodeGraph graph(1);
    fixtures::SignalNode source;
    ReverbNode reverb;
    source.init(graph, NodeConfig::uniform(0, 1, 1));
    reverb.init(graph, 1, kRate);
    source.attachOutputBus(0, reverb, 0);
    reverb.attachOutputBus(0, graph.endpoint(), 0);
    reverb.setWet(1.0f / 3.0f);
    source.samples = {1.0f};
    std::vector<float> out(1300);
    graph.read(out.data(), 1300);
    EXPECT_FLOAT_EQ(out[1215], 0.5f * 0.015f); // left only so far
    EXPECT_FLOAT_EQ(out[1240], 0.5f * 0.015f);
}

TEST(FiltersTest, VoiceFilterSplitsDryAndSendAndRampsGain) {
    NodeGraph graph(2);
    fixtures::SignalNode source;
    VoiceFilterNode filter;
    fixtures::SignalNode unused;
    source.samples.assign(2 * 2048, 0.5f);
    source.init(graph, NodeConfig::uniform(0, 1, 2));
    ASSERT_EQ(filter.init(graph, 2, kRate), Result::Success);
    EXPECT_EQ(filter.echoBufferSize(), 96000u * 2);
    // Send bus only: bus 1 to the endpoint.
    source.attachOutputBus(0, filter, 0);
    filter.attachOutputBus(1, graph.endpoint(), 0);
    filter.setReverbSend(0.5f);
    filter.setGain(0.5f);
    std::vector<float> out(2 * kBlockFrames);
    graph.read(out.data(), kBlockFrames); // ramps from gain 1, send 0
    EXPECT_FLOAT_EQ(out[2 * (kBlockFrames - 1)], 0.5f * 0.5f * 0.5f);
    graph.read(out.data(), kBlockFrames);
    EXPECT_FLOAT_EQ(out[0], 0.125f);
    filter.attachOutputBus(0, graph.endpoint(), 0);
    filter.setSilenced(true);
    graph.read(out.data(), kBlockFrames);
    EXPECT_EQ(out[7], 0.0f);
}

TEST(FiltersTest, EchoRepeatsAfterItsDelayAndLongDelaysAreCutToTheBuffer) {
    struct Case {
        const char* name;
        float delay;
        float bufferSeconds;
        size_t expectedDelayFrames;
    };
    const Case cases[] = {{"10 ms", 0.01f, 2.0f, 480}, {"cut to the buffer", 5.0f, 0.02f, 960}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeGraph graph(1);
        fixtures::SignalNode source;
        VoiceFilterNode filter;
        source.samples = {1.0f};
        source.init(graph, NodeConfig::uniform(0, 1, 1));
        filter.init(graph, 1, kRate, c.bufferSeconds);
        source.attachOutputBus(0, filter, 0);
        filter.attachOutputBus(0, graph.endpoint(), 0);
        filter.setEchoDelay(c.delay);
        filter.setEchoDecay(0.5f);
        filter.setEchoWet(0.5f);
        std::vector<float> out(4000);
        graph.read(out.data(), 4000);
        EXPECT_FLOAT_EQ(out[0], 1.0f);
        EXPECT_FLOAT_EQ(out[c.expectedDelayFrames], 0.5f);
        EXPECT_FLOAT_EQ(out[2 * c.expectedDelayFrames], 0.25f);
        EXPECT_EQ(out[c.expectedDelayFrames - 1], 0.0f);
    }
}

TEST(FiltersTest, PresetsFixRoomAndDampingAndKeepTheLevel) {
    struct Case {
        int32_t preset;
        float room, damping;
    };
    const Case cases[] = {{1, 0.45f, 0.55f}, {4, 0.93f, 0.20f}, {7, 0.75f, 0.95f},
                          {0, 0.1f, 0.2f},   {8, 0.1f, 0.2f},   {-3, 0.1f, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        const ReverbParams p = presetParams(c.preset, 0.1f, 0.2f, 0.7f);
        EXPECT_FLOAT_EQ(p.roomSize, c.room);
        EXPECT_FLOAT_EQ(p.damping, c.damping);
        EXPECT_FLOAT_EQ(p.level, 0.7f);
    }
}

} // namespace
} // namespace quorlan::audio
