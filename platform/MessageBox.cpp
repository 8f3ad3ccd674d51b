#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace quorlan::platform {
namespace {

bool envSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// SDL's offscreen and dummy drivers have no screen; without an X11 or Wayland display there is
// none either. Asking SDL then would fail at best and hang on a dead display at worst.
bool displayAvailable() {
    if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
        if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
            return false;
        }
    }
    return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
}

} // namespace

bool showErrorMessageBox(const std::string& title, const std::string& text) {
    if (!displayAvailable()) {
        return false;
    }
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) ==
           0;
}

} // namespace quorlan::platform
