#!/usr/bin/env bash
# Configures and builds into build/ (or $QUILLANE_BUILD_DIR); further arguments go to the
# build step (for example --target quillane).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLANE_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" "$@"
