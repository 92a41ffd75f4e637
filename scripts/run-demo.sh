#!/usr/bin/env bash
# Installs what is needed, builds the viewer, makes a demo terrain if there
# is none yet and opens the viewer on it. Extra arguments go to the viewer
# (toolkit options such as -iconic).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target terrain terrain-gen

height=demo/z1024_demo.tif
texture=demo/rgb1024_demo.tif
if [ ! -f "$height" ] || [ ! -f "$texture" ]; then
  mkdir -p demo
  echo "Making a 1024 x 1024 demo terrain in demo/" >&2
  build/terrain/terrain-gen --size 1024 --seed 1 "$height" "$texture"
fi
exec build/terrain/terrain "$@" "$height" "$texture"
