#!/usr/bin/env bash
# Installs what building and running the viewer need, builds it, makes a
# demo terrain if there is none yet and opens the viewer on it. Extra
# arguments go to the viewer (toolkit options such as -iconic).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'TEXT'
run-demo.sh: no display to open the viewer on (DISPLAY is not set).
Run it from a desktop session, or for a look on a virtual display:
  xvfb-run -a bash scripts/run-demo.sh        (xvfb-run is in Debian's xvfb package)
TEXT
  exit 1
fi
if command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; then
  echo "run-demo.sh: cannot open the display $DISPLAY; start it again from a desktop session or under xvfb-run -a" >&2
  exit 1
fi

bash scripts/install-deps.sh --run
# The tests are built too when their framework is installed (test.sh does
# that), so that this folder serves both.
testing=OFF
if dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q "install ok installed"; then
  testing=ON
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=$testing >/dev/null
cmake --build build -j "$(nproc)" --target terrain terrain-gen

height=demo/z1024_demo.tif
texture=demo/rgb1024_demo.tif
if [ ! -f "$height" ] || [ ! -f "$texture" ]; then
  mkdir -p demo
  echo "Making a 1024 x 1024 demo terrain in demo/" >&2
  build/terrain/terrain-gen --size 1024 --seed 1 "$height" "$texture"
fi
exec build/terrain/terrain "$@" "$height" "$texture"
