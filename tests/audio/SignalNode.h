// A test source node that plays a prepared buffer of interleaved frames, then silence.
#pragma once

#include "audio/NodeGraph.h"

#include <cstring>
#include <vector>

namespace quorlan::audio::fixtures {

class SignalNode final : public Node {
public:
    ~SignalNode() override { uninit(); }
    std::vector<float> samples; // interleaved, outputChannels(0) per frame
    size_t position = 0;        // in frames

protected:
    bool process(const float* const*, uint32_t, float* const* outputs, uint32_t frames) override {
        const uint32_t channels = outputChannels(0);
        for (uint32_t f = 0; f < frames; ++f, ++position) {
            for (uint32_t c = 0; c < channels; ++c) {
                const size_t i = position * channels + c;
                outputs[0][size_t{f} * channels + c] = i < samples.size() ? samples[i] : 0.0f;
            }
        }
        return true;
    }
};

} // namespace quorlan::audio::fixtures
