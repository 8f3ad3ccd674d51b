#include "platform/Window.h"

#include "platform/EventPump.h"
#include "platform/InputState.h"
#include "platform/VirtualKeys.h"
#include "tests/platform/SdlTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace quorlan::platform {
namespace {

using dm::EventKind;

// A window on SDL's headless video driver, fed with pushed events. Pushed events do not change
// SDL's own keyboard, mouse or focus state, so everything the window knows comes from them.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.eventCallback = [this](dm::Event& event) {
            events.push_back(event);
            input.handleEvent(event);
        };
        std::string error;
        ASSERT_TRUE(window.create({"Prueba", 640, 480, true, false, false, true}, &error)) << error;
        id = SDL_GetWindowID(window.hwnd());
        push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
        window.pumpMessages();
        events.clear();
    }

    SDL_Event windowEvent(Uint8 kind, Sint32 data1 = 0, Sint32 data2 = 0) const {
        return test::sdlWindow(kind, data1, data2, id);
    }
    SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode keycode, Uint16 mod,
                       Uint8 repeat = 0) const {
        return test::sdlKey(type, scancode, keycode, mod, repeat, id);
    }
    SDL_Event buttonEvent(Uint32 type, Uint8 button) const {
        return test::sdlButton(type, button, 20, 30, id);
    }
    SDL_Event motionEvent(Sint32 x, Sint32 y, Sint32 xrel, Sint32 yrel) const {
        return test::sdlMotion(x, y, xrel, yrel, id);
    }
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    std::vector<EventKind> kinds() const {
        std::vector<EventKind> list;
        for (const dm::Event& event : events) {
            list.push_back(event.kind);
        }
        return list;
    }

    Window window;
    Uint32 id = 0;
    std::vector<dm::Event> events;
    InputState input;
};

TEST_F(WindowTest, CreatedWindowIsOpenWithItsSize) {
    EXPECT_TRUE(window.isOpen());
    EXPECT_NE(window.hwnd(), nullptr);
    EXPECT_EQ(window.clientWidth(), 640);
    EXPECT_EQ(window.clientHeight(), 480);
    EXPECT_TRUE(window.focused());
    EXPECT_NE(window.gamepads(), nullptr);
}

TEST_F(WindowTest, RightShiftAndRepeatReachTheInputState) {
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT));
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT, 1));
    window.pumpMessages();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].key, vk::RightShift);
    EXPECT_FALSE(events[0].repeat);
    EXPECT_TRUE(events[1].repeat);
    EXPECT_EQ(events[1].modifiers, Modifier::Shift);
    EXPECT_TRUE(input.keyDown(vk::RightShift));
    EXPECT_TRUE(input.keyPressed(vk::RightShift));
    EXPECT_FALSE(input.keyDown(vk::Shift));
    EXPECT_FALSE(input.keyDown(vk::LeftShift));

    push(keyEvent(SDL_KEYUP, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0));
    window.pumpMessages();
    EXPECT_FALSE(input.keyDown(vk::RightShift));
    EXPECT_TRUE(input.keyReleased(vk::RightShift));
}

TEST_F(WindowTest, SideButtonsAndWheelNotches) {
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1));
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2));
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = id;
    wheel.wheel.y = -2;
    wheel.wheel.preciseY = -2.0f;
    push(wheel);
    push(wheel);
    window.pumpMessages();
    EXPECT_TRUE(input.mouseDown(3));
    EXPECT_TRUE(input.mouseDown(4));
    EXPECT_TRUE(input.mouseDown(1));
    EXPECT_FALSE(input.mouseDown(2));
    EXPECT_EQ(input.wheelY, -4.0f);
    EXPECT_EQ(events[0].x, 20.0f);
    EXPECT_EQ(events[0].y, 30.0f);
}

TEST_F(WindowTest, RelativeMotionOnlyWhileLocked) {
    push(motionEvent(100, 100, 5, 5));
    push(motionEvent(110, 104, 10, 4));
    window.pumpMessages();
    EXPECT_EQ(input.mouseDeltaX, 10.0f); // from positions; the first move has no delta
    EXPECT_EQ(input.mouseDeltaY, 4.0f);
    input.beginFrame();

    window.setCursorLock(true);
    push(motionEvent(110, 104, 7, -3));
    window.pumpMessages();
    EXPECT_EQ(input.mouseDeltaX, 7.0f); // once, as the raw delta
    EXPECT_EQ(input.mouseDeltaY, -3.0f);
    input.beginFrame();

    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    push(motionEvent(110, 104, 7, -3));
    window.pumpMessages();
    EXPECT_EQ(input.mouseDeltaX, 0.0f);
    input.beginFrame();

    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    window.setCursorLock(false);
    push(motionEvent(115, 104, 5, 0));
    window.pumpMessages();
    EXPECT_EQ(input.mouseDeltaX, 5.0f);
}

TEST_F(WindowTest, FocusLossReleasesWhatIsHeld) {
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_w, 0));
    push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    window.pumpMessages();
    input.beginFrame();
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    window.pumpMessages();
    EXPECT_FALSE(window.focused());
    EXPECT_FALSE(input.keyDown('W'));
    EXPECT_TRUE(input.keyReleased('W'));
    EXPECT_FALSE(input.mouseDown(0));
}

TEST_F(WindowTest, CloseRequestKeepsTheWindowUntilTheOwnerDestroysIt) {
    window.requestClose();
    window.pumpMessages();
    EXPECT_EQ(kinds(), (std::vector<EventKind>{EventKind::CloseRequested}));
    EXPECT_FALSE(window.isOpen());
    EXPECT_NE(window.hwnd(), nullptr);
    window.destroy();
    EXPECT_EQ(window.hwnd(), nullptr);
    window.pumpMessages(); // a no-op now
    window.setCursorLock(true);
}

TEST_F(WindowTest, ResizeUpdatesTheClientSize) {
    push(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600));
    window.pumpMessages();
    ASSERT_EQ(kinds(), (std::vector<EventKind>{EventKind::Resized}));
    EXPECT_EQ(events[0].width, 800u);
    EXPECT_EQ(window.clientWidth(), 800);
    EXPECT_EQ(window.clientHeight(), 600);
}

TEST_F(WindowTest, InputHookConsumesEvents) {
    window.inputHook = [](const SDL_Event& event) { return event.type == SDL_KEYDOWN; };
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0));
    push(keyEvent(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, 0));
    window.pumpMessages();
    EXPECT_EQ(kinds(), (std::vector<EventKind>{EventKind::KeyUp}));
}

TEST_F(WindowTest, TextAndDroppedFiles) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = id;
    SDL_strlcpy(text.text.text, "é!", sizeof(text.text.text));
    push(text);
    SDL_Event drop{};
    drop.drop.windowID = id;
    drop.type = SDL_DROPBEGIN;
    push(drop);
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup("/tmp/escena.qlscene");
    push(drop);
    drop.type = SDL_DROPCOMPLETE;
    drop.drop.file = nullptr;
    push(drop);
    window.pumpMessages();
    ASSERT_EQ(kinds(), (std::vector<EventKind>{EventKind::Character, EventKind::Character,
                                               EventKind::FilesDropped}));
    EXPECT_EQ(events[0].character, 0xE9u);
    EXPECT_EQ(events[1].character, u'!');
    ASSERT_EQ(events[2].paths.size(), 1u);
    EXPECT_EQ(events[2].paths[0], "/tmp/escena.qlscene");
}

TEST_F(WindowTest, AnotherPumpDoesNotSwallowThisWindowsEvents) {
    // A loading window pumping during start-up, with its own window id.
    std::vector<Uint32> loadingSaw;
    attachWindowEvents(id + 100, [&](const SDL_Event& event) { loadingSaw.push_back(event.type); });
    push(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0));
    SDL_Event foreign = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b, 0);
    foreign.key.windowID = id + 100;
    push(foreign);
    EXPECT_TRUE(pumpEvents(QuitHandling::Repost));
    detachWindowEvents(id + 100);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, 'A');
    EXPECT_EQ(loadingSaw, (std::vector<Uint32>{SDL_KEYDOWN}));
}

TEST_F(WindowTest, QuitSurvivesStartUpPumpsAndClosesTheWindow) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_FALSE(pumpEvents(QuitHandling::Repost));
    EXPECT_FALSE(pumpEvents(QuitHandling::Repost)); // still queued
    EXPECT_TRUE(events.empty());
    window.pumpMessages();
    EXPECT_EQ(kinds(), (std::vector<EventKind>{EventKind::CloseRequested}));
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 0);
}

TEST_F(WindowTest, EventsOfUnknownWindowsAreDropped) {
    SDL_Event stray = keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0);
    stray.key.windowID = 0;
    push(stray);
    stray.key.windowID = id + 7;
    push(stray);
    window.pumpMessages();
    EXPECT_TRUE(events.empty());
}

TEST_F(WindowTest, PluggedPadReachesTheEventCallback) {
    test::VirtualPad pad(0x054C, 0x09CC);
    window.pumpMessages(); // the device notice asks for a rescan
    window.pumpMessages();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, EventKind::PadConnected);
    EXPECT_EQ(input.padKind(0), PadKind::PlayStation);
    events.clear();
    pad.unplug();
    window.pumpMessages();
    EXPECT_EQ(kinds(), (std::vector<EventKind>{EventKind::PadDisconnected}));
    EXPECT_FALSE(input.padConnected(0));
}

TEST(WindowLifecycle, HiddenWindowHasNoGamepadsAndTakesItsRealSize) {
    Window window;
    ASSERT_TRUE(window.create({"Oculta", 320, 200, false, true, false, false}));
    EXPECT_EQ(window.gamepads(), nullptr);
    EXPECT_EQ(window.clientWidth(), 320);
    EXPECT_FALSE(window.isMaximized()); // a fixed-size window never starts maximized
}

TEST(WindowLifecycle, OperationsWithoutAWindowDoNothing) {
    Window window;
    window.pumpMessages();
    window.setTitle("x");
    window.minimize();
    window.toggleMaximize();
    window.requestClose();
    window.setCursorLock(true);
    window.setCursorConfine(true);
    window.setCursorVisible(false);
    EXPECT_FALSE(window.isMaximized());
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(window.hwnd(), nullptr);
    EXPECT_FALSE(window.vulkanCapable());
}

} // namespace
} // namespace quorlan::platform
