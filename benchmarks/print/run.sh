#!/usr/bin/env bash
# Prints a 20 MB RTF file and a 1 MB plain text to PDF, each in a process of its own so
# that its peak memory is its own.
set -euo pipefail
build=${QUILLANE_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
exe=$build/benchmarks/print/bench_print
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$exe" --generate "$work"
for scenario in text rtf; do
  QT_QPA_PLATFORM=offscreen "$exe" --run "$scenario" "$work"
done
