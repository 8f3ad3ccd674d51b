// Node bookkeeping (main thread, under the graph's mutex) and the block-by-block pull that mixes
// the graph (mixing thread, lock-free).
#include "audio/NodeGraph.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace quorlan::audio {

NodeConfig NodeConfig::uniform(uint32_t inputBuses, uint32_t outputBuses, uint32_t channels) {
    NodeConfig config;
    config.inputBusCount = inputBuses;
    config.outputBusCount = outputBuses;
    config.inputChannels.fill(channels);
    config.outputChannels.fill(channels);
    return config;
}

namespace {

// The endpoint only gathers its input bus; the graph applies the volume.
class EndpointNode final : public Node {
public:
    ~EndpointNode() override { uninit(); }

protected:
    bool process(const float* const* inputs, uint32_t inputFrames, float* const* outputs,
                 uint32_t frames) override {
        const uint32_t channels = outputChannels(0);
        if (inputs == nullptr || inputFrames == 0) {
            std::memset(outputs[0], 0, sizeof(float) * frames * channels);
        } else {
            std::memcpy(outputs[0], inputs[0], sizeof(float) * frames * channels);
        }
        return true;
    }
};

} // namespace

// ---- Node -------------------------------------------------------------------------------------

Node::~Node() {
    uninit();
}

Result Node::init(NodeGraph& graph, const NodeConfig& config) {
    if (graph_ != nullptr || config.inputBusCount > kMaxBuses ||
        config.outputBusCount > kMaxBuses) {
        return Result::InvalidArgs;
    }
    size_t samples = 0;
    for (uint32_t b = 0; b < config.inputBusCount; ++b) {
        if (config.inputChannels[b] == 0 || config.inputChannels[b] > kMaxChannels) {
            return Result::InvalidArgs;
        }
        samples += size_t{config.inputChannels[b]} * kBlockFrames;
    }
    for (uint32_t b = 0; b < config.outputBusCount; ++b) {
        if (config.outputChannels[b] == 0 || config.outputChannels[b] > kMaxChannels) {
            return Result::InvalidArgs;
        }
        samples += size_t{config.outputChannels[b]} * kBlockFrames;
    }
    config_ = config;
    buffer_.assign(samples, 0.0f);
    float* cursor = buffer_.data();
    for (uint32_t b = 0; b < config.inputBusCount; ++b) {
        inputBuffers_[b] = cursor;
        cursor += size_t{config.inputChannels[b]} * kBlockFrames;
    }
    for (uint32_t b = 0; b < config.outputBusCount; ++b) {
        outputBuffers_[b] = cursor;
        cursor += size_t{config.outputChannels[b]} * kBlockFrames;
        outputs_[b].owner = this;
        outputs_[b].index = b;
    }
    processedBlock_ = 0;
    hasSignal_ = false;
    inProgress_ = false;
    graph_ = &graph;
    return Result::Success;
}

void Node::uninit() {
    if (graph_ == nullptr) {
        return;
    }
    NodeGraph& graph = *graph_;
    {
        std::lock_guard lock(graph.mutex_);
        for (uint32_t b = 0; b < config_.outputBusCount; ++b) {
            unlinkLocked(outputs_[b]);
        }
        for (uint32_t b = 0; b < config_.inputBusCount; ++b) {
            while (OutputBus* source = inputs_[b].head.load(std::memory_order_seq_cst)) {
                source->owner->unlinkLocked(*source);
            }
        }
        graph.waitForMixer();
        graph_ = nullptr;
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    inputBuffers_.fill(nullptr);
    outputBuffers_.fill(nullptr);
}

void Node::unlinkLocked(OutputBus& bus) {
    if (bus.target == nullptr) {
        return;
    }
    InputBus& input = bus.target->inputs_[bus.targetBus];
    OutputBus* next = bus.next.load(std::memory_order_seq_cst);
    OutputBus* head = input.head.load(std::memory_order_seq_cst);
    if (head == &bus) {
        input.head.store(next, std::memory_order_seq_cst);
    } else {
        for (OutputBus* it = head; it != nullptr; it = it->next.load(std::memory_order_seq_cst)) {
            if (it->next.load(std::memory_order_seq_cst) == &bus) {
                it->next.store(next, std::memory_order_seq_cst);
                break;
            }
        }
    }
    // `bus.next` is left as it was: a mixer standing on `bus` still walks on correctly.
    bus.target = nullptr;
}

Result Node::attachOutputBus(uint32_t outputBus, Node& target, uint32_t targetInputBus) {
    if (graph_ == nullptr || target.graph_ != graph_ || outputBus >= config_.outputBusCount ||
        targetInputBus >= target.config_.inputBusCount ||
        config_.outputChannels[outputBus] != target.config_.inputChannels[targetInputBus]) {
        return Result::InvalidArgs;
    }
    std::lock_guard lock(graph_->mutex_);
    OutputBus& bus = outputs_[outputBus];
    if (bus.target == &target && bus.targetBus == targetInputBus) {
        return Result::Success;
    }
    if (bus.target != nullptr) {
        unlinkLocked(bus);
        // The link is about to be rewritten: no mixer may still be walking through it.
        graph_->waitForMixer();
    }
    InputBus& input = target.inputs_[targetInputBus];
    bus.next.store(input.head.load(std::memory_order_seq_cst), std::memory_order_seq_cst);
    bus.target = &target;
    bus.targetBus = targetInputBus;
    input.head.store(&bus, std::memory_order_seq_cst);
    return Result::Success;
}

Result Node::detachOutputBus(uint32_t outputBus) {
    if (graph_ == nullptr || outputBus >= config_.outputBusCount) {
        return Result::InvalidArgs;
    }
    std::lock_guard lock(graph_->mutex_);
    unlinkLocked(outputs_[outputBus]);
    return Result::Success;
}

void Node::detachAllOutputBuses() {
    for (uint32_t b = 0; b < config_.outputBusCount; ++b) {
        detachOutputBus(b);
    }
}

Node* Node::outputTarget(uint32_t outputBus) const {
    if (graph_ == nullptr || outputBus >= config_.outputBusCount) {
        return nullptr;
    }
    std::lock_guard lock(graph_->mutex_);
    return outputs_[outputBus].target;
}

uint32_t Node::inputChannels(uint32_t bus) const {
    return bus < config_.inputBusCount ? config_.inputChannels[bus] : 0;
}

uint32_t Node::outputChannels(uint32_t bus) const {
    return bus < config_.outputBusCount ? config_.outputChannels[bus] : 0;
}

const float* Node::pull(uint32_t outputBus, uint32_t frames, uint64_t block) {
    if (processedBlock_ != block) {
        if (inProgress_) {
            return nullptr; // a cycle: this node is already being mixed in this block
        }
        inProgress_ = true;
        bool anyInput = false;
        for (uint32_t b = 0; b < config_.inputBusCount; ++b) {
            const size_t samples = size_t{frames} * config_.inputChannels[b];
            float* mix = inputBuffers_[b];
            bool busHasSignal = false;
            for (OutputBus* source = inputs_[b].head.load(std::memory_order_seq_cst);
                 source != nullptr; source = source->next.load(std::memory_order_seq_cst)) {
                const float* data = source->owner->pull(source->index, frames, block);
                if (data == nullptr) {
                    continue;
                }
                if (!busHasSignal) {
                    std::memcpy(mix, data, sizeof(float) * samples);
                    busHasSignal = true;
                } else {
                    for (size_t i = 0; i < samples; ++i) {
                        mix[i] += data[i];
                    }
                }
            }
            if (!busHasSignal) {
                std::memset(mix, 0, sizeof(float) * samples);
            }
            anyInput = anyInput || busHasSignal;
        }
        processedBlock_ = block;
        const bool source = config_.inputBusCount == 0;
        if (source || anyInput) {
            hasSignal_ = process(inputBuffers_.data(), frames, outputBuffers_.data(), frames);
        } else if (config_.continuousProcessing) {
            hasSignal_ = config_.allowNullInput
                             ? process(nullptr, 0, outputBuffers_.data(), frames)
                             : process(inputBuffers_.data(), frames, outputBuffers_.data(), frames);
        } else {
            hasSignal_ = false;
        }
        inProgress_ = false;
    }
    return hasSignal_ ? outputBuffers_[outputBus] : nullptr;
}

// ---- NodeGraph --------------------------------------------------------------------------------

NodeGraph::NodeGraph(uint32_t channels)
    : channels_(std::clamp<uint32_t>(channels, 1, kMaxChannels)) {
    endpoint_ = std::make_unique<EndpointNode>();
    NodeConfig config = NodeConfig::uniform(1, 1, channels_);
    config.continuousProcessing = true;
    config.allowNullInput = true;
    endpoint_->init(*this, config);
}

NodeGraph::~NodeGraph() {
    endpoint_.reset();
}

Node& NodeGraph::endpoint() {
    return *endpoint_;
}

void NodeGraph::setVolume(float volume) {
    volume_.store(std::max(0.0f, volume), std::memory_order_relaxed);
}

float NodeGraph::volume() const {
    return volume_.load(std::memory_order_relaxed);
}

void NodeGraph::waitForMixer() const {
    const uint64_t serial = mixSerial_.load(std::memory_order_seq_cst);
    if ((serial & 1) == 0) {
        return;
    }
    while (mixSerial_.load(std::memory_order_seq_cst) == serial) {
        std::this_thread::yield();
    }
}

void NodeGraph::read(float* out, uint64_t frames) {
    while (frames > 0) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, kBlockFrames));
        mixSerial_.fetch_add(1, std::memory_order_seq_cst);
        const float* mix = endpoint_->pull(0, n, ++blockCounter_);
        const float target = volume_.load(std::memory_order_relaxed);
        const float start = appliedVolume_;
        for (uint32_t f = 0; f < n; ++f) {
            const float gain = start + (target - start) * (static_cast<float>(f + 1) / n);
            for (uint32_t c = 0; c < channels_; ++c) {
                const size_t i = size_t{f} * channels_ + c;
                out[i] = mix != nullptr ? mix[i] * gain : 0.0f;
            }
        }
        appliedVolume_ = target;
        mixSerial_.fetch_add(1, std::memory_order_seq_cst);
        out += size_t{n} * channels_;
        frames -= n;
    }
}

} // namespace quorlan::audio
