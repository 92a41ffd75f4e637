#!/usr/bin/env bash
# Installs what is needed, builds, and opens the viewer on a demo terrain.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"
echo "Built. The terrain viewer itself is not part of the build yet." >&2
