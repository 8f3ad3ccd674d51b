// Runs under a virtual X server (1280 × 1024, no window manager): a real X11 window is put into
// each display mode, and the X server's own geometry of the window shows where it went.
#include "platform/DisplayMode.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status) must come after every other header.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace quorlan::platform {
namespace {

class RealDisplayModes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(SDL_getenv("SDL_VIDEODRIVER"), "x11");
        std::string error;
        ASSERT_TRUE(window.create({"Quorlan", 640, 480, true, false, false, true}, &error))
            << error;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window.hwnd(), &info)) << SDL_GetError();
        display = info.info.x11.display;
        xwindow = info.info.x11.window;
    }

    // The window's client rectangle as the X server has it, after every request went through.
    ScreenRect serverGeometry() {
        XSync(display, False);
        window.pumpMessages();
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, xwindow, &attributes);
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(display, xwindow, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }

    Window window;
    Display* display = nullptr;
    ::Window xwindow = 0;
};

TEST_F(RealDisplayModes, EachModePlacesTheWindow) {
    SDL_Window* native = window.hwnd();
    const std::optional<MonitorArea> area = monitorArea(native);
    ASSERT_TRUE(area);
    ASSERT_EQ(area->monitor, (ScreenRect{0, 0, 1280, 1024}));

    Window::applyDisplayMode(native, 3, 800, 600);
    EXPECT_EQ(serverGeometry(), (ScreenRect{240, 212, 800, 600}));
    EXPECT_FALSE(windowFramed(native));

    Window::applyDisplayMode(native, 2, 640, 400);
    EXPECT_TRUE(windowFramed(native));
    const WindowPlacement framed = placeWindow(2, 640, 400, *area, standardFrame(native));
    ASSERT_EQ(framed.kind, PlacementKind::Framed);
    EXPECT_EQ(serverGeometry(), framed.client);

    Window::applyDisplayMode(native, 1, 640, 400);
    EXPECT_NE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_FALSE(windowFramed(native));
    const ScreenRect fullscreen = serverGeometry();
    EXPECT_EQ(fullscreen.width, 1280);
    EXPECT_EQ(fullscreen.height, 1024);

    Window::applyDisplayMode(native, 3, 4000, 3000);
    EXPECT_EQ(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(serverGeometry(), (ScreenRect{0, 0, 1280, 1024}));

    Window::applyDisplayMode(native, 0, 640, 400);
    EXPECT_TRUE(windowFramed(native));

    EXPECT_EQ(displayModeSizes(native), (std::vector<std::pair<int, int>>{{1280, 1024}}));
    window.destroy();
}

} // namespace
} // namespace quorlan::platform
