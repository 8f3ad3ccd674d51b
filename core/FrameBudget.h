// How much finished background work the main thread adopts in one frame. A pump makes one budget
// per frame and asks `take` before each item; the first item is always granted so every pump
// makes progress, however small its budget or late the frame.
#pragma once

#include <cstdint>
#include <functional>

namespace quorlan::jobs {

class FrameBudget {
public:
    // Monotonic time in nanoseconds.
    using Clock = std::function<std::int64_t()>;

    static std::int64_t steadyNowNs();

    // Starts the frame's clock now; an empty `clock` means the steady clock.
    explicit FrameBudget(double budgetMs, Clock clock = steadyNowNs);

    double elapsedMs() const;
    bool hasTime() const;
    bool take();
    int taken() const { return taken_; }

private:
    Clock clock_;
    std::int64_t startNs_;
    double budgetMs_;
    std::int32_t taken_ = 0;
};

} // namespace quorlan::jobs
