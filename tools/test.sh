#!/usr/bin/env bash
# Builds and runs every test.
#   tools/test.sh [--asan|--tsan|--clang] [ctest arguments...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
variant=""
case "${1:-}" in
    --asan|--tsan|--clang) variant="$1"; shift ;;
esac
dir="$root/build${variant:+-${variant#--}}"
bash "$root/tools/build.sh" $variant "$dir"
# Tests never need a display or a sound card: SDL runs offscreen and without audio output.
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export VK_ICD_FILENAMES="${VK_ICD_FILENAMES:-/usr/share/vulkan/icd.d/lvp_icd.x86_64.json}"
cd "$dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
