#!/usr/bin/env bash
# How long the window's thread is held during open, save, find and print, on the files the
# peers benchmark makes (texts of 1, 10 and 100 MB; RTF of 2 and 20 MB in two shapes).
set -euo pipefail
PROGRAMS="" LATENCY=1 exec "$(dirname "$0")/../peers/run.sh"
