#!/usr/bin/env bash
# The long soak test: one controller under steady load (slave conversations, master-alarm and
# slave-alarm files, result tables, watchdog requests) while a second controller polls it, for
# the number of operations given (default 3000, about half an hour). Prints the figures.
# usage: scripts/soak.sh [operations] [build dir]   (the short form runs in ./test.sh via ctest)
set -euo pipefail
cd "$(dirname "$0")/.."
operations=${1:-3000}
build=${2:-build}
if [ ! -x "$build/dedurevad" ]; then
  echo "no $build/dedurevad: build first (cmake -S . -B $build && cmake --build $build)" >&2
  exit 1
fi
exec /usr/bin/python3 tests/soak/soak.py "$build/dedurevad" "$operations"
