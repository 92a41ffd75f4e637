#!/usr/bin/env bash
# Installs every Debian package needed to build the viewer and run its tests.
# Idempotent: does nothing when all packages are already present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  googletest libgtest-dev
  libfltk1.3-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libtiff-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev libgdal-dev gdal-bin
  xvfb xauth x11-utils xdotool xclip libx11-dev python3
  netpbm libtiff-tools imagemagick pngcheck libjpeg-turbo-progs
  desktop-file-utils openbox
  clang libclang-rt-14-dev valgrind
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# Another install may hold the package lock; wait for it rather than fail.
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" </dev/null
