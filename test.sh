#!/usr/bin/env bash
# Sets up a Debian machine, builds dedurevad and runs every test. Exit code non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-debian.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$jobs"
