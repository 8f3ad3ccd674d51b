#include "audio/NodeGraph.h"
#include "tests/audio/SplitNode.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorlan::audio {
namespace {

// Outputs a constant on every channel; counts how often it was processed.
class ConstantNode final : public Node {
public:
    explicit ConstantNode(float value) : value_(value) {}
    ~ConstantNode() override { uninit(); }
    int processed = 0;
    bool silent = false;

protected:
    bool process(const float* const*, uint32_t, float* const* outputs, uint32_t frames) override {
        ++processed;
        if (silent) {
            return false;
        }
        for (uint32_t i = 0; i < frames * outputChannels(0); ++i) {
            outputs[0][i] = value_;
        }
        return true;
    }

private:
    float value_;
};

using fixtures::SplitNode;

TEST(NodeGraphTest, SourcesAttachedToTheEndpointAreSummed) {
    NodeGraph graph(2);
    ConstantNode a(0.25f), b(0.5f);
    ASSERT_EQ(a.init(graph, NodeConfig::uniform(0, 1, 2)), Result::Success);
    ASSERT_EQ(b.init(graph, NodeConfig::uniform(0, 1, 2)), Result::Success);
    ASSERT_EQ(a.attachOutputBus(0, graph.endpoint(), 0), Result::Success);
    ASSERT_EQ(b.attachOutputBus(0, graph.endpoint(), 0), Result::Success);
    std::vector<float> out(2 * 1000);
    graph.read(out.data(), 1000); // two blocks
    for (float v : out) {
        ASSERT_FLOAT_EQ(v, 0.75f);
    }
    EXPECT_EQ(a.processed, 2);
}

TEST(NodeGraphTest, ANodeWithTwoOutputBusesIsProcessedOncePerBlock) {
    NodeGraph graph(1);
    ConstantNode source(1.0f);
    SplitNode split;
    SplitNode wet; // stands in for a reverb fed by the send bus
    source.init(graph, NodeConfig::uniform(0, 1, 1));
    split.init(graph, NodeConfig::uniform(1, 2, 1));
    wet.init(graph, NodeConfig::uniform(1, 2, 1));
    source.attachOutputBus(0, split, 0);
    split.attachOutputBus(0, graph.endpoint(), 0);
    split.attachOutputBus(1, wet, 0);
    wet.attachOutputBus(0, graph.endpoint(), 0);
    std::vector<float> out(256);
    graph.read(out.data(), 256);
    EXPECT_EQ(split.calls, 1);
    EXPECT_FLOAT_EQ(out[10], 1.5f); // dry 1 + send 0.5
}

TEST(NodeGraphTest, ContinuousNodesRunWithoutInputAndOthersDoNot) {
    struct Case {
        const char* name;
        bool continuous;
        bool allowNull;
        int expectedCalls;
        bool expectedNull;
    };
    const Case cases[] = {
        {"not continuous", false, false, 0, false},
        {"continuous, silent buffers", true, false, 1, false},
        {"continuous, null input", true, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeGraph graph(2);
        ConstantNode source(1.0f);
        source.silent = true; // a stopped sound
        SplitNode node;
        NodeConfig config = NodeConfig::uniform(1, 2, 2);
        config.continuousProcessing = c.continuous;
        config.allowNullInput = c.allowNull;
        source.init(graph, NodeConfig::uniform(0, 1, 2));
        node.init(graph, config);
        source.attachOutputBus(0, node, 0);
        node.attachOutputBus(0, graph.endpoint(), 0);
        std::vector<float> out(2 * 64);
        graph.read(out.data(), 64);
        EXPECT_EQ(node.calls, c.expectedCalls);
        EXPECT_EQ(node.sawNullInput, c.expectedNull);
    }
}

TEST(NodeGraphTest, AttachingMovesAnOutputBusAndMismatchedChannelsAreRefused) {
    NodeGraph graph(2);
    ConstantNode source(1.0f);
    SplitNode filter;
    source.init(graph, NodeConfig::uniform(0, 1, 2));
    filter.init(graph, NodeConfig::uniform(1, 2, 2));
    source.attachOutputBus(0, graph.endpoint(), 0);
    filter.attachOutputBus(0, graph.endpoint(), 0);
    ASSERT_EQ(source.attachOutputBus(0, filter, 0), Result::Success);
    EXPECT_EQ(source.outputTarget(0), &filter);
    std::vector<float> out(2 * 16);
    graph.read(out.data(), 16);
    EXPECT_FLOAT_EQ(out[0], 1.0f); // heard once, through the filter only

    SplitNode mono;
    mono.init(graph, NodeConfig::uniform(1, 2, 1));
    EXPECT_EQ(source.attachOutputBus(0, mono, 0), Result::InvalidArgs);
    EXPECT_EQ(source.attachOutputBus(3, filter, 0), Result::InvalidArgs);
}

TEST(NodeGraphTest, UninitDetachesBothSidesAndCyclesDoNotHang) {
    NodeGraph graph(1);
    ConstantNode source(1.0f);
    auto filter = std::make_unique<SplitNode>();
    source.init(graph, NodeConfig::uniform(0, 1, 1));
    filter->init(graph, NodeConfig::uniform(1, 2, 1));
    source.attachOutputBus(0, *filter, 0);
    filter->attachOutputBus(0, graph.endpoint(), 0);
    filter->attachOutputBus(1, *filter, 0); // feeds itself
    std::vector<float> out(8);
    graph.read(out.data(), 8);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    filter.reset();
    EXPECT_EQ(source.outputTarget(0), nullptr);
    graph.read(out.data(), 8);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
}

TEST(NodeGraphTest, VolumeRampsAcrossOneBlock) {
    NodeGraph graph(1);
    ConstantNode source(1.0f);
    source.init(graph, NodeConfig::uniform(0, 1, 1));
    source.attachOutputBus(0, graph.endpoint(), 0);
    graph.setVolume(0.0f);
    std::vector<float> out(100);
    graph.read(out.data(), 100);
    EXPECT_FLOAT_EQ(out[99], 0.0f);
    graph.setVolume(1.0f);
    graph.read(out.data(), 100);
    EXPECT_NEAR(out[49], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(out[99], 1.0f);
}

} // namespace
} // namespace quorlan::audio
