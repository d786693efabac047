#!/usr/bin/env bash
# Installs the Debian packages Quillane needs: "deps.sh run" for building and running,
# "deps.sh package" for that plus what building its Debian package takes, "deps.sh test" for
# both plus what the tests use. Skips apt when all are present.
set -euo pipefail
mode=${1:-run}
pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
      qt6-webengine-dev libqt6svg6 qt6-image-formats-plugins libsqlite3-dev libgl-dev
      xdg-utils fonts-dejavu-core libcups2-dev
      libhunspell-dev hunspell-en-us hunspell-en-gb hunspell-fr hunspell-es hunspell-de-de hunspell-it)
if [ "$mode" = package ] || [ "$mode" = test ]; then
  pkgs+=(dpkg-dev file)
fi
if [ "$mode" = test ]; then
  pkgs+=(clang-format xvfb xauth libgl1-mesa-dri poppler-utils libreoffice-writer-nogui pandoc desktop-file-utils appstream xdotool openssl
         fonts-urw-base35 cups printer-driver-cups-pdf)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another program holding the package manager's lock is waited for, not failed on.
wait=${QUILLANE_APT_WAIT:-900}
"$(dirname "$0")/wait-for-apt.sh"
$sudo apt-get -o DPkg::Lock::Timeout="$wait" update -qq
"$(dirname "$0")/wait-for-apt.sh"
$sudo apt-get -o DPkg::Lock::Timeout="$wait" install -y -qq --no-install-recommends "${missing[@]}"
