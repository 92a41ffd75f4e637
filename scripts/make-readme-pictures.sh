#!/usr/bin/env bash
# Draws the README's pictures of Mount Rainier with terrain-render, so they
# follow the drawing when it changes.
#   make-readme-pictures.sh [BUILD_DIR]     (build by default)
# Writes docs/rainier-*.png, 320x240 each.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
render="$build/terrain/terrain-render"
[ -x "$render" ] || { echo "make-readme-pictures.sh: no $render: build the project first" >&2; exit 1; }
data="$root/tests/data/terrain/rainier"
files=("$data/rainier_1201_height.tif" "$data/rainier_1201_texture.tif")
# From the south-west, over the foothills, looking at the summit.
view=(--size 320x240 --camera 42000,-72000,17000,0.42,0.89,-0.28)

mkdir -p "$root/docs"
draw() {
  local name=$1
  shift
  "$render" "${view[@]}" "$@" --snapshot "$root/docs/$name.png" "${files[@]}" 2>/dev/null
}
draw rainier-texture --colours texture
draw rainier-height-sun --colours height --light sun --shading smooth
draw rainier-plain --colours plain
echo "wrote $root/docs/rainier-*.png"
