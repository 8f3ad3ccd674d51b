// The pull-model node graph that mixes all sound: the graph's endpoint pulls its input bus, each
// node pulls the output buses attached to its own inputs, processes one block and hands on its
// outputs. The graph is mixed on one thread (the device's or the caller of `read`) without locks;
// attaching, detaching and removing nodes happen on other threads and wait, when needed, only
// for the block being mixed at that moment to finish.
#pragma once

#include "audio/AudioTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace quorlan::audio {

inline constexpr uint32_t kMaxBuses = 4;
// The graph mixes in blocks of at most this many frames; node buffers hold one block.
inline constexpr uint32_t kBlockFrames = 512;

class NodeGraph;

struct NodeConfig {
    uint32_t inputBusCount = 0;
    uint32_t outputBusCount = 1;
    std::array<uint32_t, kMaxBuses> inputChannels{};
    std::array<uint32_t, kMaxBuses> outputChannels{};
    // Processed even when no input bus carries a signal (tails, synthesis).
    bool continuousProcessing = false;
    // With continuous processing and no signal, `process` gets null inputs and 0 input frames
    // instead of silent buffers.
    bool allowNullInput = false;

    // Every bus with the same channel count.
    static NodeConfig uniform(uint32_t inputBuses, uint32_t outputBuses, uint32_t channels);
};

class Node {
public:
    Node() = default;
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Allocates the node's bus buffers and makes it part of `graph`, attached to nothing.
    Result init(NodeGraph& graph, const NodeConfig& config);
    // Detaches the node from everything and waits until the mixer no longer touches it. A class
    // that overrides `process` must call this in its own destructor.
    void uninit();
    bool isInitialized() const { return graph_ != nullptr; }
    NodeGraph* graph() const { return graph_; }

    // An output bus feeds one input bus at a time: attaching moves it. Channel counts must match.
    Result attachOutputBus(uint32_t outputBus, Node& target, uint32_t targetInputBus);
    Result detachOutputBus(uint32_t outputBus);
    void detachAllOutputBuses();
    // The node an output bus feeds, or null.
    Node* outputTarget(uint32_t outputBus) const;

    uint32_t inputBusCount() const { return config_.inputBusCount; }
    uint32_t outputBusCount() const { return config_.outputBusCount; }
    uint32_t inputChannels(uint32_t bus) const;
    uint32_t outputChannels(uint32_t bus) const;

protected:
    // Mixing thread. `inputs[b]` holds `inputFrames` interleaved frames of input bus b (or all of
    // `inputs` is null, see NodeConfig); every output bus must get `frames` frames. Returns false
    // when the node produced nothing this block (a stopped sound): its outputs then carry no
    // signal. No allocation, no locks.
    virtual bool process(const float* const* inputs, uint32_t inputFrames, float* const* outputs,
                         uint32_t frames) = 0;

private:
    friend class NodeGraph;

    struct OutputBus {
        Node* owner = nullptr;
        uint32_t index = 0;
        Node* target = nullptr; // main-thread bookkeeping, guarded by the graph's mutex
        uint32_t targetBus = 0;
        // The next output bus attached to the same input bus; stays readable while unlinked
        // until the mixer's current block ends.
        std::atomic<OutputBus*> next{nullptr};
    };
    struct InputBus {
        std::atomic<OutputBus*> head{nullptr};
    };

    void unlinkLocked(OutputBus& bus);
    // Mixing thread: the node's output of this block, or null when it carries no signal.
    const float* pull(uint32_t outputBus, uint32_t frames, uint64_t block);

    NodeGraph* graph_ = nullptr;
    NodeConfig config_;
    std::array<OutputBus, kMaxBuses> outputs_;
    std::array<InputBus, kMaxBuses> inputs_;
    std::vector<float> buffer_;
    std::array<float*, kMaxBuses> inputBuffers_{};
    std::array<float*, kMaxBuses> outputBuffers_{};
    // Mixer-only state.
    uint64_t processedBlock_ = 0;
    bool hasSignal_ = false;
    bool inProgress_ = false;
};

class NodeGraph {
public:
    explicit NodeGraph(uint32_t channels);
    ~NodeGraph();
    NodeGraph(const NodeGraph&) = delete;
    NodeGraph& operator=(const NodeGraph&) = delete;

    uint32_t channels() const { return channels_; }
    // Where the mix leaves the graph: one input bus of `channels()` channels.
    Node& endpoint();

    // Mixes `frames` interleaved frames into `out`. One thread at a time.
    void read(float* out, uint64_t frames);

    // Gain applied to the endpoint's output, ramped over one block.
    void setVolume(float volume);
    float volume() const;

private:
    friend class Node;

    // Returns once the mixer is outside the block it may have been mixing when the caller
    // unlinked something; never waits when no block runs.
    void waitForMixer() const;

    uint32_t channels_;
    std::mutex mutex_; // serialises attach, detach, init and uninit; never taken by the mixer
    // Odd while a block is being mixed. Sequentially consistent together with the list links, so
    // that a thread that unlinked a bus and then reads an even value knows the next block cannot
    // see the bus.
    std::atomic<uint64_t> mixSerial_{0};
    uint64_t blockCounter_ = 0; // mixer only
    std::atomic<float> volume_{1.0f};
    float appliedVolume_ = 1.0f; // mixer only
    std::unique_ptr<Node> endpoint_;
};

} // namespace quorlan::audio
