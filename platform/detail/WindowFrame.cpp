// The borderless frame's hit test.
#include "platform/detail/WindowFrame.h"

namespace quorlan::platform::detail {

HitArea borderlessHitTest(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                          bool maximized, bool caption) {
    if (!maximized) {
        const bool left = x < kResizeBand;
        const bool right = x >= width - kResizeBand;
        const bool top = y < kResizeBand;
        const bool bottom = y >= height - kResizeBand;
        if (left && top) {
            return HitArea::TopLeft;
        }
        if (top && right) {
            return HitArea::TopRight;
        }
        if (bottom && left) {
            return HitArea::BottomLeft;
        }
        if (bottom && right) {
            return HitArea::BottomRight;
        }
        if (left) {
            return HitArea::Left;
        }
        if (right) {
            return HitArea::Right;
        }
        if (top) {
            return HitArea::Top;
        }
        if (bottom) {
            return HitArea::Bottom;
        }
    }
    return caption ? HitArea::Caption : HitArea::Client;
}

} // namespace quorlan::platform::detail
