#!/usr/bin/env bash
# Sets up a Debian machine, builds dedurevad, lays out the demo configuration under ./demo unless
# it exists, and starts the controller on it: in a window when a display is available, else headless.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-debian.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target dedurevad

./scripts/make-demo.sh demo
top=$(pwd)
mode=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then mode=(--headless); fi
cat <<TXT
Starting the Master / Slave Controller on the demo configuration:
  Windows directory (INI files): $top/demo/windows
  drive root:                    $top/demo/root
  watched directory (*.zqm):     $top/demo/root/zqt/dedurevad
  result tables (DbPath):        $top/demo/root/zqt/log
  event log:                     $top/demo/run/log/dedurevad_$(date +%d%m).log
  mode:                          ${mode[*]:-window}
Stop it with Ctrl-C (or SIGTERM).
TXT
cd demo/run
PATH="$top/build:$PATH" exec "$top/build/dedurevad" "${mode[@]}" \
  --windows-dir "$top/demo/windows" --drive-root "$top/demo/root" "$@"
