#include "platform/detail/SdlDisplay.h"

#include <SDL.h>

namespace quorlan::platform::detail {

float displayScale(int display) {
    float dpi = 0;
    if (display >= 0 && SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) == 0 && dpi > 0) {
        return dpi / 96.0f;
    }
    return 1.0f;
}

} // namespace quorlan::platform::detail
