#include "platform/DisplayMode.h"

#include "platform/GraphicsSettings.h"
#include "platform/Window.h"
#include "platform/detail/SdlDisplay.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace quorlan::platform {
namespace {

// Frame assumed when the window manager reports none (a borderless window, or no window
// manager): a typical title bar with thin borders at 96 DPI.
constexpr FrameExtents kTypicalFrame{1, 30, 1, 1};

ScreenRect centred(const ScreenRect& in, std::int32_t width, std::int32_t height) {
    return {in.x + (in.width - width) / 2, in.y + (in.height - height) / 2, width, height};
}

int displayOf(SDL_Window* window) {
    return window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
}

ScreenRect fromSdl(const SDL_Rect& rect) {
    return {rect.x, rect.y, rect.w, rect.h};
}

void leaveFullscreen(SDL_Window* window) {
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(window, 0);
    }
}

void placeClient(SDL_Window* window, const ScreenRect& client) {
    SDL_SetWindowSize(window, client.width, client.height);
    SDL_SetWindowPosition(window, client.x, client.y);
}

} // namespace

WindowPlacement placeWindow(int mode, int width, int height, const MonitorArea& area,
                            const FrameExtents& frame) {
    const ScreenRect& monitor = area.monitor;
    const ScreenRect& work = area.work;
    if (mode == static_cast<int>(WindowMode::Fullscreen)) {
        return {PlacementKind::Fullscreen, monitor};
    }
    const std::int32_t w = std::max(width, 320);
    const std::int32_t h = std::max(height, 240);
    if (mode == static_cast<int>(WindowMode::Borderless)) {
        return {PlacementKind::Borderless,
                centred(monitor, std::min(w, monitor.width), std::min(h, monitor.height))};
    }
    if (mode == static_cast<int>(WindowMode::Maximized)) {
        return {PlacementKind::Maximized, {}};
    }
    const std::int32_t outerWidth = w + frame.width();
    const std::int32_t outerHeight = h + frame.height();
    const bool fitsMonitor = w <= monitor.width && h <= monitor.height;
    const bool fitsWork = outerWidth <= work.width && outerHeight <= work.height;
    // A window that fills the monitor but not the work area with its frame looks best without
    // the frame.
    if (mode == static_cast<int>(WindowMode::Windowed) && fitsMonitor && !fitsWork) {
        return {PlacementKind::Borderless, centred(monitor, w, h)};
    }
    const ScreenRect outer =
        centred(work, std::min(outerWidth, work.width), std::min(outerHeight, work.height));
    return {PlacementKind::Framed,
            {outer.x + frame.left, outer.y + frame.top, outer.width - frame.width(),
             outer.height - frame.height()}};
}

std::optional<MonitorArea> monitorArea(SDL_Window* window) {
    const int display = displayOf(window);
    SDL_Rect bounds;
    SDL_Rect usable;
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0 ||
        SDL_GetDisplayUsableBounds(display, &usable) != 0) {
        return std::nullopt;
    }
    return MonitorArea{fromSdl(bounds), fromSdl(usable)};
}

FrameExtents standardFrame(SDL_Window* window) {
    FrameExtents frame;
    if (windowFramed(window) &&
        SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) ==
            0 &&
        frame.width() + frame.height() > 0) {
        return frame;
    }
    // Without a window there is no DPI to honour.
    const float scale = window != nullptr ? detail::displayScale(displayOf(window)) : 1.0f;
    auto scaled = [scale](std::int32_t value) {
        return static_cast<std::int32_t>(std::lround(static_cast<float>(value) * scale));
    };
    return {scaled(kTypicalFrame.left), scaled(kTypicalFrame.top), scaled(kTypicalFrame.right),
            scaled(kTypicalFrame.bottom)};
}

bool windowFramed(SDL_Window* window) {
    if (window == nullptr) {
        return false;
    }
    const Uint32 flags = SDL_GetWindowFlags(window);
    return (flags & (SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN)) == 0;
}

int currentRefreshRate(SDL_Window* window) {
    const int display = displayOf(window);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 1) {
        return 0;
    }
    return mode.refresh_rate;
}

std::vector<std::pair<int, int>> displayModeSizes(SDL_Window* window) {
    const int display = displayOf(window);
    const int count = display >= 0 ? SDL_GetNumDisplayModes(display) : -1;
    std::set<std::pair<int, int>> sizes;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) == 0 && mode.w > 639 && mode.h > 479) {
            sizes.emplace(mode.w, mode.h);
        }
    }
    return {sizes.begin(), sizes.end()};
}

void Window::applyDisplayMode(SDL_Window* windowHandle, int mode, int width, int height) {
    if (windowHandle == nullptr) {
        return;
    }
    const std::optional<MonitorArea> area = monitorArea(windowHandle);
    if (!area) {
        return;
    }
    const WindowPlacement placement =
        placeWindow(mode, width, height, *area, standardFrame(windowHandle));
    switch (placement.kind) {
    case PlacementKind::Fullscreen:
        // Covering the monitor without a frame already fills it where no window manager takes
        // the fullscreen request; the request then lifts it above panels where one does.
        SDL_RestoreWindow(windowHandle);
        SDL_SetWindowBordered(windowHandle, SDL_FALSE);
        placeClient(windowHandle, placement.client);
        SDL_SetWindowFullscreen(windowHandle, SDL_WINDOW_FULLSCREEN_DESKTOP);
        break;
    case PlacementKind::Borderless:
    case PlacementKind::Framed:
        leaveFullscreen(windowHandle);
        SDL_RestoreWindow(windowHandle);
        SDL_SetWindowBordered(windowHandle,
                              placement.kind == PlacementKind::Framed ? SDL_TRUE : SDL_FALSE);
        placeClient(windowHandle, placement.client);
        break;
    case PlacementKind::Maximized:
        leaveFullscreen(windowHandle);
        SDL_SetWindowBordered(windowHandle, SDL_TRUE);
        SDL_SetWindowResizable(windowHandle, SDL_TRUE);
        SDL_ShowWindow(windowHandle);
        SDL_MaximizeWindow(windowHandle);
        return;
    }
    SDL_ShowWindow(windowHandle);
}

} // namespace quorlan::platform
