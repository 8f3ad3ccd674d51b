// The render scene the player hands the renderer each frame: its view camera and what render
// sync lists for it. Not built yet beyond the camera: the renderer that draws it stands in as a
// null object (gfx/VulkanRenderer.h).
#pragma once

#include "core/Math.h"

namespace quorlan::scene {

struct Camera {
    core::Vec3 position{0, 40, 0};
    float yaw = -1.5707964f; // looking along -Z
    float pitch = -0.25f;
    float fovY = 1.2217305f; // 70 degrees
    float aspect = 16.0f / 9.0f;
    float nearPlane = 0.1f;
    float farPlane = 500.0f;

    // Unit view direction from yaw and pitch.
    core::Vec3 forward() const;
};

struct Scene {
    Camera camera;

    // Back to the defaults the constructor gives (sun, sky and the view camera's aspect kept).
    void clear();
};

} // namespace quorlan::scene
