// The synthesised weather ambience: rain hiss and drops, wind with gusts and a whistle, sand hiss
// and thunder, made from one noise generator so that nodes built and fed alike sound alike. The
// main thread hands over five parameters and thunder events through atomics and a lock-free
// ring; the node's graph synthesises one block at a time.
#pragma once

#include "audio/NodeGraph.h"

#include <cstdint>
#include <memory>

namespace quorlan::audio {

// How a thunder voice sounds for a strike at `distance` metres; `uDecay` and `uPan` are the two
// uniform draws in [0, 1) that vary its decay and position.
struct ThunderShape {
    float attack = 0.1f; // seconds
    float decay = 5.0f;  // seconds
    float cutoff = 200;  // Hz of the rumble's low-pass
    float pan = 0.5f;
};
ThunderShape thunderShape(float distance, float uDecay, float uPan);

class WeatherSoundNode {
public:
    WeatherSoundNode();
    ~WeatherSoundNode();
    WeatherSoundNode(const WeatherSoundNode&) = delete;
    WeatherSoundNode& operator=(const WeatherSoundNode&) = delete;

    // Builds the node in `graph` feeding input bus 0 of `target` (which needs `channels`
    // channels). Any earlier node is destroyed first; false leaves the holder empty.
    bool create(NodeGraph* graph, Node* target, uint32_t channels, float sampleRate);
    bool isCreated() const { return impl_ != nullptr; }
    void destroy();

    // Clamped into rain 0..1, wind 0..1.5, gustiness 0..1, sand 0..1, gain 0..4.
    void setParams(float rain, float wind, float gustiness, float sand, float gain);
    // Dropped when eight events are already waiting for the mixer.
    void pushThunder(float intensity, float distance);
    // Parameters back to silence; the mixer fades out for 15 ms and clears every voice.
    void reset();
    void setPaused(bool paused);
    // Thunder events pushed but not yet taken by the mixer.
    uint32_t pendingThunder() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace quorlan::audio
