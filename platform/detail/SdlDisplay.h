// Facts about SDL's displays shared by the window and the display modes.
#pragma once

namespace quorlan::platform::detail {

// The display's DPI relative to 96; 1 when SDL cannot tell.
float displayScale(int display);

} // namespace quorlan::platform::detail
