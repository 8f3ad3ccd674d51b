#include "physics/FixedStepClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorlan::physics {
namespace {

constexpr float kStep = 1.0f / 60.0f;

TEST(FixedStepClock, FramesTurnIntoStepsAlphaAndDroppedTime) {
    struct Frame {
        float dt;
        int steps;
        float alpha;
        float dropped;
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"one step's time takes one step", {{kStep, 1, 0, 0}}},
        {"a tenth of a second stops at four steps", {{0.1f, 4, 1, 0.1f - 5 * kStep}}},
        {"a whole second is cut, then the backlog too",
         {{1.0f, 4, 1, 0.75f + (0.25f - 5 * kStep)}}},
        {"short frames carry their time over", {{0.01f, 0, 0.6f, 0}, {0.01f, 1, 0.2f, 0}}},
        {"a negative frame adds nothing", {{-1.0f, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedStepClock clock;
        int run = 0;
        for (const Frame& f : c.frames) {
            int steps = clock.advance(f.dt, kStep, 4, [&] { ++run; });
            EXPECT_EQ(steps, f.steps);
            EXPECT_NEAR(clock.alpha(kStep), f.alpha, 1e-4);
            EXPECT_NEAR(clock.takeDroppedTime(), f.dropped, 1e-4);
            EXPECT_EQ(clock.takeDroppedTime(), 0.0f);
            EXPECT_GE(clock.accumulator(), 0.0f);
            EXPECT_LE(clock.accumulator(), kStep);
        }
        int total = 0;
        for (const Frame& f : c.frames) {
            total += f.steps;
        }
        EXPECT_EQ(run, total);
    }
}

TEST(FixedStepClock, NoStepsWithoutAStepBudget) {
    FixedStepClock clock;
    int run = 0;
    EXPECT_EQ(clock.advance(0.05f, kStep, 0, [&] { ++run; }), 0);
    EXPECT_EQ(run, 0);
    // Everything above one step was dropped.
    EXPECT_NEAR(clock.takeDroppedTime(), 0.05f - kStep, 1e-6);
}

} // namespace
} // namespace quorlan::physics
