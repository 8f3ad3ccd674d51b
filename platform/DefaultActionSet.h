// The built-in action set every game gets without an action file: walking, looking, jumping,
// sprinting, shooting, aiming, using, zooming and free flight on keyboard and mouse, gamepad,
// touch screen and XR controllers.
#pragma once

#include "platform/InputActionSet.h"

namespace quorlan::input {

// A new copy on each call: nine actions, the contexts "Default" (on at start) and "Vuelo".
InputActionSet defaultActionSet();

} // namespace quorlan::input
