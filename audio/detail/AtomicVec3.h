// A vector whose components are set and read without locks. A reader may see a mix of an old and
// a new value for one block; positions and velocities tolerate that.
#pragma once

#include "core/Math.h"

#include <atomic>

namespace quorlan::audio::detail {

struct AtomicVec3 {
    std::atomic<float> x{0}, y{0}, z{0};

    AtomicVec3() = default;
    explicit AtomicVec3(const core::Vec3& v) { store(v); }
    void store(const core::Vec3& v) {
        x.store(v.x, std::memory_order_relaxed);
        y.store(v.y, std::memory_order_relaxed);
        z.store(v.z, std::memory_order_relaxed);
    }
    core::Vec3 load() const {
        return {x.load(std::memory_order_relaxed), y.load(std::memory_order_relaxed),
                z.load(std::memory_order_relaxed)};
    }
};

} // namespace quorlan::audio::detail
