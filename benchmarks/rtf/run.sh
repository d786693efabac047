#!/usr/bin/env bash
# Builds the benchmark, generates a document of about 20 MB and times our reader and writer
# against LibreOffice's and pandoc's conversion of the same file, in one run.
#   benchmarks/rtf/run.sh [MB]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${QUILLANE_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target rtf_bench --parallel 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen HOME="$work"
bench="$build/benchmarks/rtf/rtf_bench"
"$bench" generate "$work/bench.rtf" "${1:-20}"
"$bench" all "$work/bench.rtf"
