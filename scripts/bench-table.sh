#!/usr/bin/env bash
# Runs every Google Benchmark program built under <build>/bench/ (default build/) and prints one
# Markdown table of the results (program, benchmark, wall-clock time per iteration, unit) with
# the machine. Lines a program prints before its JSON are shown below the table.
# usage: scripts/bench-table.sh [build dir] [extra benchmark options, e.g. --benchmark_min_time=0.1]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
if [ ! -d "$build/bench" ]; then
  echo "no $build/bench: build first (cmake --build $build), with libbenchmark-dev installed" >&2
  exit 1
fi
mapfile -t programs < <(find "$build/bench" -type f -perm -u+x ! -name '*.so*' ! -path '*/CMakeFiles/*' | sort)
if [ ${#programs[@]} -eq 0 ]; then
  echo "no benchmark programs under $build/bench" >&2
  exit 1
fi
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  echo "running $name ..." >&2
  if ! "$program" --benchmark_format=json "$@" >"$results/$name.json" 2>"$results/$name.err"; then
    echo "$name failed:" >&2
    cat "$results/$name.err" >&2
    failed=1
  fi
done

cpu=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
cores=$(grep -c '^processor' /proc/cpuinfo)
echo
echo "Machine: ${cpu:-unknown CPU}, $cores cores, $(uname -sr), $(date -u +%Y-%m-%d)"
echo
/usr/bin/python3 - "$results" "${programs[@]}" <<'PY'
import json, os, sys
results, programs = sys.argv[1], sys.argv[2:]
rows, notes = [], []
for program in programs:
    name = os.path.basename(program)
    # A program may print its own lines (figures of its own) before the JSON document.
    try:
        with open(os.path.join(results, name + ".json")) as f:
            text = f.read()
        start = text.find("{\n") if not text.startswith("{") else 0
        data = json.loads(text[start:])
        notes += [(name, l.strip()) for l in text[:start].splitlines() if l.strip()]
    except (OSError, ValueError):
        rows.append((name, "(no result)", "", ""))
        continue
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "mean":
            continue
        value = b.get("real_time", 0.0)
        shown = "%.0f" % value if value >= 1000 else "%.4g" % value
        rows.append((name, b.get("name", "?"), shown, b.get("time_unit", "ns")))
head = ("program", "benchmark", "time per iteration", "unit")
widths = [max(len(r[i]) for r in rows + [head]) for i in range(4)]
def line(r):
    return "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
print(line(head))
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    print(line(r))
if notes:
    print()
    for name, note in notes:
        print("%s: %s" % (name, note))
PY
exit $failed
