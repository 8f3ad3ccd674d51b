// Canvas geometry: one flat list of element rectangles in screen pixels per frame, in drawing
// order. Layout works in canvas units and is never rounded.
#pragma once

#include "ecs/EntityId.h"
#include "ui/Components.h"

#include <vector>

namespace quorlan::ecs {
class World;
}

namespace quorlan::ui {

struct UiElementRect {
    ecs::EntityId entity = ecs::kNullEntity;
    Rect rect;       // screen pixels
    float scale = 1; // of the element's canvas
    bool clipped = false;
    Rect clipRect; // screen pixels; meaningful only when clipped
};

// Places the sizes inside `rect` as the group arranges them; answers the content size (w, h).
// `out` gets one rectangle per size, in the same order.
core::Vec2 arrangeChildren(const LayoutGroup& group, const Rect& rect,
                           const std::vector<core::Vec2>& sizes, std::vector<Rect>& out);

// The overlap of two rectangles; a zero-sized rectangle when they are disjoint.
Rect intersect(const Rect& a, const Rect& b);

// Nested fit-content groups are followed this many levels down when a parent measures them.
inline constexpr int kMaxFitDepth = 32;

// The layout half of the UI frame: canvas collection and order, and the rectangles.
class UiLayout {
public:
    // Root canvases of the requested kind (world space or screen) in drawing order.
    static std::vector<ecs::EntityId> collectCanvases(ecs::World& world, bool worldSpace);
    static void layoutCanvas(ecs::World& world, ecs::EntityId canvas, const Rect& rect, float scale,
                             std::vector<UiElementRect>& out);
    static void layoutElement(ecs::World& world, ecs::EntityId element, Rect rect, float scale,
                              bool clipped, const Rect& clipRect, std::vector<UiElementRect>& out);
    static core::Vec2 preferredSize(ecs::World& world, ecs::EntityId element, float width,
                                    int depth);
    static std::vector<core::Vec2> measureChildren(ecs::World& world, const LayoutGroup& group,
                                                   const std::vector<ecs::EntityId>& children,
                                                   float width, int depth);
    // Every screen canvas for a screen of this size; empty when a side is not above 0.
    static void layoutScreen(ecs::World& world, float width, float height,
                             std::vector<UiElementRect>& out);
};

} // namespace quorlan::ui
