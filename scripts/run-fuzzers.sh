#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time each, starting from the seed
# corpus kept in the repository (fuzz/<area>/corpus/ or fuzz/<area>/corpus/<target>/).
# Usage: scripts/run-fuzzers.sh [build dir (default build-fuzz)] [seconds per target (default 20)]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-20}
failed=0
count=0
for exe in $(find "$build/fuzz" -mindepth 2 -maxdepth 2 -type f -executable | sort); do
  area=$(basename "$(dirname "$exe")")
  name=$(basename "$exe")
  seeds=()
  for d in "fuzz/$area/corpus/$name" "fuzz/$area/corpus_$name" "fuzz/$area/${name}_corpus" "fuzz/$area/corpus"; do
    [ -d "$d" ] && { seeds=("$d"); break; }
  done
  work=$(mktemp -d)
  echo "== fuzzing $area/$name for ${seconds}s (seeds: ${seeds[*]:-none})"
  if (cd "$work" && "$OLDPWD/$exe" -max_total_time="$seconds" -print_final_stats=1 \
        -rss_limit_mb=2048 "$work" "${seeds[@]/#/$OLDPWD/}" >"$work/out.txt" 2>&1); then
    grep -E 'stat::number_of_executed_units|Done' "$work/out.txt" | tail -2 || true
  else
    echo "FAILED: $area/$name"; tail -40 "$work/out.txt"; failed=1
  fi
  count=$((count + 1))
  rm -rf "$work"
done
echo "fuzz targets run: $count, failed: $failed"
exit $failed
