#include "gfx/Scene.h"

#include <cmath>

namespace quorlan::scene {

core::Vec3 Camera::forward() const {
    float cp = std::cos(pitch);
    return {std::cos(yaw) * cp, std::sin(pitch), std::sin(yaw) * cp};
}

void Scene::clear() {
    float aspect = camera.aspect;
    camera = Camera{};
    camera.aspect = aspect;
}

} // namespace quorlan::scene
