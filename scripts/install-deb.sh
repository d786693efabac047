#!/usr/bin/env bash
# Builds the Debian package and installs it on this machine, as a user of a clean Debian 12
# would: apt-get install of the package file, which brings the packages it depends on. Then
# checks that the installed program answers and starts. Needs root (or sudo); not part of
# the test run. While another program holds the package manager's lock (an update running
# in the background), it waits for it (up to QUILLANE_APT_WAIT seconds, default 900).
#   scripts/install-deb.sh            build, install, check
#   scripts/install-deb.sh --remove   remove the installed package again
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
wait_seconds=${QUILLANE_APT_WAIT:-900}
apt_get() {
  "$root/scripts/wait-for-apt.sh"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$wait_seconds" "$@"
}
if [ "${1:-}" = --remove ]; then
  apt_get remove -y quillane
  exit 0
fi
deb=$("$root/scripts/package.sh" | tail -n 1)
echo "Installing $deb"
# A path (not a name) makes apt-get install the file itself, with what it depends on.
case "$deb" in /*) ;; *) deb="$PWD/$deb" ;; esac
apt_get install -y "$deb"
dpkg-query -W -f='${Status}\n' quillane | grep -q "install ok installed"
/usr/bin/quillane --version
# The program starts and keeps running until it is ended (offscreen: no display needed).
runtime=$(mktemp -d)
set +e
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/quillane
status=$?
set -e
rm -rf "$runtime"
if [ "$status" -ne 124 ]; then
  echo "The installed program ended by itself (exit $status)" >&2
  exit 1
fi
echo "Quillane is installed: start it from the desktop's menu or with 'quillane'."
