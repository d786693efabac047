#!/usr/bin/env bash
# Builds and runs the benchmark programs (never part of the test run). Usage:
#   scripts/bench.sh [name...]     names are folders of benchmarks/ (default: all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" test
# What the benchmarks alone use: xdotool to see windows appear; gedit and KWrite to compare
# with, in a window manager (openbox); the X headers of XTest and MIT-SHM for the program that
# sends keys and reads the screen back (benchmarks/peers); perf to profile.
bench_pkgs=()
for p in xdotool gedit kwrite openbox dbus libx11-dev libxext-dev libxtst-dev linux-perf; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || bench_pkgs+=("$p")
done
if [ ${#bench_pkgs[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${bench_pkgs[@]}"
fi
"$root/scripts/build.sh"
build=${QUILLANE_BUILD_DIR:-$root/build}
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for d in "$root"/benchmarks/*/; do names+=("$(basename "$d")"); done
fi
for name in "${names[@]}"; do
  echo "== $name"
  if [ -x "$root/benchmarks/$name/run.sh" ]; then
    QUILLANE_BUILD_DIR=$build "$root/benchmarks/$name/run.sh"
  else
    for exe in "$build/benchmarks/$name"/bench_*; do
      [ -x "$exe" ] || continue
      # Widgets are measured on a real X server, as a person sees them.
      xvfb-run -a -s "-screen 0 1600x1200x24" "$exe"
    done
  fi
done
