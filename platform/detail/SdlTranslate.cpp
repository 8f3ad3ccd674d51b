// SDL events to engine events. The key table is the only place where SDL's key numbering meets
// the engine's virtual-key codes.
#include "platform/detail/SdlTranslate.h"

#include "platform/VirtualKeys.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace quorlan::platform::detail {
namespace {

struct KeyRow {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    std::uint16_t key;
};

// Letters, digits and punctuation follow the layout (the key code), as the engine's saved
// bindings expect; keys a layout moves out of the table fall back to their position.
constexpr KeyRow kKeyTable[] = {
    {SDL_SCANCODE_A, SDLK_a, vk::A + 0},
    {SDL_SCANCODE_B, SDLK_b, vk::A + 1},
    {SDL_SCANCODE_C, SDLK_c, vk::A + 2},
    {SDL_SCANCODE_D, SDLK_d, vk::A + 3},
    {SDL_SCANCODE_E, SDLK_e, vk::A + 4},
    {SDL_SCANCODE_F, SDLK_f, vk::A + 5},
    {SDL_SCANCODE_G, SDLK_g, vk::A + 6},
    {SDL_SCANCODE_H, SDLK_h, vk::A + 7},
    {SDL_SCANCODE_I, SDLK_i, vk::A + 8},
    {SDL_SCANCODE_J, SDLK_j, vk::A + 9},
    {SDL_SCANCODE_K, SDLK_k, vk::A + 10},
    {SDL_SCANCODE_L, SDLK_l, vk::A + 11},
    {SDL_SCANCODE_M, SDLK_m, vk::A + 12},
    {SDL_SCANCODE_N, SDLK_n, vk::A + 13},
    {SDL_SCANCODE_O, SDLK_o, vk::A + 14},
    {SDL_SCANCODE_P, SDLK_p, vk::A + 15},
    {SDL_SCANCODE_Q, SDLK_q, vk::A + 16},
    {SDL_SCANCODE_R, SDLK_r, vk::A + 17},
    {SDL_SCANCODE_S, SDLK_s, vk::A + 18},
    {SDL_SCANCODE_T, SDLK_t, vk::A + 19},
    {SDL_SCANCODE_U, SDLK_u, vk::A + 20},
    {SDL_SCANCODE_V, SDLK_v, vk::A + 21},
    {SDL_SCANCODE_W, SDLK_w, vk::A + 22},
    {SDL_SCANCODE_X, SDLK_x, vk::A + 23},
    {SDL_SCANCODE_Y, SDLK_y, vk::A + 24},
    {SDL_SCANCODE_Z, SDLK_z, vk::A + 25},
    {SDL_SCANCODE_0, SDLK_0, vk::Digit0 + 0},
    {SDL_SCANCODE_1, SDLK_1, vk::Digit0 + 1},
    {SDL_SCANCODE_2, SDLK_2, vk::Digit0 + 2},
    {SDL_SCANCODE_3, SDLK_3, vk::Digit0 + 3},
    {SDL_SCANCODE_4, SDLK_4, vk::Digit0 + 4},
    {SDL_SCANCODE_5, SDLK_5, vk::Digit0 + 5},
    {SDL_SCANCODE_6, SDLK_6, vk::Digit0 + 6},
    {SDL_SCANCODE_7, SDLK_7, vk::Digit0 + 7},
    {SDL_SCANCODE_8, SDLK_8, vk::Digit0 + 8},
    {SDL_SCANCODE_9, SDLK_9, vk::Digit0 + 9},
    {SDL_SCANCODE_F1, SDLK_F1, vk::F1 + 0},
    {SDL_SCANCODE_F2, SDLK_F2, vk::F1 + 1},
    {SDL_SCANCODE_F3, SDLK_F3, vk::F1 + 2},
    {SDL_SCANCODE_F4, SDLK_F4, vk::F1 + 3},
    {SDL_SCANCODE_F5, SDLK_F5, vk::F1 + 4},
    {SDL_SCANCODE_F6, SDLK_F6, vk::F1 + 5},
    {SDL_SCANCODE_F7, SDLK_F7, vk::F1 + 6},
    {SDL_SCANCODE_F8, SDLK_F8, vk::F1 + 7},
    {SDL_SCANCODE_F9, SDLK_F9, vk::F1 + 8},
    {SDL_SCANCODE_F10, SDLK_F10, vk::F1 + 9},
    {SDL_SCANCODE_F11, SDLK_F11, vk::F1 + 10},
    {SDL_SCANCODE_F12, SDLK_F12, vk::F1 + 11},
    {SDL_SCANCODE_F13, SDLK_F13, vk::F1 + 12},
    {SDL_SCANCODE_F14, SDLK_F14, vk::F1 + 13},
    {SDL_SCANCODE_F15, SDLK_F15, vk::F1 + 14},
    {SDL_SCANCODE_F16, SDLK_F16, vk::F1 + 15},
    {SDL_SCANCODE_F17, SDLK_F17, vk::F1 + 16},
    {SDL_SCANCODE_F18, SDLK_F18, vk::F1 + 17},
    {SDL_SCANCODE_F19, SDLK_F19, vk::F1 + 18},
    {SDL_SCANCODE_F20, SDLK_F20, vk::F1 + 19},
    {SDL_SCANCODE_F21, SDLK_F21, vk::F1 + 20},
    {SDL_SCANCODE_F22, SDLK_F22, vk::F1 + 21},
    {SDL_SCANCODE_F23, SDLK_F23, vk::F1 + 22},
    {SDL_SCANCODE_F24, SDLK_F24, vk::F1 + 23},
    {SDL_SCANCODE_KP_0, SDLK_KP_0, vk::Keypad0 + 0},
    {SDL_SCANCODE_KP_1, SDLK_KP_1, vk::Keypad0 + 1},
    {SDL_SCANCODE_KP_2, SDLK_KP_2, vk::Keypad0 + 2},
    {SDL_SCANCODE_KP_3, SDLK_KP_3, vk::Keypad0 + 3},
    {SDL_SCANCODE_KP_4, SDLK_KP_4, vk::Keypad0 + 4},
    {SDL_SCANCODE_KP_5, SDLK_KP_5, vk::Keypad0 + 5},
    {SDL_SCANCODE_KP_6, SDLK_KP_6, vk::Keypad0 + 6},
    {SDL_SCANCODE_KP_7, SDLK_KP_7, vk::Keypad0 + 7},
    {SDL_SCANCODE_KP_8, SDLK_KP_8, vk::Keypad0 + 8},
    {SDL_SCANCODE_KP_9, SDLK_KP_9, vk::Keypad0 + 9},
    {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, vk::KeypadMultiply},
    {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, vk::KeypadAdd},
    {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, vk::KeypadSubtract},
    {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, vk::KeypadDecimal},
    {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, vk::KeypadDivide},
    {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, vk::Enter},
    {SDL_SCANCODE_LEFT, SDLK_LEFT, vk::Left},
    {SDL_SCANCODE_UP, SDLK_UP, vk::Up},
    {SDL_SCANCODE_RIGHT, SDLK_RIGHT, vk::Right},
    {SDL_SCANCODE_DOWN, SDLK_DOWN, vk::Down},
    {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, vk::Backspace},
    {SDL_SCANCODE_TAB, SDLK_TAB, vk::Tab},
    {SDL_SCANCODE_RETURN, SDLK_RETURN, vk::Enter},
    {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, vk::Escape},
    {SDL_SCANCODE_SPACE, SDLK_SPACE, vk::Space},
    {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, vk::PageUp},
    {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, vk::PageDown},
    {SDL_SCANCODE_END, SDLK_END, vk::End},
    {SDL_SCANCODE_HOME, SDLK_HOME, vk::Home},
    {SDL_SCANCODE_INSERT, SDLK_INSERT, vk::Insert},
    {SDL_SCANCODE_DELETE, SDLK_DELETE, vk::Delete},
    {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, vk::PrintScreen},
    {SDL_SCANCODE_PAUSE, SDLK_PAUSE, vk::Pause},
    {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, vk::CapsLock},
    {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, vk::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, vk::ScrollLock},
    {SDL_SCANCODE_LGUI, SDLK_LGUI, vk::LeftSuper},
    {SDL_SCANCODE_RGUI, SDLK_RGUI, vk::RightSuper},
    {SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, vk::Apps},
    {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, vk::LeftShift},
    {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, vk::RightShift},
    {SDL_SCANCODE_LCTRL, SDLK_LCTRL, vk::LeftControl},
    {SDL_SCANCODE_RCTRL, SDLK_RCTRL, vk::RightControl},
    {SDL_SCANCODE_LALT, SDLK_LALT, vk::LeftAlt},
    {SDL_SCANCODE_RALT, SDLK_RALT, vk::RightAlt},
    {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, vk::Semicolon},
    {SDL_SCANCODE_EQUALS, SDLK_EQUALS, vk::Equals},
    {SDL_SCANCODE_COMMA, SDLK_COMMA, vk::Comma},
    {SDL_SCANCODE_MINUS, SDLK_MINUS, vk::Minus},
    {SDL_SCANCODE_PERIOD, SDLK_PERIOD, vk::Period},
    {SDL_SCANCODE_SLASH, SDLK_SLASH, vk::Slash},
    {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, vk::Grave},
    {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, vk::LeftBracket},
    {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, vk::Backslash},
    {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, vk::RightBracket},
    {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, vk::Apostrophe},
    {SDL_SCANCODE_NONUSBACKSLASH, SDLK_UNKNOWN, vk::IsoBackslash},
};

// SDL numbers its buttons left 1, middle 2, right 3, then the side buttons.
constexpr int kNoButton = -1;
int engineButton(Uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return kNoButton;
    }
}

// Finger ids are 64-bit; the engine's are 32-bit and a negative id marks a stale touch.
std::int32_t touchIdOf(SDL_FingerID finger) {
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(finger) & 0x7FFFFFFFu);
}

// Text fields expect these keys as characters too, as the system's own text input gives them.
std::uint32_t controlCharacterOf(std::uint16_t key) {
    switch (key) {
    case vk::Backspace:
        return 8;
    case vk::Tab:
        return 9;
    case vk::Enter:
        return 13;
    case vk::Escape:
        return 27;
    default:
        return 0;
    }
}

void translateWindowEvent(const SDL_WindowEvent& window, TranslateState& state,
                          std::vector<dm::Event>& out) {
    using dm::EventKind;
    switch (window.event) {
    case SDL_WINDOWEVENT_CLOSE:
        out.push_back(dm::makeEvent(EventKind::CloseRequested));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        state.clientWidth = window.data1;
        state.clientHeight = window.data2;
        dm::Event event = dm::makeEvent(EventKind::Resized);
        event.width = static_cast<std::uint32_t>(std::max(0, window.data1));
        event.height = static_cast<std::uint32_t>(std::max(0, window.data2));
        out.push_back(event);
        break;
    }
    case SDL_WINDOWEVENT_MOVED: {
        dm::Event event = dm::makeEvent(EventKind::Moved);
        event.windowX = window.data1;
        event.windowY = window.data2;
        out.push_back(event);
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
        out.push_back(dm::makeEvent(EventKind::Minimized));
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        out.push_back(dm::makeEvent(EventKind::Maximized));
        break;
    case SDL_WINDOWEVENT_RESTORED:
        out.push_back(dm::makeEvent(EventKind::Restored));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
        state.focused = true;
        dm::Event event = dm::makeEvent(EventKind::FocusGained);
        event.focused = true;
        out.push_back(event);
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST:
        state.focused = false;
        out.push_back(dm::makeEvent(EventKind::FocusLost));
        break;
    case SDL_WINDOWEVENT_LEAVE:
        state.mouseTracked = false;
        state.hasLastMouse = false;
        out.push_back(dm::makeEvent(EventKind::MouseLeft));
        break;
    default:
        break;
    }
}

void translateKey(const SDL_KeyboardEvent& key, std::vector<dm::Event>& out) {
    const std::uint16_t code = virtualKeyFor(key.keysym.scancode, key.keysym.sym);
    if (code == 0) {
        return;
    }
    const bool down = key.type == SDL_KEYDOWN;
    dm::Event event = dm::makeEvent(down ? dm::EventKind::KeyDown : dm::EventKind::KeyUp);
    event.key = code;
    event.repeat = down && key.repeat != 0;
    event.modifiers = modifiersFor(key.keysym.mod);
    out.push_back(event);
    if (const std::uint32_t character = controlCharacterOf(code); down && character != 0) {
        dm::Event text = dm::makeEvent(dm::EventKind::Character);
        text.character = character;
        out.push_back(text);
    }
}

void translateMotion(const SDL_MouseMotionEvent& motion, TranslateState& state,
                     std::vector<dm::Event>& out) {
    const float x = static_cast<float>(motion.x);
    const float y = static_cast<float>(motion.y);
    if (!state.mouseTracked) {
        state.mouseTracked = true;
        out.push_back(dm::makeEvent(dm::EventKind::MouseEntered));
    }
    dm::Event moved = dm::makeEvent(dm::EventKind::MouseMoved);
    moved.x = x;
    moved.y = y;
    // While locked all motion arrives as raw deltas; counting it here too would double it.
    if (state.hasLastMouse && !state.cursorLocked) {
        moved.dx = x - state.lastMouseX;
        moved.dy = y - state.lastMouseY;
    }
    out.push_back(moved);
    state.lastMouseX = x;
    state.lastMouseY = y;
    state.hasLastMouse = true;
    if (state.cursorLocked && state.focused && (motion.xrel != 0 || motion.yrel != 0)) {
        dm::Event raw = dm::makeEvent(dm::EventKind::RawMouseDelta);
        raw.dx = static_cast<float>(motion.xrel);
        raw.dy = static_cast<float>(motion.yrel);
        out.push_back(raw);
    }
}

void translateTouch(const SDL_TouchFingerEvent& finger, const TranslateState& state,
                    std::vector<dm::Event>& out) {
    const dm::EventKind kind = finger.type == SDL_FINGERDOWN ? dm::EventKind::TouchDown
                               : finger.type == SDL_FINGERUP ? dm::EventKind::TouchUp
                                                             : dm::EventKind::TouchMoved;
    dm::Event event = dm::makeEvent(kind);
    event.touchId = touchIdOf(finger.fingerId);
    event.x = finger.x * static_cast<float>(state.clientWidth);
    event.y = finger.y * static_cast<float>(state.clientHeight);
    out.push_back(event);
}

} // namespace

std::uint16_t virtualKeyFor(std::int32_t scancode, std::int32_t keycode) {
    if (keycode != SDLK_UNKNOWN) {
        for (const KeyRow& row : kKeyTable) {
            if (row.keycode == keycode) {
                return row.key;
            }
        }
    }
    for (const KeyRow& row : kKeyTable) {
        if (row.scancode == scancode && scancode != SDL_SCANCODE_UNKNOWN) {
            return row.key;
        }
    }
    return 0;
}

std::uint8_t modifiersFor(std::uint16_t sdlModifiers) {
    std::uint8_t bits = 0;
    if (sdlModifiers & KMOD_SHIFT) {
        bits |= Modifier::Shift;
    }
    if (sdlModifiers & KMOD_CTRL) {
        bits |= Modifier::Control;
    }
    if (sdlModifiers & KMOD_ALT) {
        bits |= Modifier::Alt;
    }
    if (sdlModifiers & KMOD_GUI) {
        bits |= Modifier::Super;
    }
    if (sdlModifiers & KMOD_CAPS) {
        bits |= Modifier::CapsLock;
    }
    if (sdlModifiers & KMOD_NUM) {
        bits |= Modifier::NumLock;
    }
    return bits;
}

std::vector<std::uint32_t> decodeUtf8(const char* text) {
    constexpr std::uint32_t kReplacement = 0xFFFD;
    std::vector<std::uint32_t> points;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const std::size_t size = std::strlen(text);
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        int length = 0;
        std::uint32_t point = 0;
        std::uint32_t minimum = 0;
        if (lead < 0x80) {
            points.push_back(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
            minimum = 0x10000;
        }
        bool valid = length != 0 && i + static_cast<std::size_t>(length) <= size;
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = bytes[i + static_cast<std::size_t>(k)];
            valid = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        valid =
            valid && point >= minimum && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
        if (!valid) {
            points.push_back(kReplacement);
            ++i;
            continue;
        }
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

void translateEvent(const SDL_Event& event, TranslateState& state, std::vector<dm::Event>& out) {
    switch (event.type) {
    case SDL_QUIT:
        // The process is asked to end (a signal, the session closing): the main window closes.
        out.push_back(dm::makeEvent(dm::EventKind::CloseRequested));
        break;
    case SDL_WINDOWEVENT:
        translateWindowEvent(event.window, state, out);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translateKey(event.key, out);
        break;
    case SDL_TEXTINPUT:
        for (const std::uint32_t point : decodeUtf8(event.text.text)) {
            dm::Event text = dm::makeEvent(dm::EventKind::Character);
            text.character = point;
            out.push_back(text);
        }
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID) {
            translateMotion(event.motion, state, out);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int button = engineButton(event.button.button);
        if (event.button.which == SDL_TOUCH_MOUSEID || button == kNoButton) {
            break;
        }
        dm::Event click =
            dm::makeEvent(event.type == SDL_MOUSEBUTTONDOWN ? dm::EventKind::MouseButtonDown
                                                            : dm::EventKind::MouseButtonUp);
        click.button = static_cast<std::uint8_t>(button);
        click.x = static_cast<float>(event.button.x);
        click.y = static_cast<float>(event.button.y);
        out.push_back(click);
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (event.wheel.which == SDL_TOUCH_MOUSEID) {
            break;
        }
        const float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        dm::Event wheel = dm::makeEvent(dm::EventKind::Wheel);
        wheel.wheelX = event.wheel.preciseX * sign;
        wheel.wheelY = event.wheel.preciseY * sign;
        if (wheel.wheelX != 0.0f || wheel.wheelY != 0.0f) {
            out.push_back(wheel);
        }
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        translateTouch(event.tfinger, state, out);
        break;
    case SDL_DROPBEGIN:
        state.droppedPaths.clear();
        break;
    case SDL_DROPFILE:
        if (event.drop.file != nullptr) {
            state.droppedPaths.emplace_back(std::string(event.drop.file));
        }
        break;
    case SDL_DROPCOMPLETE:
        if (!state.droppedPaths.empty()) {
            dm::Event drop = dm::makeEvent(dm::EventKind::FilesDropped);
            drop.paths = std::move(state.droppedPaths);
            state.droppedPaths.clear();
            out.push_back(std::move(drop));
        }
        break;
    default:
        break;
    }
}

} // namespace quorlan::platform::detail
