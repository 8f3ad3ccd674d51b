// The physics world's clock: frame time goes into an accumulator and comes out in whole fixed
// steps, at most a given number per frame. Time that a slow frame cannot simulate is dropped and
// counted, so a hitch never turns into an ever-growing backlog.
#pragma once

#include <algorithm>

namespace quorlan::physics {

class FixedStepClock {
public:
    // A frame longer than this is cut to it; the rest is dropped.
    static constexpr float kMaxFrameTime = 0.25f;

    // Adds `dt` and runs `step()` once per whole `fixedStep`, at most `maxSteps` times; what is
    // left above one step afterwards is dropped. Returns the number of steps run.
    template <class Step> int advance(float dt, float fixedStep, int maxSteps, Step&& step) {
        float taken = std::clamp(dt, 0.0f, kMaxFrameTime);
        droppedTime_ += std::max(0.0f, dt - taken);
        accumulator_ += taken;
        int steps = 0;
        while (accumulator_ >= fixedStep && steps < maxSteps) {
            step();
            accumulator_ -= fixedStep;
            ++steps;
        }
        if (accumulator_ > fixedStep) {
            droppedTime_ += accumulator_ - fixedStep;
            accumulator_ = fixedStep;
        }
        return steps;
    }

    // How far the frame lies between the last two steps, 0..1.
    float alpha(float fixedStep) const { return fixedStep > 0 ? accumulator_ / fixedStep : 0.0f; }
    float accumulator() const { return accumulator_; }
    // Frames that do not simulate start the next one from nothing.
    void emptyAccumulator() { accumulator_ = 0; }
    // The dropped time since the last call.
    float takeDroppedTime() {
        float dropped = droppedTime_;
        droppedTime_ = 0;
        return dropped;
    }
    void reset() { accumulator_ = droppedTime_ = 0; }

private:
    float accumulator_ = 0;
    float droppedTime_ = 0;
};

} // namespace quorlan::physics
