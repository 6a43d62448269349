#!/usr/bin/env bash
# Sets up a Debian machine, builds dedurevad and runs every test: the normal build with the
# window, the core again under AddressSanitizer + UndefinedBehaviorSanitizer and under
# ThreadSanitizer, and every libFuzzer target for a bounded time. Non-zero exit on any failure.
# DEDUREVAD_QUICK=1 runs only the normal build's tests.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup-debian.sh

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
status=0

passed=0
failed=0
run_ctest() {  # build dir, ctest options...; adds its counts to the totals
  local dir=$1; shift
  local out
  out=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" 2>&1 | tee "$out" || true
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$out" | tail -1 || true)
  if [ -z "$line" ]; then status=1; rm -f "$out"; return; fi
  bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  [ "$bad" -eq 0 ] || status=1
  rm -f "$out"
}

configure_and_build() {  # build dir, cmake options...
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

echo "=== normal build"
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest build

if [ "${DEDUREVAD_QUICK:-0}" != 1 ]; then
  # The sanitizer builds run the core's unit and end-to-end tests (no window, no packaging).
  core_only=(-DCMAKE_BUILD_TYPE=Debug -DDEDUREVAD_CORE_ONLY=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  exclude='slow|soak|packaging|ui'
  echo "=== AddressSanitizer + UndefinedBehaviorSanitizer"
  configure_and_build build-asan "${core_only[@]}" -DDEDUREVAD_SANITIZE=address
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest build-asan -LE "$exclude"
  echo "=== ThreadSanitizer"
  configure_and_build build-tsan "${core_only[@]}" -DDEDUREVAD_SANITIZE=thread
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run_ctest build-tsan -LE "$exclude"
  echo "=== fuzzing"
  configure_and_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEDUREVAD_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  ./scripts/run-fuzzers.sh build-fuzz "${DEDUREVAD_FUZZ_SECONDS:-15}" || { status=1; failed=$((failed + 1)); }
fi

echo
echo "All runs: $passed passed, $failed failed"
[ $status -eq 0 ] || echo "SOME TESTS FAILED"
exit $status
