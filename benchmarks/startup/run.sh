#!/usr/bin/env bash
# Start-up and open figures on one X server: the program as launched (until its window is
# on screen; its memory and whether a GL driver is loaded), gedit the same way and on the
# same 100 MB text the files benchmark opens, the in-process phases, the first browser
# window, and what linking the web engine costs.
# BASELINE=path/to/another/quillane starts that build in the same turns; GEDIT=0 leaves gedit out.
set -euo pipefail
build=${QUILLANE_BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
runs=${RUNS:-5}
baseline=${BASELINE:-}
gedit=${GEDIT:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
echo "<html><body style='margin:0;background:#008000'>page</body></html>" > "$work/page.html"
QT_QPA_PLATFORM=offscreen "$build/benchmarks/files/bench_files" --generate "$work" >/dev/null

cat > "$work/measure.sh" <<'INNER'
#!/usr/bin/env bash
# Inside the X server. measure NAME TITLE-PATTERN COMMAND...: time until a window whose
# title matches is on screen and the process has gone quiet (no CPU for 0.5 s).
set -uo pipefail
ms() { echo $(( $(date +%s%N) / 1000000 )); }
cpu() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
measure() {
  local name=$1 title=$2; shift 2
  local t0; t0=$(ms)
  "$@" >/dev/null 2>&1 &
  local pid=$!
  # Polled every 10 ms (xdotool's own --sync waits half a second between looks).
  until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
    if [ $(( $(ms) - t0 )) -ge $(( ${LIMIT:-150} * 1000 )) ]; then
      echo "  $name: no window within ${LIMIT:-150} s"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; return
    fi
    sleep 0.01
  done
  local shown; shown=$(ms)
  local last; last=$(cpu "$pid"); local quiet_since; quiet_since=$(ms)
  while :; do
    sleep 0.1
    local now; now=$(cpu "$pid")
    if [ "$now" != "$last" ]; then last=$now; quiet_since=$(ms); fi
    [ $(( $(ms) - quiet_since )) -ge 500 ] && break
    [ $(( $(ms) - t0 )) -ge $(( ${LIMIT:-150} * 1000 )) ] && break
  done
  local rss gl
  rss=$(awk '/VmRSS/ {print int($2/1024)}' "/proc/$pid/status" 2>/dev/null)
  gl=no; grep -qE '_dri\.so|libLLVM|libgallium' "/proc/$pid/maps" 2>/dev/null && gl=yes
  echo "  $name: window on screen $(( shown - t0 )) ms, ready $(( quiet_since - t0 )) ms, memory ${rss} MB, GL driver loaded: $gl"
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
}
INNER

xvfb-run -a -s "-screen 0 1600x1200x24" bash -c "
  source '$work/measure.sh'
  echo 'Start-up, $runs runs each (window on screen; ready = quiet afterwards):'
  for i in \$(seq $runs); do
    measure quillane '^Quillane' '$build/src/quillane'
    if [ -n '$baseline' ]; then measure baseline '^Quillane' '$baseline'; fi
  done
  if [ '$gedit' = 0 ]; then
    echo '  gedit left out (GEDIT=0)'
  elif command -v gedit >/dev/null; then
    for i in \$(seq $runs); do measure gedit 'gedit' gedit --new-window; done
    echo 'Opening the 100 MB text in gedit (the files benchmark opens the same file in Quillane):'
    LIMIT=\${GEDIT_LIMIT:-150} measure 'gedit big.txt' 'big.txt' gedit '$work/big.txt'
  else
    echo '  gedit is not installed (scripts/bench.sh installs it)'
  fi
  echo 'In the process:'
  for i in \$(seq 3); do '$build/benchmarks/startup/bench_startup' '$work/page.html' 2>/dev/null; done
  '$build/benchmarks/startup/bench_engine_load' 2>/dev/null
"
