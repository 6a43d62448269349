#!/usr/bin/env bash
# Builds the four Debian packages of the build tree given with cpack and checks what each holds
# and depends on: the program's package needs no Qt, the window's package brings it. Then it
# unpacks the program's and the library's packages alone into a fresh root and runs the
# controller from there headless where no Qt library can be reached, and verifies the systemd
# unit and the man page.
# usage: packaging_test.sh <build dir> <version>
set -uo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "FAIL: no CPackConfig.cmake in $build (packaging/ not configured)"; exit 1
fi
echo "== cpack -G DEB"
if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"; echo "FAIL: cpack did not build the packages"; exit 1
fi
window_built=0
[ -f "$build/dedurevad_window.so" ] && window_built=1
declare -A deb
for name in dedurevad dedurevad-window libdedurevad2 libdedurevad-dev; do
  deb[$name]=$(ls "$work"/out/"${name}"_*.deb 2>/dev/null | head -1)
  if [ -z "${deb[$name]}" ]; then
    [ "$name" = dedurevad-window ] && [ $window_built = 0 ] && continue
    cat "$work/cpack.log"; echo "FAIL: no ${name}_*.deb made"; exit 1
  fi
  echo "package: $(basename "${deb[$name]}")"
done

contents() {  # the paths a package holds (files and links), one a line, from /
  dpkg-deb --contents "$1" | awk '$1 !~ /^d/ {print ($1 ~ /^l/) ? $(NF-2) : $NF}' | sed 's|^\./|/|'
}
field() { dpkg-deb -f "$1" "$2"; }

echo "== control fields"
for name in "${!deb[@]}"; do
  d=${deb[$name]}
  [ -n "$d" ] || continue
  dpkg-deb --info "$d" >/dev/null || fail "$name: dpkg-deb --info failed"
  [ "$(field "$d" Package)" = "$name" ] || fail "$name: Package is $(field "$d" Package)"
  [ "$(field "$d" Version)" = "$version" ] || fail "$name: Version is not $version"
  for f in Maintainer Section Architecture Description; do
    [ -n "$(field "$d" $f)" ] || fail "$name: no $f"
  done
  contents "$d" >"$work/contents.$name"
done

expect() {  # expect <package> <description> <extended regex of a path>
  grep -Eq "$3" "$work/contents.$1" && echo "ok: $1 holds $2" || fail "$1: $2 missing (no path matching $3)"
}
expect_not() {  # expect_not <package> <description> <extended regex of a path>
  grep -Eq "$3" "$work/contents.$1" && fail "$1 holds $2: $(grep -E "$3" "$work/contents.$1" | head -1)" ||
    echo "ok: $1 holds no $2"
}
depends_on() {  # depends_on <package> <field> <extended regex>
  field "${deb[$1]}" "$2" | tr ',' '\n' | sed 's/^ *//' | grep -Eq "$3" &&
    echo "ok: $1 $2 $3" || fail "$1: $2 \"$(field "${deb[$1]}" "$2")\" lacks $3"
}

echo "== dedurevad: the headless controller"
depends=$(field "${deb[dedurevad]}" Depends)
echo "Depends: $depends"
depends_on dedurevad Depends '^libc6'
depends_on dedurevad Depends "^libdedurevad2 \\(= $version\\)$"
echo "$depends" | grep -qi 'qt' && fail "dedurevad depends on a Qt package: $depends"
echo "$depends" | grep -Eqi 'fontconfig|libx11|libgl|libxcb|libegl' && fail "dedurevad depends on graphics: $depends"
expect dedurevad "the program" '^/usr/bin/dedurevad$'
expect dedurevad "the starter zqe" '^/usr/bin/zqe$'
expect dedurevad "the systemd unit" '^/usr/lib/systemd/system/dedurevad\.service$'
expect dedurevad "the sample environment file" '^/usr/share/dedurevad/dedurevad\.default$'
expect dedurevad "the man page" '^/usr/share/man/man8/dedurevad\.8\.gz$'
expect_not dedurevad "window or language module" 'dedurevad_(window|dt|fr)\.so$'
expect_not dedurevad "desktop entry or icon" '/usr/share/(applications|icons)/'
expect_not dedurevad "library or header" '(libdedurevad\.so|/usr/include/)'
dpkg-deb -I "${deb[dedurevad]}" postinst >/dev/null 2>&1 || fail "dedurevad: no postinst script"

if [ -n "${deb[dedurevad-window]:-}" ]; then
  echo "== dedurevad-window"
  echo "Depends: $(field "${deb[dedurevad-window]}" Depends)"
  depends_on dedurevad-window Depends "^dedurevad \\(= $version\\)$"
  depends_on dedurevad-window Depends '^libqt6widgets6'
  depends_on dedurevad-window Recommends '^fonts-liberation'
  expect dedurevad-window "the window module" '^/usr/bin/dedurevad_window\.so$'
  expect dedurevad-window "the German module" '^/usr/bin/dedurevad_dt\.so$'
  expect dedurevad-window "the French module" '^/usr/bin/dedurevad_fr\.so$'
  expect dedurevad-window "the desktop entry" '^/usr/share/applications/dedurevad\.desktop$'
  expect dedurevad-window "the icons" '^/usr/share/icons/hicolor/48x48/apps/dedurevad\.png$'
  expect_not dedurevad-window "program" '^/usr/bin/(dedurevad|zqe)$'
fi

echo "== libdedurevad2 and libdedurevad-dev"
expect libdedurevad2 "the shared library" "^/usr/lib/libdedurevad\\.so\\.2$"
expect libdedurevad2 "the shared library's file" "^/usr/lib/libdedurevad\\.so\\.$version$"
expect_not libdedurevad2 "link name or header" '(libdedurevad\.so$|/usr/include/)'
dpkg-deb -I "${deb[libdedurevad2]}" shlibs 2>/dev/null | grep -q '^libdedurevad 2 libdedurevad2' ||
  fail "libdedurevad2: no shlibs entry"
depends_on libdedurevad-dev Depends "^libdedurevad2 \\(= $version\\)$"
expect libdedurevad-dev "the link name" '^/usr/lib/libdedurevad\.so$'
expect libdedurevad-dev "the headers" '^/usr/include/dedurevad/database\.h$'
expect libdedurevad-dev "the CMake package" '^/usr/lib/cmake/dedurevad/dedurevadConfig\.cmake$'
expect libdedurevad-dev "the pkg-config file" '^/usr/lib/pkgconfig/dedurevad\.pc$'
expect_not libdedurevad-dev "shared library file" 'libdedurevad\.so\.'

echo "== every installed file in exactly one package"
DESTDIR="$work/full" cmake --install "$build" --prefix /usr >/dev/null ||
  fail "cmake --install failed"
(cd "$work/full" && find . ! -type d | sed 's|^\.||' | sort) >"$work/installed"
cat "$work"/contents.* | sort >"$work/packaged"
left=$(comm -23 "$work/installed" "$work/packaged")
[ -z "$left" ] || fail "installed but in no package: $left"
twice=$(uniq -d "$work/packaged")
[ -z "$twice" ] || fail "in two packages: $twice"

echo "== dedurevad and libdedurevad2 alone in a fresh root"
root="$work/root"
dpkg-deb -x "${deb[dedurevad]}" "$root" && dpkg-deb -x "${deb[libdedurevad2]}" "$root" ||
  fail "dpkg-deb -x failed"
[ -e "$root/usr/bin/dedurevad_window.so" ] && fail "the window module came with the program"
out=$(env LD_LIBRARY_PATH="$root/usr/lib" "$root/usr/bin/dedurevad" --version 2>&1)
echo "dedurevad --version: $out"
shown=$(echo "$out" | awk '$1 == "dedurevad" {print $2}')
case "$version" in "$shown"*) [ -n "$shown" ] ;; *) false ;; esac ||
  fail "--version prints \"$out\", not a version of $version"
zqe_log="$work/zqe.log"
ZQE_LOG="$zqe_log" "$root/usr/bin/zqe" zqarun 1 -i44711 -s8Master || fail "zqe did not run"
grep -q -- '-i44711' "$zqe_log" 2>/dev/null || fail "zqe did not log its arguments"

if [ "$(id -u)" -eq 0 ] && unshare -m -n true 2>/dev/null; then
  # A mount namespace in which every Qt library of the machine is an empty device, and a
  # network namespace of its own (so the default port 4010 is free): the controller as a
  # machine without Qt runs it, the window asked for by a display but not installed.
  mkdir -p "$work/run/log" "$work/windows" "$work/droot"
  cat >"$work/headless.sh" <<'SCRIPT'
set -u
root=$1; work=$2
for lib in $(ls /usr/lib/*/libQt6* /usr/lib/libQt6* 2>/dev/null); do
  real=$(readlink -f "$lib") && mount --bind /dev/null "$real"
done
ip link set lo up
export LD_LIBRARY_PATH="$root/usr/lib" DISPLAY=:99 PATH="$root/usr/bin:$PATH" ZQE_LOG="$work/zqe.log"
echo "ldd:"; ldd "$root/usr/bin/dedurevad"
cd "$work/run"
"$root/usr/bin/dedurevad" --windows-dir "$work/windows" --drive-root "$work/droot" \
  --computer-name BAREPC >"$work/controller.out" 2>&1 &
pid=$!
reply=""
for _ in $(seq 100); do
  reply=$(/usr/bin/python3 - <<'PY' 2>/dev/null
import socket
s = socket.create_connection(("127.0.0.1", 4010), timeout=2)
s.sendall(b"0\rwatchdog\rTESTER")
print(s.recv(512).rstrip(b"\0").decode().replace("\r", "|"))
PY
) && [ -n "$reply" ] && break
  sleep 0.1
done
echo "reply: $reply"
kill -TERM $pid; wait $pid; echo "exit: $?"
SCRIPT
  unshare -m -n bash "$work/headless.sh" "$root" "$work" >"$work/headless.log" 2>&1
  cat "$work/headless.log" "$work/controller.out"
  grep -A30 '^ldd:' "$work/headless.log" | grep -q 'libQt' && fail "ldd of the installed program shows Qt"
  grep -A30 '^ldd:' "$work/headless.log" | grep -q 'not found' && fail "ldd: unresolved libraries"
  grep -q 'running headless' "$work/controller.out" || fail "the program did not say it runs headless"
  grep -q '^reply: OK|BAREPC$' "$work/headless.log" || fail "no watchdog answer from the headless controller"
  grep -q '^exit: 0$' "$work/headless.log" || fail "the headless controller did not end with 0 at SIGTERM"
  grep -q 'Start of Master / Slave Controller' "$work"/run/log/dedurevad_*.log 2>/dev/null ||
    fail "no start line in the event log"
else
  echo "not root or no namespaces: the run without Qt is left out"
  ldd_out=$(env LD_LIBRARY_PATH="$root/usr/lib" ldd "$root/usr/bin/dedurevad")
  echo "$ldd_out" | grep -q 'libQt' && fail "ldd of the installed program shows Qt"
fi

echo "== systemd unit and man page"
unit="$root/usr/lib/systemd/system/dedurevad.service"
grep -q '^ExecStart=/usr/bin/dedurevad --headless$' "$unit" || fail "unit does not start dedurevad --headless"
for line in 'Type=notify' 'WatchdogSec=[1-9]' 'ExecReload=/bin/kill -HUP \$MAINPID' \
    'NoNewPrivileges=yes' 'ProtectSystem=strict' 'PrivateTmp=yes' 'StateDirectory=dedurevad'; do
  grep -Eq "^$line" "$unit" || fail "unit lacks $line"
done
zcat "$root/usr/share/man/man8/dedurevad.8.gz" >"$work/dedurevad.8" || fail "man page not gzip'd"
if command -v systemd-analyze >/dev/null 2>&1; then
  # Verified as a copy whose ExecStart names the unpacked program (the host has no
  # /usr/bin/dedurevad), with the man page of the package for Documentation=; any complaint,
  # also about an unknown key, fails the check.
  mkdir -p "$work/units"
  sed "s|^ExecStart=/usr/bin/dedurevad|ExecStart=$root/usr/bin/dedurevad|" "$unit" \
    >"$work/units/dedurevad.service"
  if MANPATH="$root/usr/share/man" systemd-analyze verify "$work/units/dedurevad.service" \
      >"$work/verify.log" 2>&1 && [ ! -s "$work/verify.log" ]; then
    echo "ok: systemd-analyze verify"
  else
    cat "$work/verify.log"; fail "systemd-analyze verify"
  fi
  exposure=$(systemd-analyze security --offline=yes "$work/units/dedurevad.service" 2>/dev/null |
    sed -n 's/.*Overall exposure level for dedurevad.service: \([0-9.]*\).*/\1/p')
  echo "systemd-analyze security: exposure $exposure"
  awk -v e="${exposure:-99}" 'BEGIN { exit !(e <= 2.0) }' || fail "exposure ${exposure:-unknown} above 2.0"
else
  echo "systemd-analyze not present: unit verification skipped"
fi
if [ -n "${deb[dedurevad-window]:-}" ] && command -v desktop-file-validate >/dev/null 2>&1; then
  dpkg-deb -x "${deb[dedurevad-window]}" "$work/window-root"
  desktop-file-validate "$work/window-root/usr/share/applications/dedurevad.desktop" || fail "desktop entry"
fi

[ $failures -eq 0 ] && echo "packaging: all checks passed" || echo "packaging: $failures failures"
[ $failures -eq 0 ]
