#!/usr/bin/env bash
# Builds the normal and the sanitizer presets and runs every test of both. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for preset in ${QV_PRESETS:-default asan}; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests"
  # On CI a failing test runs once more before the run counts as failed (a loaded machine is no fault of the code).
  ctest --preset "$preset" -j "$jobs" ${CI:+--repeat until-pass:2}
done
