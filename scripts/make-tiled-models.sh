#!/usr/bin/env bash
# Makes the large tiled models the benchmarks open, local or through a web
# server serving OUTDIR:
#   gen16385.tif         16385 x 16385 generated terrain (terrain-gen's own
#                        generator), Int16 metres on a 30 m UTM grid, as a
#                        cloud-optimised GeoTIFF with overviews
#   gen16385_rgb.jpg     its texture
#   mosaic65537.vrt      65537 x 65537 (4.3 G points): 4 x 4 copies of
#                        gen16385.tif, each sharing its edge row and column
#                        with the next, each raised 100 m above the last so
#                        the copies tell apart
#   mosaic65537_overviewK.vrt   its overviews, the side halved K times: mosaics
#                        of the copies' own overviews
# Sources are named relative to the VRT, so OUTDIR served over HTTP is the
# same mosaic there. Outputs appear under their names only when complete,
# and complete ones are kept: a second run does nothing.
#   make-tiled-models.sh OUTDIR [BUILD_DIR]   (BUILD_DIR: build by default)
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: make-tiled-models.sh OUTDIR [BUILD_DIR]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
build=${2:-$root/build}
gen="$build/terrain/terrain-gen"
[ -x "$gen" ] || { echo "make-tiled-models.sh: no $gen: build the project first" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

side=16385
copies=4
mosaic=$(( copies * (side - 1) + 1 ))
cell=30

# True when FILE opens in GDAL at the size given.
complete() {
  [ -s "$1" ] && [ "$(gdalinfo "$1" 2>/dev/null | sed -n 's/^Size is \(.*\)$/\1/p')" = "$2, $2" ]
}

make_model() {
  if complete "$out/gen16385.tif" $side && [ -s "$out/gen16385_rgb.jpg" ]; then
    echo "kept $out/gen16385.tif"
    return
  fi
  local work
  work=$(mktemp -d "$out/.work-XXXXXX")
  trap 'rm -rf "$work"' RETURN
  echo "generating $side x $side"
  "$gen" --size $side --seed 1 "$work/z.tif" "$work/rgb.jpg"
  # Levels 0..255 as 0..4080 m, north-up on UTM zone 10.
  local east=500000 north=5300000
  gdal_translate -q -of VRT -ot Int16 -scale 0 255 0 4080 -a_srs EPSG:32610 \
    -a_ullr $east $north $(( east + side * cell )) $(( north - side * cell )) "$work/z.tif" "$work/z.vrt"
  "$gen" --cog "$work/z.vrt" "$out/gen16385.tif"
  mv "$work/rgb.jpg" "$out/gen16385_rgb.jpg"
}

# One source of a mosaic whose copies are PIECE points a side: the copy at
# column I, row J, drawn from the whole model (GDAL reads the model's own
# overview for a smaller piece).
mosaic_source() {
  local i=$1 j=$2 piece=$3 offset=$(( (j * copies + i) * 100 ))
  cat <<EOF
    <ComplexSource>
      <SourceFilename relativeToVRT="1">gen16385.tif</SourceFilename>
      <SourceBand>1</SourceBand>
      <SourceProperties RasterXSize="$side" RasterYSize="$side" DataType="Int16" BlockXSize="256" BlockYSize="256"/>
      <SrcRect xOff="0" yOff="0" xSize="$side" ySize="$side"/>
      <DstRect xOff="$(( i * (piece - 1) ))" yOff="$(( j * (piece - 1) ))" xSize="$piece" ySize="$piece"/>
      <ScaleOffset>$offset</ScaleOffset>
      <ScaleRatio>1</ScaleRatio>
    </ComplexSource>
EOF
}

# The model's geotransform with cells as many times larger as PIECE points
# are fewer than the model's.
scaled_transform() {
  python3 -c "import sys
t = [float(v) for v in sys.argv[1].split(',')]
f = ($side - 1) / ($1 - 1)
print(', '.join(repr(v) for v in [t[0], t[1] * f, t[2] * f, t[3], t[4] * f, t[5] * f]))" "$transform" "$1"
}

# write_mosaic FILE PIECE [OVERVIEW_FILE...]: the mosaic of copies PIECE
# points a side, with the overviews named (written under a temporary name,
# then renamed).
write_mosaic() {
  local file=$1 piece=$2 size=$(( copies * ($2 - 1) + 1 )) partial
  shift 2
  partial=$(mktemp "$out/.mosaic-XXXXXX")
  {
    echo "<VRTDataset rasterXSize=\"$size\" rasterYSize=\"$size\">"
    echo "  <SRS>$srs</SRS>"
    echo "  <GeoTransform>$(scaled_transform "$piece")</GeoTransform>"
    echo "  <VRTRasterBand dataType=\"Int16\" band=\"1\">"
    for overview in "$@"; do
      echo "    <Overview><SourceFilename relativeToVRT=\"1\">$overview</SourceFilename><SourceBand>1</SourceBand></Overview>"
    done
    for (( j = 0; j < copies; j++ )); do
      for (( i = 0; i < copies; i++ )); do mosaic_source $i $j "$piece"; done
    done
    echo "  </VRTRasterBand>"
    echo "</VRTDataset>"
  } >"$partial"
  chmod 644 "$partial"
  mv "$partial" "$out/$file"
}

# GDAL gives such a mosaic no overviews of its own (its implicit overviews
# want sources that line up with them), so each overview level is a mosaic
# of its own, named as the full mosaic's overview: copies of 2^k + 1 points
# a side, so that they keep sharing their edges, each read by GDAL from the
# model's own overview of 2^k (nearest, the two a cell apart at most). The
# full mosaic is written last: it names the others, and its presence says
# all are made.
make_mosaic() {
  if complete "$out/mosaic65537.vrt" $mosaic; then
    echo "kept $out/mosaic65537.vrt"
    return
  fi
  transform=$(gdalinfo -json "$out/gen16385.tif" | python3 -c \
    "import json,sys; print(','.join(repr(v) for v in json.load(sys.stdin)['geoTransform']))")
  srs=$(gdalsrsinfo -o wkt1 "$out/gen16385.tif" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/"/\&quot;/g')
  local overviews=() piece=$(( (side - 1) / 2 + 1 )) level=1
  while (( piece > 128 )); do
    write_mosaic "mosaic65537_overview$level.vrt" $piece
    overviews+=("mosaic65537_overview$level.vrt")
    piece=$(( (piece - 1) / 2 + 1 ))
    level=$(( level + 1 ))
  done
  write_mosaic mosaic65537.vrt $side "${overviews[@]}"
}

make_model
make_mosaic
overviews=$(gdalinfo "$out/mosaic65537.vrt" | grep -c "Overviews:" || true)
[ "$overviews" -ge 1 ] || { echo "make-tiled-models.sh: GDAL reports no overviews for the mosaic" >&2; exit 1; }
echo "made $out/gen16385.tif and $out/mosaic65537.vrt"
