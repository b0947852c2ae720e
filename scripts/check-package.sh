#!/usr/bin/env bash
# Checks a built Debian package: lintian finds no error and no warning (no tag is overridden);
# then it is unpacked into a scratch root (dpkg -x) and the installed programs run offscreen
# from there, with nothing of the build on their library path. The installed application must
# find the installed simulator and identify it, and take a file to open as its argument.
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

echo "== lintian"
command -v lintian >/dev/null || fail "lintian is not installed"
# --fail-on warning: a warning fails the stage as an error does; informational tags do not.
lintian --no-cfg --fail-on error,warning "$deb" || fail "lintian found errors or warnings"

echo "== control"
dpkg-deb -f "$deb" Package Version Depends Recommends
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './postinst' || fail "no postinst"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './postrm' || fail "no postrm"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "the Qt libraries are not declared"
# udev applies the rule where it runs; the package must not pull it (and a service manager) in.
if dpkg-deb -f "$deb" Depends Recommends | grep -q 'udev'; then fail "udev is required or recommended"; fi
# The maintainer scripts reload udev only when it answers.
for script in postinst postrm; do
    dpkg-deb --ctrl-tarfile "$deb" | tar -xO "./$script" | grep -q 'udevadm control --ping' ||
        fail "$script reloads udev without asking whether it runs"
done

echo "== files in their places"
arch=$(dpkg-deb -f "$deb" Architecture)
multiarch=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null || echo "$arch-linux-gnu")
private=usr/lib/$multiarch/kelvor840gpx
for f in usr/bin/Kelvor840GPX_En usr/bin/Kelvor840GPX usr/bin/Kelvor840GPX_FwUpV3 \
         usr/bin/kelvor840gpx-sim "$private/libKelvorLDR.so.1" usr/include/KelvorLDR.h \
         usr/share/mime/packages/kelvor840gpx.xml \
         usr/share/doc/kelvor840gpx/copyright usr/share/doc/kelvor840gpx/changelog.gz \
         usr/lib/udev/rules.d/60-kelvor840gpx.rules \
         usr/share/bash-completion/completions/kelvor840gpx-cli \
         usr/share/applications/kelvor840gpx-en.desktop \
         usr/share/applications/kelvor840gpx-zh.desktop \
         usr/share/applications/kelvor840gpx-fwup.desktop \
         usr/share/icons/hicolor/scalable/apps/kelvor840gpx.svg \
         usr/share/icons/hicolor/scalable/apps/kelvor840gpx-fwup.svg; do
    [ -e "$root/$f" ] || fail "missing /$f"
done
rule=$root/usr/lib/udev/rules.d/60-kelvor840gpx.rules
grep -q 'TAG+="uaccess"' "$rule" || fail "udev rule without uaccess"
# The rights and the name go to the programmer only: every rule that reaches them names the
# programmer's product (ids and product string or serial prefix), never the vendor alone.
grep -v '^#' "$rule" | grep 'idVendor' | grep -v 'idProduct.*\(product\|serial\)' &&
    fail "a udev rule matches by the vendor alone"
grep -v '^#' "$rule" | grep -q 'GOTO="kelvor840gpx_programmer"' || fail "no rule leads to the programmer's rights"
awk '/^LABEL="kelvor840gpx_programmer"/ {inside=1} /^LABEL="kelvor840gpx_end"/ {inside=0}
     /uaccess|SYMLINK/ && !/^#/ && !inside {bad=1} END {exit bad}' "$rule" ||
    fail "the rights or the name are given outside the programmer's part of the rule"
# Job files open from the file manager: their MIME type, and the programmer's entries take it.
grep -q 'glob pattern="\*.kjob"' "$root/usr/share/mime/packages/kelvor840gpx.xml" || fail "no MIME type for .kjob"
for d in kelvor840gpx-en kelvor840gpx-zh; do
    grep -q '^MimeType=.*application/x-kelvor840gpx-job;' "$root/usr/share/applications/$d.desktop" ||
        fail "$d.desktop does not take job files"
    grep -q '^Exec=[^ ]* %f$' "$root/usr/share/applications/$d.desktop" || fail "$d.desktop passes no file"
done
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
ldd "$bin/Kelvor840GPX_En" | grep -q "libKelvorLDR.so.1 => $root/usr/bin/../${private#usr/}/" ||
    fail "the application does not find the installed loader library"

echo "== the installed programs run"
# The file manager passes a job or object file to open.
"$bin/Kelvor840GPX_En" --help | grep -q '\[file\]' || fail "Kelvor840GPX_En takes no file to open"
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
