#!/usr/bin/env bash
# Loading a 1 MB Intel HEX file with KelvorLDR against srec_cat converting the same file to
# binary, in one run; prints both times and their ratio.
#   bench/hex_load.sh [build-dir] [benchmark options...]
# A release build gives the meaningful figure (build.sh builds RelWithDebInfo).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
program="$build/bench/hex_load_bench"
if [ ! -x "$program" ]; then
    echo "hex_load.sh: $program is missing; build it with: cmake --build $build --target hex_load_bench" >&2
    exit 2
fi
command -v srec_cat >/dev/null || { echo "hex_load.sh: srec_cat (package srecord) is needed" >&2; exit 2; }
exec "$program" --benchmark_min_time=2 "$@"
