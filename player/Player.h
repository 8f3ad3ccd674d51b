// The player itself: finds its game, sets up the crash handler and the log, reads game.ini, runs
// and shuts down. The result is the exit code of a run without --run-tests.
#pragma once

#include <functional>

namespace quorlan::player {

// Runs `body`; a standard exception that escapes it is logged ("[Juego] Error: ..."), shown
// through showFatalError (a GPU out of memory with its own explanation) and gives 1.
int runGuarded(const std::function<int()>& body);

// 0 after a normal shutdown, 1 when start-up fails or an exception ends the player.
int runPlayer();

} // namespace quorlan::player
