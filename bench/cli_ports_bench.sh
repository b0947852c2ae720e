#!/usr/bin/env bash
# The command line's own cost of finding programmers, each figure against its reference in the
# same run (medians of RUNS runs, taken in turn):
#  - the whole process of auto on four programmers against the same on one, all paced at
#    1,000,000 baud (target: four <= one + 10 ms, the ports being asked at once);
#  - list with one programmer against --version, the start-up alone (target: <= 2 x).
# With strace installed, the openat calls of list are counted too (only the places where a
# programmer can be are looked at). Usage: cli_ports_bench.sh [BUILD] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-7}
here=$(cd "$(dirname "$0")/.." && pwd)
cli="$build/kelvor840gpx-cli"
sample="$here/samples/demo_c8051f340.hex"
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$runtime"' EXIT

for n in 1 2 3 4; do
    "$build/kelvor840gpx-sim" --name PB$n --baud 1000000 --ignore-stdin </dev/null \
        >"$runtime/sim$n.out" 2>&1 &
    pids+=($!)
done
for n in 1 2 3 4; do
    for _ in $(seq 100); do [ -e "$runtime/kelvor840gpx/PB$n" ] && break; sleep 0.02; done
done

# ms of one run of the command given.
elapsed_ms() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

one=() four=() list=() version=()
for _ in $(seq "$runs"); do
    one+=("$(elapsed_ms "$cli" --port PB1 --chip C8051F340-GQ --file "$sample" auto)")
    four+=("$(elapsed_ms "$cli" --port PB1 --port PB2 --port PB3 --port PB4 \
        --chip C8051F340-GQ --file "$sample" auto)")
    list+=("$(elapsed_ms "$cli" --port PB1 list)")
    version+=("$(elapsed_ms "$cli" --version)")
done

python3 - "${one[*]}" "${four[*]}" "${list[*]}" "${version[*]}" <<'PY'
import statistics, sys
one, four, lst, ver = ([int(v) / 1000 for v in a.split()] for a in sys.argv[1:5])
m1, m4, ml, mv = (statistics.median(x) for x in (one, four, lst, ver))
print(f"auto, whole process: four programmers {m4:.1f} ms, one {m1:.1f} ms: "
      f"four = one + {m4 - m1:.1f} ms (target <= + 10 ms)")
print(f"list {ml:.1f} ms, --version {mv:.1f} ms: ratio {ml / mv:.2f} (target <= 2)")
PY

if command -v strace >/dev/null; then
    calls=$(strace -f -e trace=openat -o /dev/stdout "$cli" --port PB1 list 2>/dev/null | grep -c openat || true)
    echo "list: $calls openat calls"
fi
