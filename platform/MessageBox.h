// The error message box: a modal box with no owner window, or nothing where no display can show
// one (tests, CI, a headless server), so that unattended runs never block.
#pragma once

#include <string>

namespace quorlan::platform {

// Shows `text` under `title` with the error icon and returns once the user has closed it. False,
// with nothing shown, when no display can show a box.
bool showErrorMessageBox(const std::string& title, const std::string& text);

} // namespace quorlan::platform
