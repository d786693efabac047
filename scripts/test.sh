#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" test
"$root/scripts/build.sh"
build=${QUILLANE_BUILD_DIR:-$root/build}
export QT_QPA_PLATFORM=offscreen
# The web engine refuses to run as root with its sandbox on.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
