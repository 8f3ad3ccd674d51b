// Putting the main window into one of its four display modes (maximized, fullscreen, framed and
// centred in the work area, borderless and centred on the monitor), and the monitor facts the
// settings host shows. The placement is a pure function of the monitor's geometry; the rest asks
// SDL.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct SDL_Window;

namespace quorlan::platform {

struct ScreenRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// A monitor's whole rectangle and its work area (without panels and docks), in desktop pixels.
struct MonitorArea {
    ScreenRect monitor;
    ScreenRect work;
};

// What a standard window frame (title bar, borders) adds around the client area.
struct FrameExtents {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t width() const { return left + right; }
    std::int32_t height() const { return top + bottom; }
};

enum class PlacementKind : std::uint8_t {
    Fullscreen, // the desktop-sized fullscreen of the window's monitor
    Borderless, // no frame, client at `client`
    Maximized,  // framed and maximized; `client` unused
    Framed,     // framed, client at `client`
};

struct WindowPlacement {
    PlacementKind kind = PlacementKind::Maximized;
    ScreenRect client;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// Where a window of client size width × height goes in a WindowMode (0..3; other values are
// framed like mode 2 but never fall back to borderless). Sizes below 320 × 240 are raised to it.
WindowPlacement placeWindow(int mode, int width, int height, const MonitorArea& area,
                            const FrameExtents& frame);

// The window's monitor (the nearest one), or the primary monitor for a null window; absent when
// SDL cannot tell.
std::optional<MonitorArea> monitorArea(SDL_Window* window);

// The frame a standard framed window has on the window's monitor: what the window manager reports
// for a framed window, else a typical title bar and border at the monitor's DPI.
FrameExtents standardFrame(SDL_Window* window);

// True while the window shows its frame (neither borderless nor fullscreen); false for null.
bool windowFramed(SDL_Window* window);

// The current refresh rate of the window's monitor in Hz; 0 when unknown.
int currentRefreshRate(SDL_Window* window);

// The monitor's display modes of at least 640 × 480, each size once, ordered by width, then
// height; empty when SDL cannot list them.
std::vector<std::pair<int, int>> displayModeSizes(SDL_Window* window);

} // namespace quorlan::platform
