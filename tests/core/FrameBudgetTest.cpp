#include "core/FrameBudget.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quorlan::jobs {
namespace {

// A clock the test moves by hand.
struct FakeClock {
    std::int64_t ns = 1'000'000'000;
    FrameBudget::Clock fn() {
        return [this] { return ns; };
    }
    void advanceMs(double ms) { ns += static_cast<std::int64_t>(ms * 1'000'000); }
};

TEST(FrameBudget, FirstItemIsAlwaysGranted) {
    for (double budget : {0.0, -5.0, 2.0}) {
        SCOPED_TRACE(budget);
        FakeClock clock;
        FrameBudget frame(budget, clock.fn());
        clock.advanceMs(100);
        EXPECT_TRUE(frame.hasTime());
        EXPECT_TRUE(frame.take());
        EXPECT_EQ(frame.taken(), 1);
    }
}

TEST(FrameBudget, EmptyBudgetGrantsExactlyOne) {
    FakeClock clock;
    FrameBudget frame(0.0, clock.fn());
    EXPECT_TRUE(frame.take());
    EXPECT_FALSE(frame.hasTime());
    EXPECT_FALSE(frame.take());
    EXPECT_EQ(frame.taken(), 1);
}

TEST(FrameBudget, GrantsWhileTimeIsLeftAndNeverAfter) {
    FakeClock clock;
    FrameBudget frame(2.0, clock.fn());
    EXPECT_TRUE(frame.take()) << "at 0 ms";
    clock.advanceMs(1.5);
    EXPECT_DOUBLE_EQ(frame.elapsedMs(), 1.5);
    EXPECT_TRUE(frame.take()) << "at 1.5 ms";
    clock.advanceMs(0.5);
    EXPECT_FALSE(frame.take()) << "exactly at the budget";
    clock.advanceMs(1.0);
    EXPECT_FALSE(frame.take()) << "at 3 ms";
    EXPECT_FALSE(frame.hasTime());
    EXPECT_EQ(frame.taken(), 2);
}

TEST(FrameBudget, DefaultsToTheSteadyClock) {
    FrameBudget frame(1e9);
    EXPECT_GE(frame.elapsedMs(), 0.0);
    EXPECT_TRUE(frame.take());
    EXPECT_TRUE(frame.take());
    FrameBudget emptyClock(1e9, FrameBudget::Clock{});
    EXPECT_GE(emptyClock.elapsedMs(), 0.0);
}

} // namespace
} // namespace quorlan::jobs
