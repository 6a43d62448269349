#!/usr/bin/env bash
# Builds the Debian package of the build tree given with cpack, checks what it holds, unpacks it
# into a temporary root, runs the program's --version from there and verifies the systemd unit.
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
  cat "$work/cpack.log"; echo "FAIL: cpack did not build the package"; exit 1
fi
deb=$(ls "$work"/out/dedurevad_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: no dedurevad_*.deb made"; exit 1; }
echo "package: $(basename "$deb")"

echo "== control fields"
[ "$(dpkg-deb -f "$deb" Package)" = dedurevad ] || fail "package name is not dedurevad"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
[ -n "$(dpkg-deb -f "$deb" Section)" ] || fail "no section"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in *libc6*) ;; *) fail "Depends computed from the shared libraries lacks libc6" ;; esac
dpkg-deb -I "$deb" postinst >/dev/null 2>&1 || fail "no postinst script"

echo "== contents"
dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
# Symbolic links are listed as "path -> target": keep the path.
dpkg-deb --contents "$deb" | awk '$1 ~ /^l/ {print $(NF-2)}' | sed 's|^\./|/|' >>"$work/contents"
expect() {  # expect <description> <extended regex of a path>
  grep -Eq "$2" "$work/contents" && echo "ok: $1" || fail "$1 missing (no path matching $2)"
}
expect "program" '^/usr/bin/dedurevad$'
expect "starter zqe" '^/usr/bin/zqe$'
expect "systemd unit" '^/usr/lib/systemd/system/dedurevad\.service$'
expect "sample environment file" '^/usr/share/dedurevad/dedurevad\.default$'
expect "desktop entry" '^/usr/share/applications/dedurevad\.desktop$'
expect "class library" '^/usr/lib/(.*/)?libdedurevad\.so'
expect "class library header" '^/usr/include/.*database\.h$'
if [ -f "$build/dedurevad_window.so" ]; then expect "window module" '^/usr/bin/dedurevad_window\.so$'; fi
for lang in dt fr; do
  if [ -f "$build/dedurevad_$lang.so" ]; then expect "language module $lang" "/dedurevad_$lang\.so$"; fi
done

echo "== unpacked into a temporary root"
root="$work/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
libdirs=$(find "$root" -name '*.so*' -printf '%h\n' | sort -u | paste -sd:)
out=$(env LD_LIBRARY_PATH="$libdirs" "$root/usr/bin/dedurevad" --version 2>&1)
rc=$?
echo "dedurevad --version: $out (exit $rc)"
[ $rc -eq 0 ] || fail "dedurevad --version exited $rc"
# The program shows its version as major.minor, the package carries the project's full version.
shown=$(echo "$out" | awk '$1 == "dedurevad" {print $2}')
case "$version" in "$shown"*) [ -n "$shown" ] ;; *) false ;; esac ||
  fail "--version prints \"$out\", not a version of $version"
missing=$(env LD_LIBRARY_PATH="$libdirs" ldd "$root/usr/bin/dedurevad" | grep 'not found')
[ -z "$missing" ] || fail "unresolved libraries: $missing"
# The window is a module beside the program: the program itself links no Qt.
env LD_LIBRARY_PATH="$libdirs" ldd "$root/usr/bin/dedurevad" | grep -q Qt &&
  fail "the program links Qt"
zqe_log="$work/zqe.log"
ZQE_LOG="$zqe_log" "$root/usr/bin/zqe" zqarun 1 -i44711 -s8Master || fail "zqe did not run"
grep -q -- '-i44711' "$zqe_log" 2>/dev/null || fail "zqe did not log its arguments"

echo "== systemd unit"
unit="$root/usr/lib/systemd/system/dedurevad.service"
grep -q '^ExecStart=/usr/bin/dedurevad --headless$' "$unit" || fail "unit does not start dedurevad --headless"
if command -v systemd-analyze >/dev/null 2>&1; then
  # Verified as a copy whose ExecStart names the unpacked program (the host has no
  # /usr/bin/dedurevad); any complaint, also about an unknown key, fails the check.
  mkdir -p "$work/units"
  sed "s|^ExecStart=/usr/bin/dedurevad|ExecStart=$root/usr/bin/dedurevad|" "$unit" \
    >"$work/units/dedurevad.service"
  if systemd-analyze verify "$work/units/dedurevad.service" >"$work/verify.log" 2>&1 &&
      [ ! -s "$work/verify.log" ]; then
    echo "ok: systemd-analyze verify"
  else
    cat "$work/verify.log"; fail "systemd-analyze verify"
  fi
else
  echo "systemd-analyze not present: unit verification skipped"
fi
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$root/usr/share/applications/dedurevad.desktop" || fail "desktop entry"
fi

[ $failures -eq 0 ] && echo "packaging: all checks passed" || echo "packaging: $failures failures"
[ $failures -eq 0 ]
