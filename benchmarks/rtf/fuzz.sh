#!/usr/bin/env bash
# Builds the RTF reader with clang's libFuzzer (address and undefined-behaviour sanitizers, with
# the vptr check that sees a call on a Qt object already deleted)
# and runs it. Needs clang-14 and libclang-rt-14-dev (not project dependencies).
#   benchmarks/rtf/fuzz.sh [RUNS] [JOBS]     default: 2000000 runs, 1 job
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
# Seeds: the test fixtures' kind of input, a few lines each.
seed() { printf '%s' "$2" > "$dir/corpus/seed-$1"; }
seed basic '{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}{\f1\fcharset128 M;}}{\colortbl;\red255\green0\blue0;}\pard\qc\b bold\b0 \cf1 red\par\f1\'"'"'93\'"'"'fa\u8217?s}'
seed lists '{\rtf1{\*\listtable{\list{\listlevel\levelnfc23{\leveltext \'"'"'01\u8226 ?;}}\listid1}}{\listoverridetable{\listoverride\listid1\ls1}}\pard{\listtext \u8226\tab}\ls1\ilvl0 a\par{\pntext x}{\*\pn\pnlvlblt{\pntxtb .}}b}'
seed table '{\rtf1\trowd\clcbpat1\clvmgf\cellx1000\clmgf\cellx2000\clmrg\cellx3000\pard\intbl a\cell b\cell\cell\row\trowd\clvmrg\cellx1000\cellx3000\pard\intbl\cell\pard\intbl\itap2 n\nestcell{\*\nesttableprops\trowd\cellx500\nestrow}{\nonesttables x}\pard\intbl\cell\row\pard after}'
seed pict '{\rtf1 a{\*\shppict{\pict\pngblip\picw2\pich2\picwgoal300\pichgoal300 89504e470d0a1a0a}}{\nonshppict{\pict\wmetafile8 0100}}{\pict\emfblip\bin3 abc}b}'
seed field '{\rtf1{\field{\*\fldinst HYPERLINK "http://x" \\l "y"}{\fldrslt {\ul link}}}{\field{\*\fldinst PAGE}{\fldrslt}}{\header h}{\*\bkmkstart b}x{\footnote f}\par\pard\sb100\sa50\li720\fi-360\sl-240\tqr\tx3000{\highlight1 h}{\super s}\page}'
seed dest '{\rtf1{\info{\title t}}{\pict\bin4 }}}}a{\field{\*\fldinst X}{\fldrslt y}}{\upr{a}{\*\ud{b}}}\trowd\cellx1 c\cell\row\uc2\u-10179\'"'"'3f\'"'"'3f\u-8704??}'
for f in "$root"/tests/components/rtf/*.rtf "$root"/tests/components/rtf/pictures/*.rtf; do [ -e "$f" ] && cp "$f" "$dir/corpus/"; done
export QT_QPA_PLATFORM=offscreen
cd "$dir/crashes"
"$dir/fuzz_reader" -runs="$runs" -jobs="$jobs" -workers="$jobs" -max_len="${FUZZ_MAX_LEN:-1048576}" -timeout=10 \
  -rss_limit_mb=4096 -dict="$here/rtf.dict" -print_final_stats=1 "$dir/corpus"
