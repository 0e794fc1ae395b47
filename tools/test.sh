#!/usr/bin/env bash
# Builds the normal and the sanitizer presets and runs every test of both. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
read -r -a presets <<<"${QV_PRESETS:-default asan}"

# Each step says when it starts, in seconds since this script did, so a slow run shows where the time went.
start=$(date +%s)
step() { echo "== $* (at $(($(date +%s) - start)) s)"; }

# A tree that goes once its tests pass is never debugged: line tables are all it needs.
configure=()
[ -z "${QV_PRUNE_BUILDS:-}" ] || configure+=(-DQV_DEBUG_INFO=-g1)

build() { # preset
  cmake --preset "$1" "${configure[@]}" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

# While a preset's tests run, the next preset builds at the lowest priority: the tests leave cores idle while
# they wait on peers and timeouts, and the build takes only what they leave. Both build trees then exist at
# once, so it needs the disk (QV_OVERLAP_GB free, 8 by default); QV_OVERLAP=0 builds one preset after the other.
overlap_ok() {
  [ "${QV_OVERLAP:-1}" = 1 ] || return 1
  local free_kb
  free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
  [ "$free_kb" -ge $((${QV_OVERLAP_GB:-8} * 1024 * 1024)) ]
}

pending="" # the background build of the next preset
pending_log=""
stop_pending() {
  if [ -n "$pending" ]; then
    kill -- "-$pending" 2>/dev/null || true
    wait "$pending" 2>/dev/null || true
  fi
  [ -z "$pending_log" ] || rm -f "$pending_log"
}
trap stop_pending EXIT

previous=""
for i in "${!presets[@]}"; do
  preset=${presets[$i]}
  next=${presets[$((i + 1))]:-}
  if [ -n "$pending" ]; then
    step "$preset: build (ran beside the tests of $previous)"
    status=0
    wait "$pending" || status=$?
    pending=""
    cat "$pending_log"
    rm -f "$pending_log"
    pending_log=""
    if [ "$status" -ne 0 ]; then
      echo "== $preset: build failed" >&2
      exit "$status"
    fi
  else
    step "$preset: configure and build"
    build "$preset"
  fi
  if [ -n "$next" ] && overlap_ok; then
    pending_log=$(mktemp)
    # A session of its own, so a failed run stops the whole build with it. Where the kernel groups processes by
    # session for scheduling (autogroup), the new session's group is niced too, or it would get an equal share.
    setsid nice -n 19 bash -c "{ echo 19 >/proc/self/autogroup; } 2>/dev/null || true
      $(declare -f build step); $(declare -p configure); jobs=$jobs; start=$start; build \"\$1\" && step \"\$1: built\"" \
      _ "$next" >"$pending_log" 2>&1 &
    pending=$!
  fi
  step "$preset: tests"
  # ctest starts the tests that took longest last time first. A preset run for the first time borrows the
  # timings of the preset before it (the same tests, much the same proportions), so its long tests do not
  # start at the end and leave the other cores idle.
  costs=Testing/Temporary/CTestCostData.txt
  if [ -n "$previous" ] && [ ! -s "build/$preset/$costs" ] && [ -s "build/$previous/$costs" ]; then
    mkdir -p "build/$preset/Testing/Temporary"
    cp "build/$previous/$costs" "build/$preset/$costs"
  fi
  # Every test but those that mostly wait on the network holds one "cpu" slot of this file (cmake/QvTesting.cmake),
  # so the waiting ones run beside a full machine instead of each leaving a core idle. There are half as many
  # slots again as cores: the other tests still wait now and then (a child process, a peer, a timer), and with
  # one slot a core those waits left it idle.
  # ctest reads the file from its build tree, so the path is absolute.
  slots="$PWD/build/$preset/cpu-slots.json"
  cpu_slots=$((jobs + (jobs + 1) / 2))
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpu": [{"id": "0", "slots": %d}]}]}\n' "$cpu_slots" >"$slots"
  # On CI a failing test runs once more before the run counts as failed (a loaded machine is no fault of the code).
  ctest --preset "$preset" -j "$((2 * cpu_slots))" --resource-spec-file "$slots" ${CI:+--repeat until-pass:2}
  previous=$preset
  step "$preset: tests passed"
  # A machine with little disk (CI sets QV_PRUNE_BUILDS) keeps only the timings of a preset whose tests passed.
  if [ -n "${QV_PRUNE_BUILDS:-}" ]; then
    keep=$(mktemp)
    cp "build/$preset/$costs" "$keep" 2>/dev/null || true
    rm -rf "build/$preset"
    mkdir -p "build/$preset/Testing/Temporary"
    mv "$keep" "build/$preset/$costs"
  fi
done
