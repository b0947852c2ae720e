#!/usr/bin/env bash
# The fuzz stage: builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on), replays every kept input of fuzz/corpus/ once, then fuzzes
# each target for FUZZ_SECONDS seconds (default 20). Fails on any crash, sanitizer report,
# time-out or memory blow-up; the input that caused it is saved under fuzz/crashes/ for a
# human to fix and then keep in the target's corpus.
#
#   scripts/fuzz.sh                 all targets
#   scripts/fuzz.sh nbf_fuzz ...    only these
#   FUZZ_SECONDS=0 scripts/fuzz.sh  replay only
#   FUZZ_SEED=N scripts/fuzz.sh     another seed (default 1)
#
# Inputs found along the way go to the build folder, not into the repository: the kept
# corpus grows only by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
FUZZ_SEED=${FUZZ_SEED:-1}
JOBS=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
CRASHES=fuzz/crashes

# Largest input each target is fuzzed with. The frame and dispatch streams need room for a
# whole 4 KB data reply; a release set is 41 KB.
declare -A MAX_LEN=(
    [link_frame_fuzz]=12000
    [reply_dispatch_fuzz]=12000
    [reply_dispatch_zh_fuzz]=12000
    [intel_hex_fuzz]=4096
    [srecord_fuzz]=4096
    [nbf_fuzz]=4096
    [upgrade_reply_fuzz]=4096
    [release_set_fuzz]=41200
)
ALL_TARGETS=(link_frame_fuzz reply_dispatch_fuzz reply_dispatch_zh_fuzz intel_hex_fuzz
             srecord_fuzz nbf_fuzz upgrade_reply_fuzz release_set_fuzz)
# A target that shares another's inputs (the same code built in another edition).
declare -A CORPUS_OF=([reply_dispatch_zh_fuzz]=reply_dispatch_fuzz)
if [ $# -gt 0 ]; then TARGETS=("$@"); else TARGETS=("${ALL_TARGETS[@]}"); fi
for t in "${TARGETS[@]}"; do
    [ -n "${MAX_LEN[$t]:-}" ] || { echo "fuzz.sh: unknown target $t" >&2; exit 2; }
done

echo "== fuzz: building ${TARGETS[*]}"
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVOR_FUZZ=ON -DKELVOR_BUILD_TESTS=OFF -DKELVOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
COMMON=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=0)

failed=()
# Saves what a failed run left in its artifact folder under fuzz/crashes/.
keep_artifacts() {  # target, artifact folder
    local target=$1 dir=$2 f
    mkdir -p "$CRASHES"
    for f in "$dir"/*; do
        [ -e "$f" ] || continue
        cp "$f" "$CRASHES/$target-$(basename "$f")"
        echo "fuzz: $target: input kept as $CRASHES/$target-$(basename "$f")"
    done
}

run_target() {  # target
    local target=$1 exe="$BUILD/fuzz/$1" corpus="fuzz/corpus/${CORPUS_OF[$1]:-$1}"
    local work="$BUILD/fuzz-work/$1" log
    rm -rf "$work"
    mkdir -p "$work/found" "$work/artifacts" "$corpus"
    log="$work/log"

    # Replay: every kept input once, whatever its length.
    if ! "$exe" "${COMMON[@]}" -runs=0 -artifact_prefix="$work/artifacts/" "$corpus" \
        >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz: $target: a kept input fails again"
        keep_artifacts "$target" "$work/artifacts"
        failed+=("$target (replay)")
        return
    fi
    echo "fuzz: $target: $(find "$corpus" -type f | wc -l) kept inputs replayed"

    [ "$FUZZ_SECONDS" -gt 0 ] || return 0
    # New inputs go to the work folder; the kept corpus is only read.
    # A fixed seed makes a run repeatable: a CI run retraces the start of a longer run made
    # with the same seed.
    if ! "$exe" "${COMMON[@]}" -seed="$FUZZ_SEED" -max_total_time="$FUZZ_SECONDS" \
        -max_len="${MAX_LEN[$target]}" \
        -artifact_prefix="$work/artifacts/" "$work/found" "$corpus" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz: $target: fuzzing found a failing input"
        keep_artifacts "$target" "$work/artifacts"
        failed+=("$target")
        return
    fi
    echo "fuzz: $target: $(grep -o '^Done [0-9]* runs in [0-9]* second' "$log" | tail -n 1)s," \
        "$(grep -o 'DONE *cov: [0-9]*' "$log" | tail -n 1 | sed 's/DONE *//') edges, no failure"
}

for t in "${TARGETS[@]}"; do run_target "$t"; done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: FAILED: ${failed[*]}"
    exit 1
fi
echo "fuzz: all ${#TARGETS[@]} targets passed"
