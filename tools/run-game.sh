#!/usr/bin/env bash
# Builds the player and starts it on the bundled game folder (build/Velbrook: the player under
# the game's name with its Game folder beside it). Arguments go to the player, e.g. --run-tests.
# Without a display it runs on a virtual X server (xvfb-run), so it also works on a headless
# machine; close it with Ctrl+C there. Without xvfb-run it falls back to SDL's offscreen driver.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/build.sh"
game="$root/build/Velbrook"
launcher=()
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
    if command -v xvfb-run >/dev/null; then
        launcher=(xvfb-run -a -s "-screen 0 1920x1080x24")
    else
        export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
    fi
fi
status=0
"${launcher[@]}" "$game/Velbrook" "$@" || status=$?
echo "run-game: Velbrook ended with status $status; log: ${XDG_DATA_HOME:-$HOME/.local/share}/Quorlan/Logs/Velbrook.log"
exit "$status"
