// Hit testing of a borderless window's frame: resize bands along the edges (corners win over
// edges), none while maximized, and the owner's caption area.
#pragma once

#include <cstdint>

namespace quorlan::platform::detail {

enum class HitArea : std::uint8_t {
    Client,
    Caption,
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Width of the resize band of a borderless window, in pixels.
constexpr std::int32_t kResizeBand = 8;

// (x, y) in client pixels of a width × height window; `caption` is the owner's caption test.
HitArea borderlessHitTest(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                          bool maximized, bool caption);

} // namespace quorlan::platform::detail
