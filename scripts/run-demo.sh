#!/usr/bin/env bash
# The main job: the simulated programmer and the English application attached to it.
# With a display the application opens normally; without one, the demo driver runs it
# offscreen, prints the information log, saves a screenshot and exits with its verdict.
set -euo pipefail
build=${1:-build}
edition=${2:-en}   # en, or zh for the Chinese edition
here=$(cd "$(dirname "$0")/.." && pwd)
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
sim_pid=
cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT

# The simulator ends when its standard input closes: hold a pipe open for it.
mkfifo "$runtime/sim-stdin"
sim_args=(--name SIM1)
# The Chinese edition lets the programmer judge the verify.
[ "$edition" = zh ] && sim_args+=(--verify-by-status)
"$build/kelvor840gpx-sim" "${sim_args[@]}" <"$runtime/sim-stdin" >"$runtime/sim.out" 2>&1 &
sim_pid=$!
exec 3>"$runtime/sim-stdin"
# The simulator announces itself once its pseudo-terminal is ready.
for _ in $(seq 1 100); do
    [ -e "$runtime/kelvor840gpx/SIM1" ] && break
    sleep 0.05
done

mkdir -p "$here/screenshots-out"
program=Kelvor840GPX_En demo=kelvor840gpx-demo shot=main-window.png
if [ "$edition" = zh ]; then
    program=Kelvor840GPX demo=kelvor840gpx-demo-zh shot=main-window-zh.png
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
    "$build/$program"
else
    QT_QPA_PLATFORM=offscreen "$build/$demo" \
        --screenshot "$here/screenshots-out/$shot" \
        --chip C8051F340-GQ --auto "$here/samples/demo_c8051f340.hex"
fi
