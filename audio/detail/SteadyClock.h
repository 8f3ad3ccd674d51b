// The monotonic clock the sound layer measures with, in nanoseconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace quorlan::audio::detail {

inline int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace quorlan::audio::detail
