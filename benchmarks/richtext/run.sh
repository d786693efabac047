#!/usr/bin/env bash
# Key-to-screen times on the 100 MB text and the 20 MB RTF that bench_files generates,
# each in a real window on an X server of its own.
set -euo pipefail
build=${QUILLANE_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build/benchmarks/files/bench_files" --generate "$work" >/dev/null
for f in big.txt big.rtf; do
  xvfb-run -a -s "-screen 0 1600x1200x24" "$build/benchmarks/richtext/bench_richtext" "$work/$f" 2>/dev/null
done
# The format bar's selection sync on the same kinds of document.
xvfb-run -a -s "-screen 0 1600x1200x24" "$build/benchmarks/richtext/bench_selsync" 2>/dev/null
