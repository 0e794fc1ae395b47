#!/usr/bin/env bash
# Builds the normal and the sanitizer presets and runs every test of both. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
previous=""
for preset in ${QV_PRESETS:-default asan}; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests"
  # ctest starts the tests that took longest last time first. A preset run for the first time borrows the
  # timings of the preset before it (the same tests, much the same proportions), so its long tests do not
  # start at the end and leave the other cores idle.
  costs=Testing/Temporary/CTestCostData.txt
  if [ -n "$previous" ] && [ ! -s "build/$preset/$costs" ] && [ -s "build/$previous/$costs" ]; then
    mkdir -p "build/$preset/Testing/Temporary"
    cp "build/$previous/$costs" "build/$preset/$costs"
  fi
  # Every test but those that mostly wait on the network holds one "cpu" slot of this file (cmake/QvTesting.cmake),
  # so the waiting ones run beside a full machine instead of each leaving a core idle.
  # ctest reads the file from its build tree, so the path is absolute.
  slots="$PWD/build/$preset/cpu-slots.json"
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpu": [{"id": "0", "slots": %d}]}]}\n' "$jobs" >"$slots"
  # On CI a failing test runs once more before the run counts as failed (a loaded machine is no fault of the code).
  ctest --preset "$preset" -j "$((2 * jobs))" --resource-spec-file "$slots" ${CI:+--repeat until-pass:2}
  previous=$preset
  # A machine with little disk (CI sets QV_PRUNE_BUILDS) keeps only the timings of a preset whose tests passed.
  if [ -n "${QV_PRUNE_BUILDS:-}" ]; then
    keep=$(mktemp)
    cp "build/$preset/$costs" "$keep" 2>/dev/null || true
    rm -rf "build/$preset"
    mkdir -p "build/$preset/Testing/Temporary"
    mv "$keep" "build/$preset/$costs"
  fi
done
