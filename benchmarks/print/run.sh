#!/usr/bin/env bash
# Prints a 20 MB RTF file and a 1 MB plain text to PDF, each in a process of its own so
# that its peak memory is its own; then, where LibreOffice and the peers benchmark are
# there, the RTF files with tables that LibreOffice writes (tables2.rtf, tables20.rtf) and
# the 20 MB RTF of many short paragraphs, with the longest hold of the event loop.
set -euo pipefail
build=${QUILLANE_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
exe=$build/benchmarks/print/bench_print
peers=$build/benchmarks/peers/bench_peers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$exe" --generate "$work"
for scenario in text rtf; do
  QT_QPA_PLATFORM=offscreen "$exe" --run "$scenario" "$work"
done
[ -x "$peers" ] || exit 0
"$peers" generate "$work" >/dev/null
files=("$work/paragraphs20.rtf")
if command -v soffice >/dev/null; then
  for size in 2 20; do
    "$peers" html "$work/tables$size.html" $(( size * 128 ))
    (cd "$work" && soffice --headless --infilter="HTML (StarWriter)" --convert-to "rtf:Rich Text Format" "tables$size.html" >/dev/null 2>&1) || true
    [ -f "$work/tables$size.rtf" ] && files=("$work/tables$size.rtf" "${files[@]}")
  done
fi
QT_QPA_PLATFORM=offscreen "$exe" --file "${files[@]}" 2>/dev/null
