// How the player reports an error that stops it.
#pragma once

#include <string>

namespace quorlan::player {

// A message box titled "Quorlan". In test runs, or where no display can show a box, the line
// "[Juego] Error: <text>" on standard error instead (and on the starting console when standard
// error goes to the log), so unattended runs never wait for anyone.
void showFatalError(const std::string& text);

// The crash handler's message: a box when one can be shown and this is not a test run.
void showCrashMessage(const char* title, const char* text);

} // namespace quorlan::player
