// A test node with one input and two outputs: the input on bus 0 and half of it on bus 1.
#pragma once

#include "audio/NodeGraph.h"

namespace quorlan::audio::fixtures {

class SplitNode final : public Node {
public:
    ~SplitNode() override { uninit(); }
    float sendGain = 0.5f;
    int calls = 0;
    bool sawNullInput = false;

protected:
    bool process(const float* const* inputs, uint32_t inputFrames, float* const* outputs,
                 uint32_t frames) override {
        ++calls;
        sawNullInput = inputs == nullptr;
        for (uint32_t i = 0; i < frames * outputChannels(0); ++i) {
            const float x = inputs != nullptr && inputFrames > 0 ? inputs[0][i] : 0.0f;
            outputs[0][i] = x;
            outputs[1][i] = x * sendGain;
        }
        return true;
    }
};

} // namespace quorlan::audio::fixtures
