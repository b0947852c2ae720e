#!/usr/bin/env bash
# Checks a built Debian package as installed: unpacks it into a scratch root (dpkg -x) and
# runs the installed programs offscreen from there, with nothing of the build on their
# library path. The installed application must find the installed simulator and identify it.
#   scripts/check-package.sh build/package/kelvor840gpx_*.deb
set -euo pipefail
deb=$1
root=$(mktemp -d)
runtime=$(mktemp -d)
chmod 700 "$runtime"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$root" "$runtime"
}
trap cleanup EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

dpkg -x "$deb" "$root"
bin=$root/usr/bin
unset LD_LIBRARY_PATH
export XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen

echo "== control"
dpkg-deb -f "$deb" Package Version Depends Recommends
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './postinst' || fail "no postinst"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './postrm' || fail "no postrm"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "the Qt libraries are not declared"

echo "== files in their places"
for f in usr/bin/Kelvor840GPX_En usr/bin/Kelvor840GPX usr/bin/Kelvor840GPX_FwUpV3 \
         usr/bin/kelvor840gpx-sim usr/lib/libKelvorLDR.so.1 usr/include/KelvorLDR.h \
         usr/lib/udev/rules.d/60-kelvor840gpx.rules \
         usr/share/bash-completion/completions/kelvor840gpx-cli \
         usr/share/applications/kelvor840gpx-en.desktop \
         usr/share/applications/kelvor840gpx-zh.desktop \
         usr/share/applications/kelvor840gpx-fwup.desktop \
         usr/share/icons/hicolor/scalable/apps/kelvor840gpx.svg \
         usr/share/icons/hicolor/scalable/apps/kelvor840gpx-fwup.svg; do
    [ -e "$root/$f" ] || fail "missing /$f"
done
grep -q 'TAG+="uaccess"' "$root/usr/lib/udev/rules.d/60-kelvor840gpx.rules" || fail "udev rule without uaccess"
# Every desktop entry starts an installed program and names an installed icon.
for d in "$root"/usr/share/applications/*.desktop; do
    exe=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$d")
    icon=$(sed -n 's/^Icon=//p' "$d")
    [ -x "$bin/$exe" ] || fail "$(basename "$d") starts $exe, which is not installed"
    [ -e "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$(basename "$d"): no icon $icon"
done
ls "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null || fail "no metainfo"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null ||
        fail "the metainfo does not validate"
fi
for exe in "$bin"/*; do
    file -b "$exe" | grep -q '^ELF' || continue
    file -b "$exe" | grep -q ', stripped' || fail "$(basename "$exe") is not stripped"
    # Libraries resolve from the installed tree or the system, never from the build folder.
    if ldd "$exe" | grep -q 'not found'; then fail "$(basename "$exe"): $(ldd "$exe" | grep 'not found')"; fi
    if readelf -d "$exe" | grep -E 'R(UN)?PATH' | grep -q "$(dirname "$PWD")"; then
        fail "$(basename "$exe") still searches the build folder"
    fi
done
ldd "$bin/Kelvor840GPX_En" | grep -q "libKelvorLDR.so.1 => $root/usr/bin/../lib/" ||
    fail "the application does not find the installed loader library"

echo "== the installed programs run"
"$bin/kelvor840gpx-sim" --help >"$runtime/help.txt" || fail "kelvor840gpx-sim --help failed"
head -n 1 "$runtime/help.txt"
"$bin/kelvor840gpx-sim" --name PKG1 --log "$runtime/requests.log" --ignore-stdin \
    >"$runtime/sim.out" 2>&1 </dev/null &
pids+=($!)
for _ in $(seq 1 100); do [ -e "$runtime/kelvor840gpx/PKG1" ] && break; sleep 0.05; done
[ -e "$runtime/kelvor840gpx/PKG1" ] || fail "the installed simulator did not announce itself"
# Each edition lists the simulator at start and runs Find Device on it: the simulator logs
# the identify request.
for app in Kelvor840GPX_En Kelvor840GPX; do
    : >"$runtime/requests.log"
    "$bin/$app" >"$runtime/$app.out" 2>&1 &
    pid=$!
    pids+=($pid)
    found=
    for _ in $(seq 1 200); do
        grep -q '^A3 A5 35$' "$runtime/requests.log" && { found=1; break; }
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    [ -n "$found" ] || { cat "$runtime/$app.out"; fail "$app did not identify the simulator"; }
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$app: started and identified the simulated programmer"
done
# The upgrade tool has no programmer to find here: it must start and keep running.
"$bin/Kelvor840GPX_FwUpV3" >"$runtime/fwup.out" 2>&1 &
pid=$!
pids+=($pid)
sleep 2
kill -0 "$pid" 2>/dev/null || { cat "$runtime/fwup.out"; fail "Kelvor840GPX_FwUpV3 ended at start"; }
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "Kelvor840GPX_FwUpV3: started"
echo "check-package: $(basename "$deb") passed"
