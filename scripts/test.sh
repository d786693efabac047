#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, headless.
#   scripts/test.sh              the normal build in build/ (or $QUILLANE_BUILD_DIR)
#   scripts/test.sh --sanitize   a build with AddressSanitizer and UndefinedBehaviorSanitizer in
#                                build-sanitize/ (or $QUILLANE_SANITIZE_BUILD_DIR); any finding
#                                fails the test it happens in
# Further arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=0
if [ "${1:-}" = --sanitize ]; then
  sanitize=1
  shift
fi
"$root/scripts/deps.sh" test
export QT_QPA_PLATFORM=offscreen
# The web engine refuses to run as root with its sandbox on.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

if [ "$sanitize" -eq 0 ]; then
  "$root/scripts/build.sh"
  build=${QUILLANE_BUILD_DIR:-$root/build}
  cd "$build"
  exec ctest --output-on-failure --parallel "$(nproc)" "$@"
fi

build=${QUILLANE_SANITIZE_BUILD_DIR:-$root/build-sanitize}
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
# Leaks are not looked for: Qt, fontconfig and the web engine keep caches for the life of
# the process on purpose, which would drown every real finding. The web engine's library
# (built without the sanitizer) frees some of its own objects with a sized delete of the
# wrong size as soon as it starts, in every test that opens a browser window: that one check
# is off. Every other check of both sanitizers stays on, and any finding fails its test.
export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
exec ctest --output-on-failure --parallel "$(nproc)" "$@"
