#!/usr/bin/env bash
# Takes the user guide's screenshots: both editions of the programmer after an Auto run of
# the demo image against the simulated programmer, four programmers side by side (half way,
# and at the end of a run in which one fails), and the upgrade tool beside a simulated
# upgrade device. Writes docs/images/*.png.
#   scripts/screenshots.sh [build-dir]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/docs/images"
mkdir -p "$out"
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT

start_sim() {  # name, args...
    local name=$1; shift
    mkfifo "$runtime/$name.in"
    "$build/kelvor840gpx-sim" "$@" <"$runtime/$name.in" >/dev/null 2>&1 &
    pids+=($!)
    exec {fd}>"$runtime/$name.in"
}

wait_for() {  # path
    for _ in $(seq 1 100); do [ -e "$1" ] && return 0; sleep 0.05; done
    echo "screenshots.sh: $1 did not appear" >&2
    return 1
}

start_sim SIM1 --name SIM1
wait_for "$runtime/kelvor840gpx/SIM1"
"$build/kelvor840gpx-demo" --screenshot "$out/programmer-en.png" \
    --chip C8051F340-GQ --auto "$here/samples/demo_c8051f340.hex" | tail -n 1
if [ -x "$build/kelvor840gpx-demo-zh" ]; then
    # The Chinese edition lets the programmer judge the verify.
    start_sim SIM2 --name SIM2 --verify-by-status
    wait_for "$runtime/kelvor840gpx/SIM2"
    kill "${pids[0]}"; wait "${pids[0]}" 2>/dev/null || true
    "$build/kelvor840gpx-demo-zh" --screenshot "$out/programmer-zh.png" \
        --chip C8051F340-GQ --auto "$here/samples/demo_c8051f340.hex" | tail -n 1
fi

# Four programmers of their own each (the drivers start them in private runtime folders).
"$build/kelvor840gpx-several-shot" --screenshot "$out/several-programmers.png" \
    --auto "$here/samples/demo_c8051f340.hex" >/dev/null
"$build/kelvor840gpx-several-shot" --screenshot "$out/several-one-failing.png" \
    --auto "$here/samples/demo_c8051f340.hex" --failing 3 >/dev/null

start_sim UPG --upgrade --serial KV840A01 --release "$build/Kelvor840GPX_FwUpV3.demo.krs"
wait_for "$runtime/kelvor840gpx/upgrade/KV840A01"
"$build/kelvor840gpx-upgrade-shot" --screenshot "$out/upgrade-tool.png" \
    --release "$build/Kelvor840GPX_FwUpV3.demo.krs"
# The production statistics: the window, and its HTML report as headless Chromium shows it.
report=$(mktemp -d)
"$build/kelvor840gpx-stats-shot" --screenshot "$out/statistics-window.png" --html "$report/report.html"
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
chromium --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$report/profile" "${sandbox[@]}" \
    --hide-scrollbars --window-size=1024,1280 --screenshot="$out/statistics-report.png" \
    "file://$report/report.html" 2>/dev/null
rm -rf "$report"
ls -1 "$out"
