// The CPU particle world. Not built yet: a null object holding no particles.
#pragma once

#include "core/Math.h"

#include <cstdint>
#include <random>

namespace quorlan::physics {

class ParticleWorld {
public:
    std::mt19937 random;

    void reset() {}
    void shiftOrigin(const core::Vec3&) {}
};

} // namespace quorlan::physics
