#!/usr/bin/env bash
# The fuzz stage: builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on), replays every kept input of fuzz/corpus/ once, then fuzzes
# the targets side by side, each on one core with its own fixed seed. Fails on any crash,
# broken property, sanitizer report, leak, time-out or memory blow-up; the input that caused it
# is saved under fuzz/crashes/ for a human to fix and then keep in the target's corpus.
#
#   scripts/fuzz.sh                 all targets
#   scripts/fuzz.sh nbf_fuzz ...    only these
#   scripts/fuzz.sh --long          every target until it has tried 10 million inputs
#   FUZZ_SECONDS=0 scripts/fuzz.sh  replay only
#   FUZZ_SEED=N scripts/fuzz.sh     another set of seeds (default 1)
#   FUZZ_JOBS=N scripts/fuzz.sh     targets at a time (default: the cores this may use)
#   FUZZ_BUILD_ONLY=1 scripts/fuzz.sh  build the targets, nothing else
#
# One line per target is printed; a target's whole output is kept in
# build-fuzz/fuzz-work/<target>/log and printed when it fails. Inputs found along the way go
# to the build folder, not into the repository: the kept corpus grows only by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

LONG=0
if [ "${1:-}" = "--long" ]; then
    LONG=1
    shift
fi
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_SEED=${FUZZ_SEED:-1}
LONG_RUNS=${FUZZ_LONG_RUNS:-10000000}
# nproc counts the cores of the affinity mask, so a run under taskset keeps to its cores.
JOBS=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$JOBS" -ge 1 ] || JOBS=1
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
    [option_integer_fuzz]=256
    [upgrade_reply_fuzz]=4096
    [release_set_fuzz]=41200
)
ALL_TARGETS=(link_frame_fuzz reply_dispatch_fuzz reply_dispatch_zh_fuzz intel_hex_fuzz
             srecord_fuzz nbf_fuzz option_integer_fuzz upgrade_reply_fuzz release_set_fuzz)
# A target that shares another's inputs (the same code built in another edition).
declare -A CORPUS_OF=([reply_dispatch_zh_fuzz]=reply_dispatch_fuzz)
# Targets that build their world once: a run must not depend on the runs before it.
declare -A RESET_CHECK=([reply_dispatch_fuzz]=1 [reply_dispatch_zh_fuzz]=1)
if [ $# -gt 0 ]; then TARGETS=("$@"); else TARGETS=("${ALL_TARGETS[@]}"); fi
for t in "${TARGETS[@]}"; do
    [ -n "${MAX_LEN[$t]:-}" ] || { echo "fuzz.sh: unknown target $t" >&2; exit 2; }
done

# Fuzzing time per target: 20 s when every target has a core of its own, less when they
# must take turns, so that the stage stays near a minute of fuzzing on a small machine.
if [ -z "${FUZZ_SECONDS:-}" ]; then
    rounds=$(( (${#TARGETS[@]} + JOBS - 1) / JOBS ))
    FUZZ_SECONDS=$(( 60 / rounds ))
    [ "$FUZZ_SECONDS" -le 20 ] || FUZZ_SECONDS=20
    [ "$FUZZ_SECONDS" -ge 8 ] || FUZZ_SECONDS=8
fi

started=$SECONDS
echo "== fuzz: building ${#TARGETS[@]} targets (-j $JOBS)"
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVOR_FUZZ=ON -DKELVOR_BUILD_TESTS=OFF -DKELVOR_BUILD_BENCH=OFF >/dev/null
if ! cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}" >"$BUILD/fuzz-build.log" 2>&1; then
    cat "$BUILD/fuzz-build.log"
    echo "fuzz: FAILED: the build"
    exit 1
fi
echo "fuzz: built in $((SECONDS - started)) s"
[ "${FUZZ_BUILD_ONLY:-0}" = 0 ] || exit 0

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
COMMON=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=0)

# Each target's own seed, fixed for a given FUZZ_SEED: its place in the list of all targets.
seed_of() {  # target
    local i
    for i in "${!ALL_TARGETS[@]}"; do
        if [ "${ALL_TARGETS[$i]}" = "$1" ]; then
            echo $((FUZZ_SEED * 100 + i + 1))
            return
        fi
    done
    echo "$FUZZ_SEED"
}

# Saves what a failed run left in its artifact folder under fuzz/crashes/.
keep_artifacts() {  # target, artifact folder
    local target=$1 dir=$2 f
    mkdir -p "$CRASHES"
    for f in "$dir"/*; do
        [ -e "$f" ] || continue
        cp "$f" "$CRASHES/$target-$(basename "$f")"
        echo "input kept as $CRASHES/$target-$(basename "$f")"
    done
}

# The digest of every kept input's run, one "file digest" line each, in the order given. (The
# first input may run twice: the fuzzer runs again an input after which memory stayed
# allocated, here the world built by the first run, to look for a leak.)
digests() {  # exe, files...
    local exe=$1
    shift
    KELVOR_FUZZ_DIGEST=1 "$exe" -runs=1 "$@" 2>&1 |
        awk '/^Running: /{f=$2} /^digest /{print f, $2}'
}

# A target that builds its world once: every kept input gives the same digest alone, after
# all the others, and after all the others in reverse order.
reset_check() {  # exe, corpus, log
    local exe=$1 corpus=$2 log=$3 files alone f
    mapfile -t files < <(find "$corpus" -type f | sort)
    digests "$exe" "${files[@]}" >"$log.forward"
    digests "$exe" $(printf '%s\n' "${files[@]}" | tac) | sort -u >"$log.reverse"
    sort -u "$log.forward" >"$log.forward.sorted"
    : >"$log.alone"
    for f in "${files[@]:0:3}" "${files[@]: -3}"; do digests "$exe" "$f" >>"$log.alone"; done
    local same=1 line
    [ "$(wc -l <"$log.forward.sorted")" -eq "${#files[@]}" ] || same=0
    diff -q "$log.forward.sorted" "$log.reverse" >/dev/null || same=0
    while read -r line; do grep -qxF "$line" "$log.forward" || same=0; done <"$log.alone"
    if [ "$same" -eq 0 ]; then
        {
            echo "runs depend on the runs before them (digest per input: forward, reverse, alone)"
            diff "$log.forward.sorted" "$log.reverse" || true
            cat "$log.alone"
        } >>"$log"
        return 1
    fi
}

# Runs one target; its one-line result goes to work/result, everything else to work/log.
run_target() {  # target
    local target=$1 exe="$BUILD/fuzz/$1" corpus="fuzz/corpus/${CORPUS_OF[$1]:-$1}"
    local work="$BUILD/fuzz-work/$1" log begin kept runs took rate what
    rm -rf "$work"
    mkdir -p "$work/found" "$work/artifacts" "$corpus"
    log="$work/log"
    : >"$log"
    begin=$SECONDS
    kept=$(find "$corpus" -type f | wc -l)

    # Replay: every kept input once, whatever its length.
    if ! "$exe" "${COMMON[@]}" -runs=0 -artifact_prefix="$work/artifacts/" "$corpus" \
        >>"$log" 2>&1; then
        echo "FAILED: a kept input fails again ($kept kept)" >"$work/result"
        keep_artifacts "$target" "$work/artifacts" >>"$log"
        return
    fi
    if [ -n "${RESET_CHECK[$target]:-}" ] && ! reset_check "$exe" "$corpus" "$log"; then
        echo "FAILED: a run depends on the runs before it" >"$work/result"
        return
    fi
    if [ "$LONG" -eq 0 ] && [ "$FUZZ_SECONDS" -eq 0 ]; then
        echo "passed: $kept kept inputs replayed in $((SECONDS - begin)) s" >"$work/result"
        return
    fi

    # New inputs go to the work folder; the kept corpus is only read. A fixed seed makes a
    # run repeatable: a CI run retraces the start of a longer run made with the same seed.
    local limit=(-max_total_time="$FUZZ_SECONDS")
    [ "$LONG" -eq 0 ] || limit=(-runs="$LONG_RUNS")
    begin=$SECONDS
    if ! "$exe" "${COMMON[@]}" -seed="$(seed_of "$target")" "${limit[@]}" \
        -max_len="${MAX_LEN[$target]}" \
        -artifact_prefix="$work/artifacts/" "$work/found" "$corpus" >>"$log" 2>&1; then
        echo "FAILED: fuzzing found a failing input" >"$work/result"
        keep_artifacts "$target" "$work/artifacts" >>"$log"
        return
    fi
    took=$((SECONDS - begin))
    runs=$(grep -o '^Done [0-9]* runs' "$log" | tail -n 1 | grep -o '[0-9]*' || echo 0)
    rate=$((runs / (took > 0 ? took : 1)))
    what="passed: $kept kept inputs replayed, $runs inputs in $took s ($rate/s)"
    echo "$what, $(grep -o 'DONE *cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$') edges" \
        >"$work/result"
}

mode="fuzzing ${FUZZ_SECONDS} s each"
[ "$LONG" -eq 0 ] || mode="$LONG_RUNS inputs each"
[ "$LONG" -eq 1 ] || [ "$FUZZ_SECONDS" -gt 0 ] || mode="replay only"
echo "== fuzz: ${#TARGETS[@]} targets, $JOBS at a time, $mode, seeds from $FUZZ_SEED"
running=0
for t in "${TARGETS[@]}"; do
    if [ "$running" -ge "$JOBS" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_target "$t" &
    running=$((running + 1))
done
wait

failed=()
for t in "${TARGETS[@]}"; do
    result=$(cat "$BUILD/fuzz-work/$t/result" 2>/dev/null || echo "FAILED: no result")
    echo "fuzz: $t: $result"
    case $result in
        passed*) ;;
        *)
            failed+=("$t")
            echo "---- $BUILD/fuzz-work/$t/log (progress lines left out) ----"
            grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED)' \
                "$BUILD/fuzz-work/$t/log" || true
            echo "---- end of $t ----"
            ;;
    esac
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: FAILED: ${failed[*]} ($((SECONDS - started)) s)"
    exit 1
fi
echo "fuzz: all ${#TARGETS[@]} targets passed in $((SECONDS - started)) s"
