#!/usr/bin/env bash
# The first browser page, on one X server of its own: launch to the first pixels of a local
# page for the program and for a minimal web view, in turns; then the in-process figures.
# BASELINE=path/to/another/quillane runs that build in the same turns.
#   QUILLANE_BUILD_DIR=... RUNS=7 BASELINE=... benchmarks/browser/run.sh
set -euo pipefail
build=${QUILLANE_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
runs=${RUNS:-7}
baseline=${BASELINE:-}
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c "
  '$build/benchmarks/browser/bench_firstpage' '$build/src/quillane' '$build/benchmarks/browser/bench_webengine_minimal' $runs '$baseline'
  echo 'In the process:'
  '$build/benchmarks/browser/bench_browser' 2>/dev/null
  '$build/benchmarks/browser/bench_webengine_minimal' 2>/dev/null
"
