#!/usr/bin/env bash
# Configures and builds the project.
#   tools/build.sh [--asan|--tsan|--clang] [build-dir]
# Default build folder: build (RelWithDebInfo, g++); build-asan, build-tsan, build-clang for the
# variants.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
variant=""
case "${1:-}" in
    --asan|--tsan|--clang) variant="${1#--}"; shift ;;
esac
dir="${1:-$root/build${variant:+-$variant}}"

args=(-G Ninja -S "$root" -B "$dir")
case "$variant" in
    asan) args+=(-DQUORLAN_SANITIZE=ON -DQUORLAN_BENCH=OFF) ;;
    tsan) args+=(-DQUORLAN_TSAN=ON -DQUORLAN_BENCH=OFF) ;;
    clang) args+=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang) ;;
esac
if [[ ! -f "$dir/CMakeCache.txt" ]]; then
    cmake "${args[@]}" >/dev/null
fi
cmake --build "$dir" --parallel "$(nproc)"
