#!/usr/bin/env bash
# Set-up, build and run for a fresh Debian 12 machine.
#   ./build.sh run      the English application against the simulated programmer
#                       (./build.sh run zh: the Chinese edition)
#   ./build.sh test     all tests: plain build, the Debian package installed in a scratch root,
#                       AddressSanitizer + UBSan build (leaks checked), fuzz stage
#   ./build.sh build    configure and build only
#   ./build.sh package  the Debian package (build/package/*.deb)
#   ./build.sh bench    the benchmarks
# Each stage prints one line (passed, failed, time); its full output is kept in build-logs/
# and shown only when the stage fails.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libgl-dev
          libgtest-dev libgmock-dev libbenchmark-dev srecord fonts-wqy-microhei fonts-dejavu-extra
          clang libclang-rt-14-dev libsodium-dev)
# The window icons are SVG: Qt draws them through the SVG plug-ins.
PACKAGES+=(libqt6svg6)
# The Debian package: dpkg-shlibdeps (dpkg-dev) and file find its dependencies;
# appstreamcli checks its metainfo, lintian the package.
PACKAGES+=(dpkg-dev file appstream lintian)
# The statistics window draws with Qt Charts; its HTML report is tested in headless Chromium.
# Qt Charts' CMake package needs Qt OpenGL's, which Debian ships apart.
PACKAGES+=(qt6-charts-dev libqt6opengl6-dev chromium)
# The line database: Qt SQL's PostgreSQL driver, and the server the tests start themselves.
PACKAGES+=(libqt6sql6-psql postgresql)

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# nproc counts the cores this process may use (it honours taskset and cgroup limits).
JOBS=$(nproc 2>/dev/null || echo 2)
LOGS=$PWD/build-logs
mkdir -p "$LOGS"
FAILED_STAGES=()
START=$SECONDS

# stage NAME LOG COMMAND...: runs the command with its output in LOG, prints one line.
# Returns the command's status.
stage() {
    local name=$1 log=$2; shift 2
    local t0=$SECONDS rc=0
    printf '%-34s ' "$name"
    "$@" >"$log" 2>&1 || rc=$?
    local took=$((SECONDS - t0))
    if [ $rc -eq 0 ]; then
        printf 'passed %4d s  %s\n' "$took" "$(stage_note "$log")"
    else
        printf 'FAILED %4d s  (log: %s)\n' "$took" "${log#"$PWD"/}"
        FAILED_STAGES+=("$name")
    fi
    return $rc
}

# A short note on a stage's log: the test count, or the warnings of a build.
stage_note() {  # log
    local summary
    summary=$(grep -E '^[0-9]+% tests passed' "$1" | tail -n 1 || true)
    if [ -n "$summary" ]; then
        local cases
        cases=$(grep -E '^test cases: ' "$1" | tail -n 1 | cut -d' ' -f3)
        echo "$summary" | sed -E "s/^[0-9]+% tests passed, ([0-9]+) tests failed out of ([0-9]+)/${cases:+$cases cases in }\2 processes, \1 failed/"
        return
    fi
    local warnings
    warnings=$(grep -c 'warning:' "$1" || true)
    [ "$warnings" -gt 0 ] && echo "$warnings warnings: see ${1#"$PWD"/}" || true
}

# The part of a build log that says why it failed.
show_build_failure() {  # log
    grep -E -B2 -A12 '(error|FAILED):' "$1" | head -n 80 || tail -n 40 "$1"
}

# The output of the tests that failed, from a ctest log written with --output-on-failure.
show_test_failures() {  # log
    awk '/^ *[0-9]+\/[0-9]+ Test +#/ { show = ($0 !~ / Passed /) }
         /^ *Start +[0-9]+:/ { next }
         /tests passed, .* failed out of/ { show = 1 }
         show' "$1" | head -n 400
}

configure_and_build() {  # dir, target, extra cmake args...
    local dir=$1 target=$2; shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null &&
        cmake --build "$dir" -j "$JOBS" --target "$target"
}

# build_stage NAME DIR TARGET ARGS...
build_stage() {
    local name=$1 dir=$2 target=$3; shift 3
    local log="$LOGS/$(basename "$dir").log"
    if stage "$name" "$log" configure_and_build "$dir" "$target" "$@"; then
        return 0
    fi
    show_build_failure "$log"
    return 1
}

# Twice as many test processes as cores: they spend half their time waiting for the simulated
# programmers, the programs they start and their time-outs.
run_tests() {  # dir
    (cd "$1" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$((JOBS * 2))" --timeout 300) &&
        echo "test cases: $(count_cases "$1")"
}

# The test cases of a build's programs (ctest counts processes).
count_cases() {  # dir
    local n=0 t
    for t in "$1"/tests/test_*; do
        [ -f "$t" ] && [ -x "$t" ] || continue
        n=$((n + $(QT_QPA_PLATFORM=offscreen "$t" --gtest_list_tests | grep -c '^  ')))
    done
    echo "$n"
}

test_stage() {  # name, dir, log
    if stage "$1" "$3" run_tests "$2"; then return 0; fi
    show_test_failures "$3"
    return 1
}

package() {  # build dir
    rm -rf "$1/package"
    (cd "$1" && cpack -G DEB -B "$PWD/package")
}

summary() {
    local total=$((SECONDS - START))
    if [ ${#FAILED_STAGES[@]} -gt 0 ]; then
        echo "== FAILED: ${FAILED_STAGES[*]} ($total s on $JOBS cores)"
        exit 1
    fi
    echo "== all stages passed ($total s on $JOBS cores)"
}

# The plain build keeps line tables only (-g1): backtraces and profiles keep their file
# and line, and the build takes a fifth less time than with full debug information.
# Benchmarks are built only by the bench command.
OPTIMIZE=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
# Test files go sixteen to a compile unit: each unit compiles the test headers and the
# templates they use once, so fewer units take less time, on many cores as on few (sixteen
# take 6-8 % less than eight, eight 9 % less than four).
UNITY_BATCH=16
UNITY=(-DKELVOR_TEST_UNITY=ON -DKELVOR_TEST_UNITY_BATCH=$UNITY_BATCH)
# Each test program runs as a few processes, each taking every n-th case: starting a process
# per case cost as much as the cases. The test files themselves are compiled with less
# optimisation than the code they test (a quarter of their compile time; under the
# sanitizers, almost half).
TESTS=(-DKELVOR_TEST_SHARDS=6)
PLAIN=(-DKELVOR_BUILD_BENCH=OFF -DKELVOR_SANITIZE=OFF -DKELVOR_TEST_PCH=ON -DKELVOR_GUI_PCH=ON
       "${UNITY[@]}" "${OPTIMIZE[@]}" "${TESTS[@]}" "-DKELVOR_TEST_OPTIMIZE=-O1 -g1")

cmd=${1:-}
case "$cmd" in
    build)
        install_packages
        build_stage "build" build all "${PLAIN[@]}"
        ;;
    test)
        install_packages
        echo "== ./build.sh test on $JOBS cores; logs in build-logs/"
        # The fuzz targets (another compiler, another folder) build in the background at the
        # lowest priority, on the cores the other stages leave idle while their tests wait;
        # the fuzz stage then finds them built.
        FUZZ_BUILD_ONLY=1 FUZZ_JOBS="$JOBS" nice -n 19 bash scripts/fuzz.sh \
            >"$LOGS/fuzz-build.log" 2>&1 &
        fuzz_build=$!
        trap 'kill "$fuzz_build" 2>/dev/null || true' EXIT
        # Includes point down the layers; the check is tested on planted upward includes.
        stage "layers (includes point down)" "$LOGS/layers.log" \
            bash -c 'bash scripts/check-layers.sh && bash tests/scripts/check_layers_test.sh' ||
            cat "$LOGS/layers.log"
        if build_stage "build (plain)" build all "${PLAIN[@]}"; then
            test_stage "tests (plain)" build "$LOGS/tests-plain.log" || true
            # The HTML report as a browser shows it: real headless Chromium.
            stage "browser (HTML report in Chromium)" "$LOGS/browser.log" \
                env QT_QPA_PLATFORM=offscreen build/tests/test_stats \
                --gtest_filter='StatsHtmlReport.*' || tail -n 40 "$LOGS/browser.log"
            stage "package, installed and run" "$LOGS/package.log" \
                bash -c 'cd build && cpack -G DEB -B "$PWD/package" &&
                         bash ../scripts/check-package.sh package/*.deb' ||
                tail -n 40 "$LOGS/package.log"
        fi
        # Only what the tests run is built with the sanitizers.
        if build_stage "build (ASan + UBSan, tests only)" build-asan kelvor_tests \
            -DKELVOR_SANITIZE=ON -DKELVOR_BUILD_BENCH=OFF -DKELVOR_TEST_PCH=ON -DKELVOR_GUI_PCH=ON \
            "${UNITY[@]}" \
            "${TESTS[@]}" "-DKELVOR_TEST_OPTIMIZE=-O0 -g1"; then
            ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
                LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                test_stage "tests (ASan + UBSan, leaks)" build-asan "$LOGS/tests-asan.log" || true
        fi
        # A failed background build is built again, and reported, by the stage itself.
        wait "$fuzz_build" || true
        if stage "fuzz (kept inputs, then bounded)" "$LOGS/fuzz.log" \
            env FUZZ_JOBS="$JOBS" bash scripts/fuzz.sh; then
            tail -n 1 "$LOGS/fuzz.log"
        else
            tail -n 60 "$LOGS/fuzz.log"
        fi
        summary
        ;;
    package)
        install_packages
        build_stage "build" build all "${PLAIN[@]}"
        stage "package" "$LOGS/package.log" package build || { tail -n 40 "$LOGS/package.log"; exit 1; }
        ls -1 build/package/*.deb
        ;;
    run)
        install_packages
        build_stage "build" build all "${PLAIN[@]}"
        exec bash scripts/run-demo.sh build "${2:-en}"
        ;;
    bench)
        install_packages
        build_stage "build (with benchmarks)" build all -DKELVOR_BUILD_BENCH=ON -DKELVOR_SANITIZE=OFF \
            -DKELVOR_TEST_PCH=ON -DKELVOR_GUI_PCH=ON "${OPTIMIZE[@]}"
        exec bash scripts/run-bench.sh build
        ;;
    *)
        echo "usage: $0 run [zh]|test|build|package|bench" >&2
        exit 2
        ;;
esac
