#!/usr/bin/env bash
# How long the window's thread is held during open, save, find and print, on the files the
# peers benchmark makes (texts of 1, 10 and 100 MB; RTF of 2 and 20 MB in two shapes).
# OPEN=1: only the opens (with the first paint of the text), each REPEAT times.
set -euo pipefail
if [ "${OPEN:-0}" = 1 ]; then export LATENCY_ARGS=--open REPEAT=${REPEAT:-3}; fi
PROGRAMS="" LATENCY=1 FIRSTPAGE=0 exec "$(dirname "$0")/../peers/run.sh"
