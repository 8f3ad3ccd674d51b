// Runs under a virtual X server: a real X11 window is resized and closed the way a window manager
// does it, and the engine's events report both.
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <vector>

// Xlib's macros (None, Bool, Status) must come after every other header.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace quorlan::platform {
namespace {

// Pumps until an event of `kind` arrives; the X server is synced before every pass, so no pass
// waits on time.
bool pumpUntil(Window& window, Display* display, const std::vector<dm::Event>& events,
               dm::EventKind kind) {
    for (int pass = 0; pass < 200; ++pass) {
        XSync(display, False);
        window.pumpMessages();
        for (const dm::Event& event : events) {
            if (event.kind == kind) {
                return true;
            }
        }
    }
    return false;
}

TEST(RealWindow, ResizedAndClosedThroughTheEngineEvents) {
    ASSERT_STREQ(SDL_getenv("SDL_VIDEODRIVER"), "x11");
    Window window;
    std::vector<dm::Event> events;
    window.eventCallback = [&](dm::Event& event) { events.push_back(event); };
    std::string error;
    ASSERT_TRUE(window.create({"Quorlan", 640, 480, true, false, false, true}, &error)) << error;
    EXPECT_TRUE(window.vulkanCapable());

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window.hwnd(), &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    Display* display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;

    XResizeWindow(display, xwindow, 800, 600);
    ASSERT_TRUE(pumpUntil(window, display, events, dm::EventKind::Resized));
    EXPECT_EQ(window.clientWidth(), 800);
    EXPECT_EQ(window.clientHeight(), 600);
    const dm::Event* resized = nullptr;
    for (const dm::Event& event : events) {
        if (event.kind == dm::EventKind::Resized) {
            resized = &event;
        }
    }
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(resized->width, 800u);
    EXPECT_EQ(resized->height, 600u);

    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = xwindow;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, xwindow, False, NoEventMask, &close);
    ASSERT_TRUE(pumpUntil(window, display, events, dm::EventKind::CloseRequested));
    EXPECT_FALSE(window.isOpen());
    EXPECT_NE(window.hwnd(), nullptr); // the owner decides when it goes
    window.destroy();
    EXPECT_EQ(window.hwnd(), nullptr);
}

} // namespace
} // namespace quorlan::platform
