#include "core/FrameBudget.h"

#include <chrono>
#include <utility>

namespace quorlan::jobs {

std::int64_t FrameBudget::steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

FrameBudget::FrameBudget(double budgetMs, Clock clock)
    : clock_(clock ? std::move(clock) : Clock(steadyNowNs)), startNs_(clock_()),
      budgetMs_(budgetMs) {}

double FrameBudget::elapsedMs() const {
    return static_cast<double>(clock_() - startNs_) / 1'000'000.0;
}

bool FrameBudget::hasTime() const {
    return taken_ == 0 || budgetMs_ > elapsedMs();
}

bool FrameBudget::take() {
    if (!hasTime()) {
        return false;
    }
    ++taken_;
    return true;
}

} // namespace quorlan::jobs
