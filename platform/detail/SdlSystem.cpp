// SDL start-up for the platform layer.
#include "platform/detail/SdlSystem.h"

#include <SDL.h>

namespace quorlan::platform::detail {
namespace {

Uint32 flagsOf(SdlPart part) {
    return part == SdlPart::Video ? SDL_INIT_VIDEO : SDL_INIT_GAMECONTROLLER;
}

void setHints() {
    // The touch controls emulate the pointer themselves; SDL must not do it a second time.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Pads are read while unfocused too; the reader itself decides to send the neutral state.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Closing the window is a request the player answers, not a quit of the process.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
}

} // namespace

bool startSdl(SdlPart part, std::string* error) {
    setHints();
    if (SDL_InitSubSystem(flagsOf(part)) != 0) {
        if (error != nullptr) {
            *error = SDL_GetError();
        }
        return false;
    }
    return true;
}

void stopSdl(SdlPart part) {
    SDL_QuitSubSystem(flagsOf(part));
    // With nothing of SDL left running, its process-wide leftovers (hints, the session bus
    // connection) go too.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
        SDL_Quit();
    }
}

} // namespace quorlan::platform::detail
