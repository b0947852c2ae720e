#!/usr/bin/env bash
# Runs every benchmark against the given build folder and prints their figures.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

echo "== framing: encode and decode of a 4,170-byte packet =="
"$build/bench/frame_bench"

echo "== loading a 1 MB Intel HEX file: kelvor-hexload against srec_cat, KelvorLDR against a minimal reader =="
bash bench/hex_load.sh "$build"

if [ -x "$build/bench/auto_run_bench" ]; then
    echo "== Auto run of the 64 KB sample: the window against a replay client, paced at 1,000,000 baud (8N2) and unpaced =="
    QT_QPA_PLATFORM=offscreen "$build/bench/auto_run_bench"
fi

if [ -x "$build/bench/several_auto_bench" ]; then
    echo "== Auto run of the 64 KB sample in the window: four programmers at once against one, paced =="
    QT_QPA_PLATFORM=offscreen "$build/bench/several_auto_bench" --runs 5
fi

if [ -x "$build/bench/startup_count_bench" ]; then
    echo "== window start to first frame: today's log with 1,000,000 records against an empty one =="
    QT_QPA_PLATFORM=offscreen "$build/bench/startup_count_bench" --runs 5
fi

if [ -x "$build/kelvor840gpx-cli" ]; then
    echo "== kelvor840gpx-cli auto of the 64 KB sample at 1,000,000 baud, against the wire time =="
    bash bench/cli_auto_bench.sh "$build" 3
    echo "== kelvor840gpx-cli: four programmers against one, list against --version =="
    bash bench/cli_ports_bench.sh "$build" 7
fi

if [ -x "$build/kelvor840gpx-cli" ] && ls -d /usr/lib/postgresql/*/bin >/dev/null 2>&1; then
    echo "== kelvor840gpx-cli auto with and without the line database (PostgreSQL on loopback) =="
    bash bench/cli_database_bench.sh "$build" 300
fi

if [ -x "$build/bench/stats_report_bench" ]; then
    echo "== production report over 1,000,000 records (CSV): kelvor840gpx-cli report against a minimal reader of the same files; max RSS for 100,000 against 1,000,000 =="
    "$build/bench/stats_report_bench" --runs 7
fi

if [ -x "$build/bench/stats_db_bench" ]; then
    echo "== production summary over 1,000,000 records in the line database: counted by the server (GROUP BY) against fetching every record =="
    "$build/bench/stats_db_bench" --runs 5
fi
