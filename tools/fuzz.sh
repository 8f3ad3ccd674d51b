#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (build-fuzz/) and runs each one for a bounded
# time on its seed corpus (fuzz/corpus/<Target>). Inputs it finds go to build-fuzz/, never into
# the checked-in corpus; a crash leaves its input in build-fuzz/fuzz-artifacts/.
#   tools/fuzz.sh [seconds per target, default 20] [target names...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$root/build-fuzz"
seconds="${1:-20}"
shift || true

if [[ ! -f "$dir/CMakeCache.txt" ]]; then
    cmake -G Ninja -S "$root" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DQUORLAN_FUZZ=ON -DQUORLAN_TESTS=OFF -DQUORLAN_BENCH=OFF >/dev/null
fi
cmake --build "$dir" --target quorlan_fuzz --parallel "$(nproc)"

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    for source in "$root"/fuzz/*Fuzz.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

mkdir -p "$dir/fuzz-artifacts"
# Temporary files of the targets stay inside the build folder.
export XDG_CACHE_HOME="$dir/fuzz-cache"
status=0
for name in "${targets[@]}"; do
    work="$dir/fuzz-work/$name"
    mkdir -p "$work" "$root/fuzz/corpus/$name"
    echo "== $name (${seconds} s)"
    if ! "$dir/fuzz/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/fuzz-artifacts/$name-" \
        "$work" "$root/fuzz/corpus/$name"; then
        echo "== $name failed" >&2
        status=1
    fi
done
exit "$status"
