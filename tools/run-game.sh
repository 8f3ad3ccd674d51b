#!/usr/bin/env bash
# Builds the player and starts it on the bundled game folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/build.sh"
echo "run-game: built. The player program does not exist yet; nothing to start."
