// The player itself: finds its game, sets up the crash handler and the log, reads game.ini, runs
// and shuts down. The result is the exit code of a run without --run-tests.
#pragma once

namespace quorlan::player {

// 0 after a normal shutdown, 1 when start-up fails or an exception ends the player.
int runPlayer();

} // namespace quorlan::player
