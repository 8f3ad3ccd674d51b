#!/usr/bin/env bash
# Builds the player and starts it on the bundled game folder (build/Velbrook: the player under
# the game's name with its Game folder beside it). Arguments go to the player, e.g. --run-tests.
# Without a display (CI) nothing waits for anyone: fatal errors go to standard error.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/build.sh"
game="$root/build/Velbrook"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
    export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
fi
status=0
"$game/Velbrook" "$@" || status=$?
echo "run-game: Velbrook ended with status $status; log: ${XDG_DATA_HOME:-$HOME/.local/share}/Quorlan/Logs/Velbrook.log"
exit "$status"
