#!/usr/bin/env bash
# Installs what is missing, builds and starts Quillane.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
# Only the program: a first start need not compile every test.
"$root/scripts/build.sh" --target quillane
exec "${QUILLANE_BUILD_DIR:-$root/build}/src/quillane" "$@"
