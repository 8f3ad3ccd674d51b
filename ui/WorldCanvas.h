// Canvases that stand in the scene as flat panels, pointed at with the controllers' rays.
#pragma once

#include "core/Math.h"
#include "ecs/EntityId.h"
#include "ui/Draw.h"

#include <array>
#include <vector>

namespace quorlan::ui {

// One controller's pointer ray as the XR rig hands it in: index 0 the left hand, 1 the right.
struct PointerRay {
    bool active = false;
    core::Vec3 origin{0, 0, 0};
    core::Vec3 direction{0, 0, -1}; // any length
    bool trigger = false;
};

struct WorldPanel {
    ecs::EntityId entity = ecs::kNullEntity;
    core::Vec2 pixelSize{1, 1};
    // Rotation axes and position of the canvas entity, column-major; no scale.
    std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    core::Vec2 worldSize{0, 0}; // metres
    std::vector<UiDrawCmd> drawList;
};

struct WorldPointerHit {
    bool hit = false;
    float distance = 0;
    core::Vec3 point{0, 0, 0};
    ecs::EntityId canvas = ecs::kNullEntity;
    bool overElement = false;
};

struct WorldPointerPress {
    bool held = false;
    ecs::EntityId pressed = ecs::kNullEntity;
    ecs::EntityId dragged = ecs::kNullEntity;
};

} // namespace quorlan::ui
