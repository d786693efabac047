#!/usr/bin/env bash
# The program next to gedit and KWrite, in real windows on one X server with a window
# manager (openbox), all measured from outside (bench_peers): launch to the window, to the
# first painted screen of the file and to the end of the open (the process quiet), peak
# memory, for 1, 10 and 100 MB texts and 2 and 20 MB RTF of two shapes (many short formatted
# paragraphs; headings, paragraphs and tables as LibreOffice writes them); then key to changed
# pixels on the 100 MB text (typing, selection keys, the whole-text selections, the first
# Find), typing at the start of the 20 MB RTF with tables and the first Find in both 20 MB
# RTF; then the first browser page, launch to its first pixels, the program and the minimal
# web view in turns (bench_firstpage; FIRSTPAGE=0 leaves it out, FIRSTPAGE_RUNS sets the
# number of turns); with LATENCY=1, last, in the program, the longest time the window's
# thread is held during open, save, find and print
# (bench_latency; benchmarks/latency/run.sh runs that part alone). gedit and KWrite show an RTF
# file as its raw text: their figures there are for reading the same bytes.
#   QUILLANE_BUILD_DIR=... PROGRAMS="quillane gedit kwrite" OPS=typing,select,find \
#     FILES="text1.txt ..." LATENCY=0 FIRSTPAGE=1 FIRSTPAGE_RUNS=9 benchmarks/peers/run.sh
set -euo pipefail
build=${QUILLANE_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
programs=${PROGRAMS-quillane gedit kwrite}
ops=${OPS:-typing,select,find}
files=${FILES:-"text1.txt text10.txt text100.txt paragraphs2.rtf paragraphs20.rtf tables2.rtf tables20.rtf"}
tool=$build/benchmarks/peers/bench_peers
[ -x "$tool" ] || { echo "bench_peers was not built (the X headers with XTest and MIT-SHM are missing)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache
export XDG_RUNTIME_DIR=$work/runtime NO_AT_BRIDGE=1
export BENCH_HOMES=$work/homes
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$BENCH_HOMES" && chmod 700 "$XDG_RUNTIME_DIR"
"$tool" generate "$work"
# The RTF with tables is LibreOffice's own writing of a generated page (about 8 KB a section).
if command -v soffice >/dev/null; then
  for size in 2 20; do
    "$tool" html "$work/tables$size.html" $(( size * 128 ))
    (cd "$work" && soffice --headless --infilter="HTML (StarWriter)" --convert-to "rtf:Rich Text Format" "tables$size.html" >/dev/null 2>&1) || true
    rm -f "$work/tables$size.html"
  done
fi
list=("$work/empty.txt")
for f in $files; do
  if [ -f "$work/$f" ]; then list+=("$work/$f"); else echo "($f was not made: LibreOffice is needed for it)"; fi
done
ls -l "$work" | awk 'NR > 1 && $9 ~ /\./ && $9 != "empty.txt" { printf "  %s %.1f MB\n", $9, $5 / 1048576 }'

# Every program's main window maximized by the window manager: the same screen for each.
cat > "$work/openbox.xml" <<'RC'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <applications><application class="*" type="normal"><maximized>yes</maximized></application></applications>
</openbox_config>
RC
export OPENBOX_RC=$work/openbox.xml LATENCY=${LATENCY:-0} FIRSTPAGE=${FIRSTPAGE:-1} FIRSTPAGE_RUNS=${FIRSTPAGE_RUNS:-9}
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
  set -u
  openbox --config-file "$OPENBOX_RC" >/dev/null 2>&1 &
  sleep 1
  tool=$1; build=$2; ops=$3; shift 3
  for p in '"$programs"'; do
    case $p in
      quillane)
        FIND_KEYS="alt+s f z a n z i b a r" FIND_KEY=Return FIND_AGAIN=Return \
          "$tool" open quillane "$ops" "$@" -- "$build/src/quillane" {} ;;
      gedit) command -v gedit >/dev/null || { echo "gedit is not installed"; continue; }
        FIND_KEYS="ctrl+f z" FIND_KEY=a FIND_AGAIN=ctrl+g \
          dbus-run-session -- "$tool" open gedit "$ops" "$@" -- gedit --standalone {} ;;
      kwrite) command -v kwrite >/dev/null || { echo "kwrite is not installed"; continue; }
        FIND_KEYS="ctrl+f z" FIND_KEY=a FIND_AGAIN=F3 \
          dbus-run-session -- "$tool" open kwrite "$ops" "$@" -- kwrite {} ;;
    esac
  done
  # The first browser page on the same X server and window manager: a local page given at
  # launch, until its colour is on the screen (each program keeps a home of its own).
  if [ "$FIRSTPAGE" = 1 ]; then
    echo "The first browser page, launch to its first pixels:"
    if [ -x "$build/benchmarks/browser/bench_firstpage" ]; then
      "$build/benchmarks/browser/bench_firstpage" "$build/src/quillane" \
        "$build/benchmarks/browser/bench_webengine_minimal" "$FIRSTPAGE_RUNS" 2>/dev/null
    else
      echo "  bench_firstpage was not built"
    fi
  fi
  # With LATENCY=1, the same files in the program, from inside: how long the window is held.
  if [ "${LATENCY:-0}" = 1 ]; then
    shift
    "$build/benchmarks/latency/bench_latency" ${LATENCY_ARGS:-} "$@" 2>/dev/null
  fi
' bash "$tool" "$build" "$ops" "${list[@]}"
