#!/usr/bin/env bash
# Prints a page file through the demo printer into a PJL + PCL XL job file, then lists the job.
# Usage: tools/print.sh [PAGE-FILE [OUTPUT [qvprint options...]]]
set -euo pipefail
cd "$(dirname "$0")/.."
input=${1:-samples/sample.qvp}
output=${2:-job.prn}
shift $(( $# > 2 ? 2 : $# ))
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
build/default/bin/qvprint "$input" -o "$output" "$@"
build/default/bin/pclxldump "$output"
echo "== $output: $(stat -c %s "$output") bytes"
