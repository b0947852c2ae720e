#!/usr/bin/env bash
# Set-up, build and run for a fresh Debian 12 machine.
#   ./build.sh run    the English application against the simulated programmer
#                     (./build.sh run zh: the Chinese edition)
#   ./build.sh test   all tests (plain build, then AddressSanitizer + UBSan build)
#   ./build.sh build  configure and build only
#   ./build.sh bench  the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libgl-dev
          libgtest-dev libgmock-dev libbenchmark-dev srecord fonts-wqy-microhei fonts-dejavu-extra
          clang libclang-rt-14-dev libsodium-dev)
# The window icons are SVG: Qt draws them through the SVG plug-ins.
PACKAGES+=(libqt6svg6)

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

JOBS=$(nproc 2>/dev/null || echo 2)

configure_and_build() {  # dir, extra cmake args...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
}

run_tests() {  # dir
    (cd "$1" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$JOBS" --timeout 300)
}

cmd=${1:-}
case "$cmd" in
    build)
        install_packages
        configure_and_build build
        ;;
    test)
        install_packages
        configure_and_build build
        run_tests build
        echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer =="
        configure_and_build build-asan -DKELVOR_SANITIZE=ON -DKELVOR_BUILD_BENCH=OFF
        ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
        echo "== fuzz targets: every kept input, then a bounded run of each =="
        bash scripts/fuzz.sh
        ;;
    run)
        install_packages
        configure_and_build build
        exec bash scripts/run-demo.sh build "${2:-en}"
        ;;
    bench)
        install_packages
        configure_and_build build
        exec bash scripts/run-bench.sh build
        ;;
    *)
        echo "usage: $0 run|test|build|bench" >&2
        exit 2
        ;;
esac
