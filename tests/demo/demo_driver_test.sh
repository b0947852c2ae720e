#!/usr/bin/env bash
# The demo driver's verdict against the simulated programmer: each chip family's Auto
# sequence ends its own way (the lock byte, the verify for the CPT family, the blank check
# for the Si4010) and is judged a success; a failed step is judged a failure.
#   demo_driver_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source=$2
here=$(cd "$(dirname "$0")" && pwd)

# name, expected exit code, chip, file, simulator options...
CASES=(
    "lock_byte|0|C8051F340-GQ|$source/samples/demo_c8051f340.hex"
    "cpt_verify|0|CPT112S-A02-GM|$here/cpt_small.hex"
    "si4010_blank_check|0|Si4010xx|$here/si4010_small.nbf"
    "program_refused|1|C8051F340-GQ|$source/samples/demo_c8051f340.hex|--status|37@program"
    "verify_differs|1|C8051F340-GQ|$source/samples/demo_c8051f340.hex|--weak-cell|0x10"
)

failed=0
for entry in "${CASES[@]}"; do
    IFS='|' read -r -a c <<<"$entry"
    name=${c[0]} expected=${c[1]} chip=${c[2]} file=${c[3]}
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    XDG_RUNTIME_DIR=$runtime "$build/kelvor840gpx-sim" --name SIM1 --ignore-stdin "${c[@]:4}" \
        </dev/null >"$runtime/sim.out" 2>&1 &
    sim=$!
    for _ in $(seq 1 100); do [ -e "$runtime/kelvor840gpx/SIM1" ] && break; sleep 0.05; done
    XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen timeout 30 "$build/kelvor840gpx-demo" \
        --screenshot "$runtime/shot.png" --chip "$chip" --auto "$file" >"$runtime/demo.out" 2>&1
    rc=$?
    kill "$sim" 2>/dev/null
    wait "$sim" 2>/dev/null
    if [ "$rc" -eq "$expected" ]; then
        echo "$name: exit $rc as expected"
    else
        echo "$name: exit $rc, expected $expected"
        cat "$runtime/demo.out"
        failed=1
    fi
    rm -rf "$runtime"
done
exit $failed
