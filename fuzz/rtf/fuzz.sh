#!/usr/bin/env bash
# Builds the RTF reader with clang's libFuzzer (address and undefined-behaviour sanitizers, with
# the vptr check that sees a call on a Qt object already deleted)
# and runs it. Needs clang-14 and libclang-rt-14-dev (not project dependencies).
#   fuzz/rtf/fuzz.sh [RUNS] [JOBS]     default: 2000000 runs, 1 job
# Inputs up to FUZZ_MAX_LEN bytes (default 1 MiB), so that slowness that grows with the size
# of the input shows as a time-out.
# Corpus and crashes go to $FUZZ_DIR (default /tmp/rtf-fuzz).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${1:-2000000}
jobs=${2:-1}
dir=${FUZZ_DIR:-/tmp/rtf-fuzz}
mkdir -p "$dir/corpus" "$dir/crashes"
cxx=$(command -v clang++-14 || command -v clang++)
src=$root/src/components/rtf
"$cxx" -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined,vptr -fno-sanitize-recover=undefined,vptr \
  -I"$root/src" $(pkg-config --cflags Qt6Gui) \
  "$here/fuzz_reader.cpp" "$src"/*.cpp \
  $(pkg-config --libs Qt6Gui) -o "$dir/fuzz_reader"
# Seeds: one small file for each kind of construct the reader handles (seeds/).
cp "$here"/seeds/*.rtf "$dir/corpus/"
# and the picture fixtures of the reader tests.
cp "$here"/../../tests/components/rtf/pictures/*.rtf "$dir/corpus/"
export QT_QPA_PLATFORM=offscreen
cd "$dir/crashes"
"$dir/fuzz_reader" -runs="$runs" -jobs="$jobs" -workers="$jobs" -max_len="${FUZZ_MAX_LEN:-1048576}" -timeout=10 \
  -rss_limit_mb=4096 -dict="$here/rtf.dict" -print_final_stats=1 "$dir/corpus"
