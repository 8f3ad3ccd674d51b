// What the input API needs of the script system: key names to key codes, the named axes, pad
// button names, and the cursor's state machine, which decides from what scripts asked and what
// the host window reports whether the cursor is locked, confined or free, and hidden.
#include "core/CVar.h"
#include "platform/InputState.h"
#include "platform/KeyNames.h"
#include "scripting/detail/ScriptSystemImpl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace quorlan::scripting {

namespace scriptvars {
extern cvar::CVar<std::string> cursorLockMode;
}

namespace {

constexpr std::uint32_t kCursorNone = 0;
constexpr std::uint32_t kCursorLocked = 1;

} // namespace

void ScriptSystem::Impl::buildKeyCodes() {
    keyCodes.clear();
    for (std::uint16_t code = 1; code <= 255; ++code) {
        const std::string_view name = platform::keyName(code);
        if (!name.empty() && name != "Unknown") {
            keyCodes[toLowerAscii(name)] = code;
        }
    }
    static constexpr std::pair<const char*, std::uint16_t> kAliases[] = {
        {"space", 32},    {"enter", 13},    {"return", 13},     {"escape", 27},      {"esc", 27},
        {"tab", 9},       {"shift", 160},   {"leftshift", 160}, {"rightshift", 161}, {"ctrl", 162},
        {"control", 162}, {"alt", 164},     {"left", 37},       {"right", 39},       {"up", 38},
        {"down", 40},     {"backspace", 8}, {"delete", 46}};
    for (const auto& [name, code] : kAliases) {
        keyCodes[name] = code;
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        keyCodes[std::string(1, c)] = static_cast<std::uint16_t>(65 + (c - 'a'));
    }
    for (char c = '0'; c <= '9'; ++c) {
        keyCodes[std::string(1, c)] = static_cast<std::uint16_t>(48 + (c - '0'));
    }
    for (int f = 1; f <= 12; ++f) {
        keyCodes["f" + std::to_string(f)] = static_cast<std::uint16_t>(111 + f);
    }
}

std::uint16_t ScriptSystem::Impl::keyCodeOf(std::string_view name) const {
    const auto it = keyCodes.find(toLowerAscii(name));
    return it == keyCodes.end() ? 0 : it->second;
}

bool ScriptSystem::Impl::isKeyDown(std::string_view name) const {
    const std::uint16_t code = keyCodeOf(name);
    return code != 0 && input != nullptr && input->keyDown(code);
}

bool ScriptSystem::Impl::parsePadButton(std::string_view name, std::uint8_t& index) const {
    const std::string lower = toLowerAscii(name);
    for (std::uint8_t button = 0; button < platform::kPadButtonCount; ++button) {
        if (platform::padButtonName(button) == lower) {
            index = button;
            return true;
        }
    }
    return false;
}

float ScriptSystem::Impl::axis(std::string_view name) const {
    if (input == nullptr) {
        return 0;
    }
    const std::string lower = toLowerAscii(name);
    // One of two keys pressed counts once.
    auto keyPair = [this](const char* first, const char* second) {
        return (isKeyDown(first) || isKeyDown(second)) ? 1.0f : 0.0f;
    };
    auto padButton = [this](std::uint8_t button) {
        return input->padButton(0, button) ? 1.0f : 0.0f;
    };
    if (lower == "mouse x") {
        return input->mouseDeltaX * 0.1f + input->padAxis(2) * 0.6f;
    }
    if (lower == "mouse y") {
        // Screen y grows downwards, the stick's upwards: only the mouse part is turned.
        return -input->mouseDeltaY * 0.1f + input->padAxis(3) * 0.6f;
    }
    if (lower == "vertical") {
        const float keys = keyPair("w", "up") - keyPair("s", "down");
        const float value =
            input->touchStick.y + keys + input->padAxis(1) + padButton(10) - padButton(11);
        return std::clamp(value, -1.0f, 1.0f);
    }
    if (lower == "horizontal") {
        const float keys = keyPair("d", "right") - keyPair("a", "left");
        const float value =
            input->touchStick.x + keys + input->padAxis(0) + padButton(13) - padButton(12);
        return std::clamp(value, -1.0f, 1.0f);
    }
    if (lower == "mouse scrollwheel") {
        return input->wheelY;
    }
    const input::ActionState* action = inputActions.findAction(name);
    return action == nullptr ? 0.0f : action->value.x;
}

bool parseCursorLockMode(const std::string& text, std::uint32_t& mode) {
    std::string compact;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            compact += c;
        }
    }
    compact = toLowerAscii(compact);
    if (compact.empty() || compact == "0" || compact == "none" || compact == "free") {
        mode = 0;
    } else if (compact == "lock" || compact == "locked" || compact == "1") {
        mode = 1;
    } else if (compact == "confined" || compact == "confine" || compact == "2") {
        mode = 2;
    } else {
        return false;
    }
    return true;
}

void ScriptSystem::Impl::applyCursor() {
    const bool active = windowFocused && gameViewActive;
    const std::uint32_t mode = (cursorReleased || !active) ? kCursorNone : cursorMode;
    bool hidden = false;
    if (!cursorReleased && active) {
        hidden = cursorMode == kCursorLocked ? true : !cursorVisible;
    }
    const bool locked = mode == kCursorLocked;
    if (locked != appliedLocked) {
        appliedLocked = locked;
        if (cursorLockCallback) {
            cursorLockCallback(locked);
        }
    }
    if (mode != appliedMode || hidden != appliedHidden) {
        appliedMode = mode;
        appliedHidden = hidden;
        if (cursorModeCallback) {
            cursorModeCallback(static_cast<int>(mode), hidden);
        }
    }
}

void ScriptSystem::Impl::setCursorLocked(bool lock) {
    if (!lock && cursorMode == kCursorNone) {
        return;
    }
    const std::uint32_t mode = lock ? kCursorLocked : kCursorNone;
    if (mode != cursorMode) {
        cursorMode = mode;
        cursorReleased = false;
    }
    applyCursor();
}

void ScriptSystem::Impl::reapplyCursorLock() {
    applyCursor();
}

void ScriptSystem::Impl::applyStartCursor() {
    std::uint32_t mode = kCursorNone;
    if (savedCursorValid) {
        savedCursorValid = false;
        mode = savedCursorMode;
        cursorVisible = savedCursorVisible;
    } else {
        const std::string text = scriptvars::cursorLockMode.value();
        if (!parseCursorLockMode(text, mode)) {
            std::fprintf(stderr,
                         "[Input] input.CursorLockMode: modo desconocido \"%s\" (none, confined o "
                         "locked)\n",
                         text.c_str());
            std::fflush(stderr);
            mode = kCursorNone;
        }
    }
    if (mode != cursorMode) {
        cursorMode = mode;
        cursorReleased = false;
    }
    applyCursor();
}

void ScriptSystem::releaseCursor() {
    Impl& impl = *impl_;
    if (impl.cursorMode != kCursorNone || !impl.cursorVisible) {
        impl.cursorReleased = true;
    }
    impl.applyCursor();
}

void ScriptSystem::recaptureCursor() {
    Impl& impl = *impl_;
    if (impl.windowFocused && impl.gameViewActive) {
        impl.cursorReleased = false;
    }
    impl.applyCursor();
}

void ScriptSystem::setWindowFocused(bool focused) {
    Impl& impl = *impl_;
    if (focused != impl.windowFocused) {
        impl.windowFocused = focused;
        if (!focused && !impl.keepCaptureOnBlur &&
            (impl.cursorMode != kCursorNone || !impl.cursorVisible)) {
            impl.cursorReleased = true;
        }
    }
    impl.applyCursor();
}

void ScriptSystem::setGameViewActive(bool active) {
    impl_->gameViewActive = active;
    impl_->applyCursor();
}

void ScriptSystem::setKeepCaptureOnBlur(bool keep) {
    impl_->keepCaptureOnBlur = keep;
}

void ScriptSystem::saveCursorState() {
    Impl& impl = *impl_;
    if (impl.running) {
        impl.savedCursorValid = true;
        impl.savedCursorMode = impl.cursorMode;
        impl.savedCursorVisible = impl.cursorVisible;
    }
}

bool ScriptSystem::isCursorLocked() const {
    return impl_->appliedLocked;
}

std::uint32_t ScriptSystem::cursorLockMode() const {
    return impl_->cursorMode;
}

std::uint32_t ScriptSystem::effectiveCursorMode() const {
    const Impl& impl = *impl_;
    if (impl.cursorReleased) {
        return kCursorNone;
    }
    return impl.windowFocused && impl.gameViewActive ? impl.cursorMode : kCursorNone;
}

bool ScriptSystem::isCursorHidden() const {
    const Impl& impl = *impl_;
    if (!impl.windowFocused || !impl.gameViewActive || impl.cursorReleased) {
        return false;
    }
    return impl.cursorMode == kCursorLocked ? true : !impl.cursorVisible;
}

} // namespace quorlan::scripting
