#include "platform/DisplayMode.h"

#include "platform/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace quorlan::platform {
namespace {

// A 1920 × 1080 monitor with a 40-pixel panel, and a frame of 8-pixel borders and a 31-pixel
// title bar.
constexpr MonitorArea kMonitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
constexpr FrameExtents kFrame{8, 31, 8, 8};

TEST(DisplayModePlacement, EachModeFindsItsPlace) {
    struct Case {
        const char* name;
        int mode;
        int width, height;
        MonitorArea area;
        WindowPlacement expected;
    };
    const Case cases[] = {
        {"fullscreen covers the monitor",
         1,
         800,
         600,
         kMonitor,
         {PlacementKind::Fullscreen, {0, 0, 1920, 1080}}},
        {"maximized", 0, 800, 600, kMonitor, {PlacementKind::Maximized, {}}},
        {"windowed centred in the work area",
         2,
         1280,
         720,
         kMonitor,
         {PlacementKind::Framed, {320, 171, 1280, 720}}},
        {"windowed filling the monitor loses its frame",
         2,
         1920,
         1080,
         kMonitor,
         {PlacementKind::Borderless, {0, 0, 1920, 1080}}},
        {"windowed larger than the monitor shrinks to the work area",
         2,
         2560,
         1440,
         kMonitor,
         {PlacementKind::Framed, {8, 31, 1904, 1001}}},
        {"windowed too small grows to 320 x 240",
         2,
         100,
         50,
         kMonitor,
         {PlacementKind::Framed, {800, 411, 320, 240}}},
        {"borderless larger than the monitor covers it",
         3,
         4000,
         3000,
         kMonitor,
         {PlacementKind::Borderless, {0, 0, 1920, 1080}}},
        {"borderless centred on the monitor",
         3,
         800,
         600,
         kMonitor,
         {PlacementKind::Borderless, {560, 240, 800, 600}}},
        {"other modes stay framed",
         7,
         1920,
         1080,
         kMonitor,
         {PlacementKind::Framed, {8, 31, 1904, 1001}}},
        {"second monitor",
         2,
         1280,
         720,
         MonitorArea{{1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}},
         {PlacementKind::Framed, {1920 + 632 + 8, 320 + 31, 1280, 720}}},
        {"odd halves round toward zero",
         3,
         801,
         601,
         MonitorArea{{-1921, 0, 1921, 1081}, {-1921, 0, 1921, 1081}},
         {PlacementKind::Borderless, {-1921 + 560, 240, 801, 601}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeWindow(c.mode, c.width, c.height, c.area, kFrame), c.expected);
    }
}

TEST(DisplayModePlacement, NullWindowIsLeftAlone) {
    Window::applyDisplayMode(nullptr, 3, 800, 600); // nothing to do, nothing to crash on
    EXPECT_FALSE(windowFramed(nullptr));
}

// SDL's headless driver has one 1024 × 768 display without panels; it keeps positions, sizes and
// fullscreen, but has no frames (the real window test shows those).
TEST(DisplayModeSdl, HeadlessWindowFollowsTheMode) {
    Window window;
    std::string error;
    ASSERT_TRUE(window.create({"Modos", 640, 480, true, false, false, false}, &error)) << error;
    SDL_Window* native = window.hwnd();
    const std::optional<MonitorArea> area = monitorArea(native);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->monitor, (ScreenRect{0, 0, 1024, 768}));
    EXPECT_TRUE(windowFramed(native));

    Window::applyDisplayMode(native, 3, 800, 600);
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(native, &x, &y);
    SDL_GetWindowSize(native, &width, &height);
    EXPECT_EQ((ScreenRect{x, y, width, height}), (ScreenRect{112, 84, 800, 600}));

    Window::applyDisplayMode(native, 2, 640, 400);
    const WindowPlacement framed = placeWindow(2, 640, 400, *area, standardFrame(native));
    SDL_GetWindowPosition(native, &x, &y);
    SDL_GetWindowSize(native, &width, &height);
    EXPECT_EQ((ScreenRect{x, y, width, height}), framed.client);

    Window::applyDisplayMode(native, 1, 0, 0);
    EXPECT_NE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_FALSE(windowFramed(native));
    Window::applyDisplayMode(native, 3, 800, 600); // leaves fullscreen again
    EXPECT_EQ(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN, 0u);

    // Its only listed mode is 0 × 0, below the 640 × 480 that counts as a display mode.
    EXPECT_TRUE(displayModeSizes(native).empty());
    window.destroy();
}

} // namespace
} // namespace quorlan::platform
