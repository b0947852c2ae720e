#!/usr/bin/env bash
# The line database's cost: kelvor840gpx-cli auto of the 64 KB sample against unpaced
# simulators, RUNS times without and RUNS times with --database (a PostgreSQL server this
# script starts on loopback), the two interleaved so that both see the same machine; with one
# programmer a run, then (RUNS / 3 times) with four, a station's most. Prints the median and
# mean process time of each, the database's extra cost per part and their ratio; then one
# paced run with --database against the wire time + 100 ms.
# Usage: cli_database_bench.sh [BUILD] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-300}
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
export XDG_RUNTIME_DIR=$scratch/run XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_pg=()
if [ "$(id -u)" -eq 0 ]; then as_pg=(runuser -u postgres --); chown postgres "$scratch"; fi
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sims=()
cleanup() {
    for p in "${sims[@]}"; do kill "$p" 2>/dev/null || true; done
    "${as_pg[@]}" "$bin/pg_ctl" -D "$scratch/data" -m fast -w stop >/dev/null 2>&1 || true
    [ -n "${KEEP:-}" ] || rm -rf "$scratch"
}
trap cleanup EXIT

"${as_pg[@]}" "$bin/initdb" -D "$scratch/data" -U postgres --auth=trust --no-sync >/dev/null
"${as_pg[@]}" "$bin/pg_ctl" -D "$scratch/data" -l "$scratch/server.log" -w \
    -o "-p $port -k $scratch -c listen_addresses=127.0.0.1" start >/dev/null
"${as_pg[@]}" "$bin/psql" -q -h "$scratch" -p "$port" -U postgres -d postgres \
    -c "CREATE ROLE kelvor_owner LOGIN" -c "CREATE ROLE kelvor_station NOLOGIN" \
    -c "CREATE ROLE bench LOGIN IN ROLE kelvor_station" -c "CREATE DATABASE line OWNER kelvor_owner"
"$build/kelvor840gpx-cli" db init "postgresql://kelvor_owner@127.0.0.1:$port/line" >/dev/null
uri="postgresql://bench@127.0.0.1:$port/line"

start_sim() {  # name, extra arguments
    local name=$1; shift
    "$build/kelvor840gpx-sim" --name "$name" --ignore-stdin "$@" </dev/null >"$scratch/$name.out" 2>&1 &
    sims+=($!)
    for _ in $(seq 50); do [ -e "$XDG_RUNTIME_DIR/kelvor840gpx/$name" ] && break; sleep 0.05; done
}
start_sim PLAIN
start_sim LINE
for n in 2 3 4; do start_sim "PLAIN$n"; start_sim "LINE$n"; done

common=(--chip C8051F340-GQ --file "$here/samples/demo_c8051f340.hex" --no-lock)
# measure PROGRAMMERS RUNS: interleaved runs without and with the database, PROGRAMMERS parts a run.
measure() {
    local programmers=$1 count=$2 plain=(--port PLAIN) line=(--port LINE)
    for n in $(seq 2 "$programmers"); do plain+=(--port "PLAIN$n"); line+=(--port "LINE$n"); done
    : >"$scratch/plain.ms"
    : >"$scratch/line.ms"
    local before
    before=$(stored)
    for _ in $(seq "$count"); do
        t0=$(date +%s%N)
        # A station of its own: --database given once is kept in the settings.
        XDG_CONFIG_HOME=$scratch/config-plain "$build/kelvor840gpx-cli" "${plain[@]}" "${common[@]}" \
            --log-dir "$scratch/logs-plain" auto >/dev/null
        t1=$(date +%s%N)
        "$build/kelvor840gpx-cli" "${line[@]}" "${common[@]}" --log-dir "$scratch/logs-line" \
            --database "$uri" --station bench-1 auto >/dev/null
        t2=$(date +%s%N)
        echo $(((t1 - t0) / 1000)) >>"$scratch/plain.ms"
        echo $(((t2 - t1) / 1000)) >>"$scratch/line.ms"
    done
    python3 - "$scratch/plain.ms" "$scratch/line.ms" "$count" "$(($(stored) - before))" "$programmers" <<'PY'
import statistics, sys
plain = [int(l) / 1000 for l in open(sys.argv[1])]
line = [int(l) / 1000 for l in open(sys.argv[2])]
runs, stored, n = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
assert stored == runs * n, f"{stored} records stored for {runs * n} parts"
mp, ml = statistics.median(plain), statistics.median(line)
print(f"{runs} unpaced auto runs of {n} programmer(s) each: without the database median {mp:.1f} ms "
      f"(mean {statistics.mean(plain):.1f}), with it median {ml:.1f} ms (mean {statistics.mean(line):.1f})")
print(f"  the database per part: {(ml - mp) / n:+.2f} ms median, "
      f"{(statistics.mean(line) - statistics.mean(plain)) / n:+.2f} ms mean (target <= 3); "
      f"ratio with/without {ml / mp:.3f}; {stored} records stored, once each")
PY
}
stored() {
    "${as_pg[@]}" "$bin/psql" -qtA -h "$scratch" -p "$port" -U postgres -d line \
        -c "SELECT count(*) FROM records"
}
measure 1 "$runs"
measure 4 "$((runs / 3))"

# One paced run with the database: the whole process against the wire time + 100 ms.
start_sim PACED --baud 1000000
t0=$(date +%s%N)
"$build/kelvor840gpx-cli" --json --port PACED "${common[@]}" --log-dir "$scratch/logs-line" \
    --database "$uri" --station bench-1 auto >"$scratch/paced.json"
t1=$(date +%s%N)
python3 - "$scratch/paced.json" "$t0" "$t1" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
result = next(e for e in events if e["event"] == "result")
wire = (result["bytes_sent"] + result["bytes_received"]) * 11 * 1000 / 1000000
process = (int(sys.argv[3]) - int(sys.argv[2])) / 1e6
print(f"paced at 1,000,000 baud with the database: process {process:.1f} ms, wire {wire:.1f} ms "
      f"(wire + {process - wire:.1f} ms, target <= 100)")
PY
