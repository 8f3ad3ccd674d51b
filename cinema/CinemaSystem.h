// The camera brain and cinematic sequences. Not built yet: a null object that blends no camera
// and plays no sequence.
#pragma once

#include "core/Math.h"

namespace quorlan::ecs {
class World;
}

namespace quorlan::cinema {

class CinemaSystem {
public:
    void update(ecs::World&, float, bool) {}
    void shiftOrigin(const core::Vec3&) {}
};

} // namespace quorlan::cinema
