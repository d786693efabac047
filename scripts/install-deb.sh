#!/usr/bin/env bash
# Builds the Debian package and installs it on this machine, as a user of a clean Debian 12
# would: dpkg -i, then apt-get -f install for the packages it depends on. Then checks that
# the installed program answers and starts. Needs root (or sudo); not part of the test run.
#   scripts/install-deb.sh            build, install, check
#   scripts/install-deb.sh --remove   remove the installed package again
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ "${1:-}" = --remove ]; then
  $sudo dpkg -r quillane
  exit 0
fi
deb=$("$root/scripts/package.sh" | tail -n 1)
echo "Installing $deb"
export DEBIAN_FRONTEND=noninteractive
# dpkg stops at missing dependencies and leaves the package unconfigured; apt-get -f
# installs them and finishes the configuration.
$sudo dpkg -i "$deb" || $sudo apt-get -f install -y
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
