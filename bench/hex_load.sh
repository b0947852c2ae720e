#!/usr/bin/env bash
# Loading a 1 MB Intel HEX file, in one run: kelvor-hexload against srec_cat (whole process
# against whole process, HEX to a binary file) and, in process, KelvorLDR against a minimal
# reader; prints every time and both ratios.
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
