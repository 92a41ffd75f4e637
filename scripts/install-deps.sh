#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent: does nothing
# when all of them are already present.
#
#   install-deps.sh          what building, running and testing need
#   install-deps.sh --run    only what building and running the viewer need
set -euo pipefail

# Building the viewer and terrain-gen, and running them (GDAL reads
# elevation data, assimp writes meshes, Mesa's off-screen library draws
# terrain-render's pictures).
run_packages=(
  build-essential cmake pkg-config
  libfltk1.3-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libtiff-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev libgdal-dev gdal-bin
  libassimp-dev libosmesa6-dev
)
# The tests: the test framework, a private X server and a window manager,
# tools that drive the program and read its messages off the screen (OCR),
# independent decoders as oracles, the sanitizer, fuzzing and memcheck
# tool chains, and a web server for the reads over HTTP.
test_packages=(
  googletest libgtest-dev
  xvfb xauth x11-utils xdotool xclip libx11-dev python3 openbox tesseract-ocr
  netpbm libtiff-tools imagemagick pngcheck libjpeg-turbo-progs
  desktop-file-utils shared-mime-info librsvg2-bin assimp-utils admesh
  clang libclang-rt-14-dev valgrind
  nginx
)

packages=("${run_packages[@]}")
case ${1:-} in
  --run) ;;
  "") packages+=("${test_packages[@]}") ;;
  *) echo "usage: install-deps.sh [--run]" >&2; exit 2 ;;
esac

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
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: installing ${missing[*]} needs root: run it as root, or install sudo" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# Another install may hold the package lock; wait for it rather than fail.
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" </dev/null
