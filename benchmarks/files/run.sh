#!/usr/bin/env bash
# Opens, copies and saves a 100 MB plain-text file and a 20 MB RTF file in a real window, then
# types into both while their recovery copies are being written.
# Each open runs in a process of its own (three times), so that its peak memory is its own.
set -euo pipefail
build=${QUILLANE_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
exe=$build/benchmarks/files/bench_files
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$exe" --generate "$work"
for scenario in text rtf; do
  for run in 1 2 3; do
    echo "-- run $run"
    xvfb-run -a -s "-screen 0 1600x1200x24" "$exe" --run "$scenario" "$work" 2>/dev/null
  done
done
# Long RTF files of both shapes at 2 and 20 MB: many short paragraphs of formatted runs (as
# above) and what LibreOffice writes; each opens from its first screen, the rest on another
# thread.
for mb in 2 20; do
  for shape in "many paragraphs" "LibreOffice-like"; do
    "$build/benchmarks/rtf/rtf_bench" shape "$shape" "$work/shape.rtf" "$mb" >/dev/null
    echo "-- RTF, $shape, $mb MB"
    xvfb-run -a -s "-screen 0 1600x1200x24" "$exe" --run rtf "$work" "$work/shape.rtf" 2>/dev/null
  done
done
echo "-- typing while recovery copies are written"
xvfb-run -a -s "-screen 0 1600x1200x24" "$build/benchmarks/files/bench_recovery" "$work" 2>/dev/null
# One-line files with no place to break, as text and as RTF, at three sizes and three giant ones.
for shape in "" --rtf; do
  xvfb-run -a -s "-screen 0 1600x1200x24" "$build/benchmarks/files/bench_longlines" $shape 2>/dev/null
  xvfb-run -a -s "-screen 0 1600x1200x24" "$build/benchmarks/files/bench_longlines" $shape --giant 2>/dev/null
done
echo "-- the longest hold of the window's thread during save, find and print (and saves as before)"
for scenario in text rtf; do
  for mode in "" --before; do
    xvfb-run -a -s "-screen 0 1600x1200x24" "$build/benchmarks/files/bench_heldthread" --run "$scenario" "$work" $mode 2>/dev/null
  done
done
