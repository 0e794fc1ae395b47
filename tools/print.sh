#!/usr/bin/env bash
# Prints a page file through the demo printer into a PJL + PCL XL job file, then lists the job; an OUTPUT
# ending in .ps (with --printer "QV RXT410 PS") is rendered by Ghostscript as PNG instead.
# Usage: tools/print.sh [PAGE-FILE [OUTPUT [qvprint options...]]]
set -euo pipefail
cd "$(dirname "$0")/.."
input=${1:-samples/sample.qvp}
output=${2:-job.prn}
shift $(( $# > 2 ? 2 : $# ))
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
build/default/bin/qvprint "$input" -o "$output" "$@"
if [[ "$output" == *.ps ]]; then
  # A 2012 printer's job is PostScript: Ghostscript renders each page as PNG beside it.
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r100 -sOutputFile="${output%.ps}-%d.png" "$output"
  ls "${output%.ps}"-*.png
else
  build/default/bin/pclxldump "$output"
fi
echo "== $output: $(stat -c %s "$output") bytes"
