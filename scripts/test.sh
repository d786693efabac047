#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, headless.
#   scripts/test.sh              the normal build in build/ (or $QUILLANE_BUILD_DIR)
#   scripts/test.sh --sanitize   a build with AddressSanitizer and UndefinedBehaviorSanitizer in
#                                build-sanitize/ (or $QUILLANE_SANITIZE_BUILD_DIR); any finding
#                                fails the test it happens in
#   scripts/test.sh --tsan       the tests labelled threads, built with ThreadSanitizer in
#                                build-tsan/ (or $QUILLANE_TSAN_BUILD_DIR); any race fails
# Further arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=0
tsan=0
if [ "${1:-}" = --sanitize ]; then
  sanitize=1
  shift
elif [ "${1:-}" = --tsan ]; then
  tsan=1
  shift
fi
"$root/scripts/deps.sh" test
export QT_QPA_PLATFORM=offscreen
# The web engine refuses to run as root with its sandbox on.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

if [ "$tsan" -eq 1 ]; then
  build=${QUILLANE_TSAN_BUILD_DIR:-$root/build-tsan}
  flags="-fsanitize=thread -fno-omit-frame-pointer"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target threaded_tests
  # Qt's own libraries are built without the sanitizer: what they do inside is not seen, but
  # every std::thread this program starts, and every access its own code makes, is. A
  # finding fails the test it happens in.
  export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
  # A finding ends the test at once, without the test library's debugger stack dump.
  export QTEST_DISABLE_STACK_DUMP=1
  cd "$build"
  exec ctest --output-on-failure --parallel "$(nproc)" -L '^threads$' "$@"
fi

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
# The random-use test takes more steps here than in the normal run.
export QUILLANE_RANDOM_STEPS=${QUILLANE_RANDOM_STEPS:-10000}
cd "$build"
exec ctest --output-on-failure --parallel "$(nproc)" "$@"
