#include "scripting/ScriptSystem.h"

namespace quorlan::scripting {

void ScriptSystem::setScreenInfo(ScreenSize width, ScreenSize height,
                                 ScreenOrientation orientation, ScreenMode mode) {
    screenWidth_ = std::move(width);
    screenHeight_ = std::move(height);
    orientation_ = std::move(orientation);
    screenMode_ = std::move(mode);
}

} // namespace quorlan::scripting
