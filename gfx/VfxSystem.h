// The visual effect runtime. Not built yet: a null object with no effects to update or move.
#pragma once

#include "core/Math.h"

namespace quorlan::vfx {

class VfxSystem {
public:
    void reset() {}
    void shiftOrigin(const core::Vec3&) {}
};

} // namespace quorlan::vfx
