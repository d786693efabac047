#!/usr/bin/env bash
# Builds the benchmark, generates a document of about 20 MB and times our reader and writer
# against LibreOffice's and pandoc's conversion of the same file, in one run; then the same
# document as LibreOffice writes it, and the stress shapes of the memory test.
#   benchmarks/rtf/run.sh [MB]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fuzz=$root/fuzz/rtf
build=${QUILLANE_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target rtf_bench rtf_fuzz_replay --parallel 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen HOME="$work"
bench="$build/benchmarks/rtf/rtf_bench"
"$bench" generate "$work/bench.rtf" "${1:-20}"
"$bench" all "$work/bench.rtf"
# The same document as LibreOffice writes it (peak memory limit: 4 bytes per byte of file).
if command -v soffice >/dev/null; then
  soffice -env:UserInstallation=file://$work/profile --headless --convert-to rtf:"Rich Text Format" \
    --outdir "$work/lo" "$work/bench.rtf" >/dev/null 2>&1
  echo; echo "LibreOffice-written RTF:"
  "$bench" all "$work/lo/bench.rtf"
fi
# Shapes that stress the reader (peak memory above the file's bytes, per byte).
# At 1, 5 and 10 MB, to see that time and memory grow in proportion to the file.
for mb in 1 5 10; do echo; "$bench" shapes "$mb"; done
# The fuzz corpus (fuzz/rtf/fuzz.sh; $FUZZ_DIR, default /tmp/rtf-fuzz) under valgrind, in one
# process: reads of freed memory inside Qt, which the sanitizers miss. Without a corpus, the
# fuzzer's seeds. Set RTF_VALGRIND=0 to leave it out.
if [ "${RTF_VALGRIND:-1}" != 0 ] && command -v valgrind >/dev/null; then
  corpus=${FUZZ_DIR:-/tmp/rtf-fuzz}/corpus
  [ -d "$corpus" ] || corpus=$fuzz/seeds
  echo; echo "valgrind on $(find "$corpus" -type f | wc -l) inputs of $corpus:"
  # PCRE2 compiles patterns to machine code valgrind cannot follow: interpreted here.
  QT_ENABLE_REGEXP_JIT=0 valgrind -q --error-exitcode=3 --num-callers=30 --suppressions="$fuzz/valgrind.supp" "$build/fuzz/rtf/rtf_fuzz_replay" "$corpus"
fi
