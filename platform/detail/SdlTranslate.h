// The one translation from SDL's events to the engine's: key codes through a single table,
// mouse buttons, wheel notches, raw motion, text, touches, drops and window events. It calls no
// SDL function, so tests feed it hand-made events without a display.
#pragma once

#include "platform/Event.h"

#include <cstdint>
#include <filesystem>
#include <vector>

union SDL_Event;

namespace quorlan::platform::detail {

// What the translation knows of its window; it updates these fields from the events it sees.
struct TranslateState {
    std::int32_t clientWidth = 0, clientHeight = 0;
    bool focused = false;
    bool cursorLocked = false; // set by the window; raw motion is only reported while locked
    bool mouseTracked = false; // the pointer is known to be over the window
    bool hasLastMouse = false;
    float lastMouseX = 0, lastMouseY = 0;
    std::vector<std::filesystem::path> droppedPaths; // files of a drop in progress
};

// Appends the engine's events for one SDL event; kinds the engine does not use add nothing.
void translateEvent(const SDL_Event& event, TranslateState& state, std::vector<dm::Event>& out);

// The virtual-key code of a key: by its layout key code when the table has it, else by its
// physical position; 0 for keys the engine has no code for.
std::uint16_t virtualKeyFor(std::int32_t scancode, std::int32_t keycode);

// platform::Modifier bits from SDL's modifier state.
std::uint8_t modifiersFor(std::uint16_t sdlModifiers);

// Code points of UTF-8 text; each invalid byte gives U+FFFD.
std::vector<std::uint32_t> decodeUtf8(const char* text);

} // namespace quorlan::platform::detail
