#!/usr/bin/env bash
# Installs what is missing, builds and starts Quillane.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
"$root/scripts/build.sh"
exec "${QUILLANE_BUILD_DIR:-$root/build}/src/quillane" "$@"
