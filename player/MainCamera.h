// Where the scene's main camera is: the world position and forward direction of the last active
// entity, depth first in pre-order, whose Camera is the main one; the render scene's view camera
// when there is none. An inactive entity hides its whole subtree.
#pragma once

#include "core/Math.h"

namespace quorlan::ecs {
class World;
}
namespace quorlan::scene {
struct Camera;
}

namespace quorlan::player {

struct MainCamera {
    core::Vec3 position;
    core::Vec3 forward;
};

MainCamera findMainCamera(const scene::Camera& viewCamera, ecs::World& world);

} // namespace quorlan::player
