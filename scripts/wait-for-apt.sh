#!/usr/bin/env bash
# Waits while another program holds a lock of the package manager (dpkg's, or apt's lists
# and archives), so that apt-get and dpkg do not fail at once with "Could not get lock".
# Gives up after QUILLANE_APT_WAIT seconds (default 900) with exit status 1.
# QUILLANE_APT_LOCKS replaces the list of lock files (tests use their own).
set -euo pipefail
locks=${QUILLANE_APT_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock}
limit=${QUILLANE_APT_WAIT:-900}

# The process holding a POSIX lock on the file, from /proc/locks (dpkg and apt use fcntl
# locks, which flock cannot see); empty when none does.
holder() {
  [ -e "$1" ] || return 0
  local dev inode id
  read -r dev inode < <(stat -L -c '%d %i' "$1")
  # /proc/locks names the file as major:minor:inode, the device numbers in hex.
  id=$(printf '%02x:%02x:%s' $(( (dev >> 8) & 0xfff )) $(( (dev & 0xff) | ((dev >> 12) & 0xfff00) )) "$inode")
  awk -v id="$id" '{ for (i = 2; i <= NF; i++) if ($i == id) { print $(i - 1); exit } }' /proc/locks
}

waited=0
said=""
while :; do
  busy=""
  for lock in $locks; do
    pid=$(holder "$lock")
    if [ -n "$pid" ]; then
      busy="$lock (process $pid: $(cat "/proc/$pid/comm" 2>/dev/null || echo gone))"
      break
    fi
  done
  [ -z "$busy" ] && exit 0
  if [ "$waited" -ge "$limit" ]; then
    echo "The package manager is still busy after ${limit} s: $busy holds its lock." >&2
    exit 1
  fi
  if [ "$busy" != "$said" ]; then
    echo "Waiting for the package manager: $busy holds its lock..." >&2
    said=$busy
  fi
  sleep 1
  waited=$((waited + 1))
done
