#!/usr/bin/env bash
# Builds the Debian package of Quillane into build/package/ (or $QUILLANE_BUILD_DIR/package/)
# and prints its file name. Its dependencies come from the libraries the program links.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLANE_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh" package
"$root/scripts/build.sh" --target quillane
rm -f "$build"/package/quillane_*.deb
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
ls "$build"/package/quillane_*.deb
