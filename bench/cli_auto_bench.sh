#!/usr/bin/env bash
# kelvor840gpx-cli auto of the 64 KB sample against the simulator paced at 1,000,000 baud
# (11 bits per byte each way). Prints, per run, the Auto run's time from its start to its
# result line against the wire time of the bytes it exchanged, and the whole process (start-up,
# Find Device and exit included) against that wire time + 100 ms. Usage: cli_auto_bench.sh
# [BUILD] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
here=$(cd "$(dirname "$0")/.." && pwd)
baud=1000000
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime
trap 'kill $sim $fast 2>/dev/null || true; rm -rf "$runtime"' EXIT
fast=

"$build/kelvor840gpx-sim" --name BENCH1 --baud $baud --ignore-stdin </dev/null >"$runtime/sim.out" 2>&1 &
sim=$!
for _ in $(seq 50); do [ -e "$runtime/kelvor840gpx/BENCH1" ] && break; sleep 0.05; done

for run in $(seq "$runs"); do
    start=$(date +%s%N)
    "$build/kelvor840gpx-cli" --json --port BENCH1 --chip C8051F340-GQ \
        --file "$here/samples/demo_c8051f340.hex" auto >"$runtime/run.json"
    end=$(date +%s%N)
    python3 - "$runtime/run.json" "$start" "$end" "$baud" "$run" <<'PY'
import json, sys
path, start, end, baud, run = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
events = [json.loads(line) for line in open(path)]
result = next(e for e in events if e["event"] == "result")
assert result["ok"], result
wire_ms = (result["bytes_sent"] + result["bytes_received"]) * 11 * 1000 / baud
auto_ms = result["elapsed_us"] / 1000
process_ms = (end - start) / 1e6
print(f"run {run}: bytes {result['bytes_sent']} sent + {result['bytes_received']} received, "
      f"wire {wire_ms:.1f} ms; auto {auto_ms:.1f} ms (ratio {auto_ms / wire_ms:.4f}, target <= 1.01); "
      f"process {process_ms:.1f} ms (wire + {process_ms - wire_ms:.1f} ms, target <= 100)")
PY
done

# The same run against an unpaced simulator: the time the program itself spends.
"$build/kelvor840gpx-sim" --name BENCH2 --ignore-stdin </dev/null >"$runtime/fast.out" 2>&1 &
fast=$!
for _ in $(seq 50); do [ -e "$runtime/kelvor840gpx/BENCH2" ] && break; sleep 0.05; done
"$build/kelvor840gpx-cli" --json --port BENCH2 --chip C8051F340-GQ \
    --file "$here/samples/demo_c8051f340.hex" auto >"$runtime/fast.json"
python3 - "$runtime/fast.json" <<'PY'
import json, sys
result = next(e for e in map(json.loads, open(sys.argv[1])) if e["event"] == "result")
print(f"unpaced: auto {result['elapsed_us'] / 1000:.1f} ms for "
      f"{result['bytes_sent'] + result['bytes_received']} bytes (program and simulator together)")
PY
