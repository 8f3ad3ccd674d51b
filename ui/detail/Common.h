// Small helpers shared by the UI runtime's files.
#pragma once

#include "core/Math.h"
#include "ecs/EntityId.h"
#include "ui/Draw.h"
#include "ui/Layout.h"

namespace quorlan::ecs {
class World;
}

namespace quorlan::ui::detail {

bool alive(ecs::World& world, ecs::EntityId id);
bool inside(const Rect& r, core::Vec2 p);
// The element's rectangle holds the point, and its clip rectangle too when it is clipped.
bool holds(const UiElementRect& e, core::Vec2 p);

inline Color4 rgba(const core::Vec3& c, float a) {
    return {c.x, c.y, c.z, a};
}

} // namespace quorlan::ui::detail
