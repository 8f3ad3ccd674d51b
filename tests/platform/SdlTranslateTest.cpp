#include "platform/detail/SdlTranslate.h"

#include "platform/VirtualKeys.h"
#include "tests/platform/SdlTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace quorlan::platform::detail {
namespace {

using dm::EventKind;
using test::sdlKey;
using test::sdlMotion;
using test::sdlWindow;

std::vector<dm::Event> translate(const SDL_Event& event, TranslateState& state) {
    std::vector<dm::Event> out;
    translateEvent(event, state, out);
    return out;
}

TEST(SdlTranslate, KeyTable) {
    struct Case {
        const char* name;
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        std::uint16_t key;
    };
    const Case cases[] = {
        {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0xA0},
        {"right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0xA1},
        {"left control", SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0xA2},
        {"right control", SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0xA3},
        {"left alt", SDL_SCANCODE_LALT, SDLK_LALT, 0xA4},
        {"right alt", SDL_SCANCODE_RALT, SDLK_RALT, 0xA5},
        {"AltGr as level-3 shift", SDL_SCANCODE_RALT, SDLK_MODE, 0xA5},
        {"letter", SDL_SCANCODE_Q, SDLK_q, 'Q'},
        {"letter moved by the layout", SDL_SCANCODE_Q, SDLK_a, 'A'},
        {"digit", SDL_SCANCODE_7, SDLK_7, '7'},
        {"F1", SDL_SCANCODE_F1, SDLK_F1, 0x70},
        {"F12", SDL_SCANCODE_F12, SDLK_F12, 0x7B},
        {"F24", SDL_SCANCODE_F24, SDLK_F24, 0x87},
        {"keypad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, 0x60},
        {"keypad 9", SDL_SCANCODE_KP_9, SDLK_KP_9, 0x69},
        {"keypad *", SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0x6A},
        {"keypad /", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0x6F},
        {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x0D},
        {"left arrow", SDL_SCANCODE_LEFT, SDLK_LEFT, 0x25},
        {"down arrow", SDL_SCANCODE_DOWN, SDLK_DOWN, 0x28},
        {"insert", SDL_SCANCODE_INSERT, SDLK_INSERT, 0x2D},
        {"delete", SDL_SCANCODE_DELETE, SDLK_DELETE, 0x2E},
        {"page down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0x22},
        {"semicolon", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0xBA},
        {"grave", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0xC0},
        {"apostrophe", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 0xDE},
        {"punctuation the layout names otherwise", SDL_SCANCODE_MINUS, 0xDF, 0xBD},
        {"left super", SDL_SCANCODE_LGUI, SDLK_LGUI, 0x5B},
        {"unknown key", SDL_SCANCODE_MUTE, SDLK_MUTE, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(virtualKeyFor(c.scancode, c.keycode), c.key) << c.name;
    }
}

TEST(SdlTranslate, GenericModifierCodesNeverArrive) {
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const auto code = static_cast<SDL_Scancode>(scancode);
        const std::uint16_t key = virtualKeyFor(code, SDLK_UNKNOWN);
        EXPECT_TRUE(key < vk::Shift || key > vk::Alt) << SDL_GetScancodeName(code);
    }
}

TEST(SdlTranslate, KeyEventsCarryRepeatAndModifiers) {
    TranslateState state;
    const std::vector<dm::Event> down = translate(
        sdlKey(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT | KMOD_CAPS), state);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].kind, EventKind::KeyDown);
    EXPECT_EQ(down[0].category, dm::EventCategory::Input | dm::EventCategory::Keyboard);
    EXPECT_EQ(down[0].key, 0xA1);
    EXPECT_FALSE(down[0].repeat);
    EXPECT_EQ(down[0].modifiers, Modifier::Shift | Modifier::CapsLock);

    const std::vector<dm::Event> again =
        translate(sdlKey(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0, 1), state);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(again[0].repeat);

    const std::vector<dm::Event> up =
        translate(sdlKey(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL | KMOD_RALT), state);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].kind, EventKind::KeyUp);
    EXPECT_EQ(up[0].modifiers, Modifier::Control | Modifier::Alt);

    EXPECT_EQ(modifiersFor(KMOD_LGUI | KMOD_NUM), Modifier::Super | Modifier::NumLock);
    EXPECT_TRUE(translate(sdlKey(SDL_KEYDOWN, SDL_SCANCODE_MUTE, SDLK_MUTE), state).empty());
}

TEST(SdlTranslate, EditingKeysAlsoArriveAsCharacters) {
    struct Case {
        const char* name;
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        std::uint32_t character;
    };
    const Case cases[] = {
        {"backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 8},
        {"tab", SDL_SCANCODE_TAB, SDLK_TAB, 9},
        {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 13},
        {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 13},
        {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 27},
    };
    for (const Case& c : cases) {
        TranslateState state;
        const std::vector<dm::Event> down =
            translate(sdlKey(SDL_KEYDOWN, c.scancode, c.keycode, 0, 1), state);
        ASSERT_EQ(down.size(), 2u) << c.name;
        EXPECT_EQ(down[0].kind, EventKind::KeyDown) << c.name;
        EXPECT_EQ(down[1].kind, EventKind::Character) << c.name;
        EXPECT_EQ(down[1].character, c.character) << c.name;
        EXPECT_EQ(translate(sdlKey(SDL_KEYUP, c.scancode, c.keycode), state).size(), 1u) << c.name;
    }
    TranslateState state;
    EXPECT_EQ(translate(sdlKey(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a), state).size(), 1u);
}

TEST(SdlTranslate, TextBecomesCodePoints) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::uint32_t> points;
    };
    const Case cases[] = {
        {"ascii", "ab", {'a', 'b'}},
        {"two bytes", "\xC3\xB1", {0xF1}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"stray continuation",
         "a\x80"
         "b",
         {'a', 0xFFFD, 'b'}},
        {"truncated", "\xE2\x82", {0xFFFD, 0xFFFD}},
        {"overlong", "\xC0\xAF", {0xFFFD, 0xFFFD}},
        {"surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const Case& c : cases) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        std::strncpy(event.text.text, c.text, sizeof(event.text.text) - 1);
        TranslateState state;
        const std::vector<dm::Event> out = translate(event, state);
        ASSERT_EQ(out.size(), c.points.size()) << c.name;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].kind, EventKind::Character) << c.name;
            EXPECT_EQ(out[i].character, c.points[i]) << c.name << " #" << i;
        }
    }
}

TEST(SdlTranslate, MouseButtonsMapToTheEngineNumbering) {
    struct Case {
        Uint8 sdl;
        std::uint8_t engine;
    };
    const Case cases[] = {{SDL_BUTTON_LEFT, 0},
                          {SDL_BUTTON_RIGHT, 1},
                          {SDL_BUTTON_MIDDLE, 2},
                          {SDL_BUTTON_X1, 3},
                          {SDL_BUTTON_X2, 4}};
    for (const Case& c : cases) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = c.sdl;
        event.button.x = 12;
        event.button.y = 34;
        TranslateState state;
        const std::vector<dm::Event> out = translate(event, state);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].kind, EventKind::MouseButtonDown);
        EXPECT_EQ(out[0].button, c.engine) << int(c.sdl);
        EXPECT_EQ(out[0].x, 12.0f);
        EXPECT_EQ(out[0].y, 34.0f);
    }
    SDL_Event sixth{};
    sixth.type = SDL_MOUSEBUTTONUP;
    sixth.button.button = 6;
    TranslateState state;
    EXPECT_TRUE(translate(sixth, state).empty());
}

TEST(SdlTranslate, WheelInNotches) {
    struct Case {
        const char* name;
        float x, y;
        Uint32 direction;
        float wheelX, wheelY;
    };
    const Case cases[] = {
        {"one notch up", 0, 1, SDL_MOUSEWHEEL_NORMAL, 0, 1},
        {"half notch right", 0.5f, 0, SDL_MOUSEWHEEL_NORMAL, 0.5f, 0},
        {"flipped", 0, 2, SDL_MOUSEWHEEL_FLIPPED, 0, -2},
    };
    for (const Case& c : cases) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.preciseX = c.x;
        event.wheel.preciseY = c.y;
        event.wheel.direction = c.direction;
        TranslateState state;
        const std::vector<dm::Event> out = translate(event, state);
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0].kind, EventKind::Wheel);
        EXPECT_EQ(out[0].wheelX, c.wheelX) << c.name;
        EXPECT_EQ(out[0].wheelY, c.wheelY) << c.name;
    }
}

TEST(SdlTranslate, FirstMoveEntersAndLaterMovesCarryTheirDelta) {
    TranslateState state;
    std::vector<dm::Event> out = translate(sdlMotion(10, 10, 10, 10), state);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, EventKind::MouseEntered);
    EXPECT_EQ(out[1].kind, EventKind::MouseMoved);
    EXPECT_EQ(out[1].dx, 0.0f); // no earlier position

    out = translate(sdlMotion(15, 8, 5, -2), state);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].dx, 5.0f);
    EXPECT_EQ(out[0].dy, -2.0f);

    out = translate(sdlWindow(SDL_WINDOWEVENT_LEAVE), state);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, EventKind::MouseLeft);
    out = translate(sdlMotion(1, 1, 0, 0), state);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].kind, EventKind::MouseEntered);
    EXPECT_EQ(out[1].dx, 0.0f);
}

TEST(SdlTranslate, RawMotionOnlyWhileLockedAndFocused) {
    struct Case {
        const char* name;
        bool locked, focused;
        Sint32 xrel, yrel;
        bool raw;
        float movedDx;
    };
    const Case cases[] = {
        {"free", false, true, 4, 3, false, 4},
        {"locked and focused", true, true, 4, 3, true, 0},
        {"locked without focus", true, false, 4, 3, false, 0},
        {"locked, no motion", true, true, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        TranslateState state;
        state.focused = c.focused;
        state.cursorLocked = c.locked;
        state.mouseTracked = true;
        state.hasLastMouse = true;
        state.lastMouseX = 100;
        state.lastMouseY = 100;
        const std::vector<dm::Event> out =
            translate(sdlMotion(100 + c.xrel, 100 + c.yrel, c.xrel, c.yrel), state);
        ASSERT_EQ(out.size(), c.raw ? 2u : 1u) << c.name;
        EXPECT_EQ(out[0].kind, EventKind::MouseMoved) << c.name;
        // Locked motion is counted once, as the raw delta.
        EXPECT_EQ(out[0].dx, c.movedDx) << c.name;
        if (c.raw) {
            EXPECT_EQ(out[1].kind, EventKind::RawMouseDelta) << c.name;
            EXPECT_EQ(out[1].dx, 4.0f) << c.name;
            EXPECT_EQ(out[1].dy, 3.0f) << c.name;
        }
    }
}

TEST(SdlTranslate, WindowEvents) {
    struct Case {
        const char* name;
        Uint8 sdl;
        EventKind kind;
    };
    const Case cases[] = {
        {"close", SDL_WINDOWEVENT_CLOSE, EventKind::CloseRequested},
        {"minimized", SDL_WINDOWEVENT_MINIMIZED, EventKind::Minimized},
        {"maximized", SDL_WINDOWEVENT_MAXIMIZED, EventKind::Maximized},
        {"restored", SDL_WINDOWEVENT_RESTORED, EventKind::Restored},
        {"focus gained", SDL_WINDOWEVENT_FOCUS_GAINED, EventKind::FocusGained},
        {"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, EventKind::FocusLost},
    };
    for (const Case& c : cases) {
        TranslateState state;
        const std::vector<dm::Event> out = translate(sdlWindow(c.sdl), state);
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0].kind, c.kind) << c.name;
        EXPECT_EQ(out[0].category, dm::EventCategory::Window) << c.name;
        EXPECT_EQ(out[0].scale, 1.0f) << c.name;
    }

    TranslateState state;
    translate(sdlWindow(SDL_WINDOWEVENT_FOCUS_GAINED), state);
    EXPECT_TRUE(state.focused);
    translate(sdlWindow(SDL_WINDOWEVENT_FOCUS_LOST), state);
    EXPECT_FALSE(state.focused);

    std::vector<dm::Event> out =
        translate(sdlWindow(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600), state);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, EventKind::Resized);
    EXPECT_EQ(out[0].width, 800u);
    EXPECT_EQ(out[0].height, 600u);
    EXPECT_EQ(state.clientWidth, 800);

    out = translate(sdlWindow(SDL_WINDOWEVENT_MOVED, -20, 30), state);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, EventKind::Moved);
    EXPECT_EQ(out[0].windowX, -20);
    EXPECT_EQ(out[0].windowY, 30);

    EXPECT_TRUE(translate(sdlWindow(SDL_WINDOWEVENT_EXPOSED), state).empty());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    out = translate(quit, state);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, EventKind::CloseRequested);
}

TEST(SdlTranslate, TouchesInClientPixelsWithNonNegativeIds) {
    struct Case {
        const char* name;
        Uint32 type;
        SDL_FingerID finger;
        EventKind kind;
        std::int32_t id;
    };
    const Case cases[] = {
        {"down", SDL_FINGERDOWN, 5, EventKind::TouchDown, 5},
        {"moved", SDL_FINGERMOTION, 5, EventKind::TouchMoved, 5},
        {"up", SDL_FINGERUP, 5, EventKind::TouchUp, 5},
        {"id with the sign bit", SDL_FINGERDOWN, SDL_FingerID(0x80000007), EventKind::TouchDown, 7},
        {"64-bit id", SDL_FINGERDOWN, SDL_FingerID(0x123456789ABCll), EventKind::TouchDown,
         0x56789ABC},
        {"negative id", SDL_FINGERDOWN, SDL_FingerID(-1), EventKind::TouchDown, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SDL_Event event{};
        event.type = c.type;
        event.tfinger.fingerId = c.finger;
        event.tfinger.x = 0.5f;
        event.tfinger.y = 0.25f;
        TranslateState state;
        state.clientWidth = 1280;
        state.clientHeight = 720;
        const std::vector<dm::Event> out = translate(event, state);
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0].kind, c.kind) << c.name;
        EXPECT_EQ(out[0].category, 0) << c.name;
        EXPECT_EQ(out[0].touchId, c.id) << c.name;
        EXPECT_GE(out[0].touchId, 0) << c.name;
        EXPECT_EQ(out[0].x, 640.0f) << c.name;
        EXPECT_EQ(out[0].y, 180.0f) << c.name;
    }
}

TEST(SdlTranslate, TouchEmulatedMouseIsIgnored) {
    SDL_Event event = sdlMotion(1, 1, 1, 1);
    event.motion.which = SDL_TOUCH_MOUSEID;
    TranslateState state;
    EXPECT_TRUE(translate(event, state).empty());
}

TEST(SdlTranslate, DroppedFilesArriveTogether) {
    TranslateState state;
    SDL_Event event{};
    event.type = SDL_DROPBEGIN;
    EXPECT_TRUE(translate(event, state).empty());
    char first[] = "/tmp/a b.png";
    char second[] = "/tmp/ñ.txt";
    for (char* file : {first, second}) {
        event.type = SDL_DROPFILE;
        event.drop.file = file;
        EXPECT_TRUE(translate(event, state).empty());
    }
    event.type = SDL_DROPCOMPLETE;
    event.drop.file = nullptr;
    const std::vector<dm::Event> out = translate(event, state);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, EventKind::FilesDropped);
    EXPECT_EQ(out[0].category, dm::EventCategory::Drop);
    ASSERT_EQ(out[0].paths.size(), 2u);
    EXPECT_EQ(out[0].paths[0], "/tmp/a b.png");
    EXPECT_EQ(out[0].paths[1], "/tmp/ñ.txt");
    EXPECT_TRUE(state.droppedPaths.empty());
    EXPECT_TRUE(translate(event, state).empty()); // a text drop carries no files
}

} // namespace
} // namespace quorlan::platform::detail
