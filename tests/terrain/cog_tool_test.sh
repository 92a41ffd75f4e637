#!/usr/bin/env bash
# Checks terrain-gen --cog with GDAL's own tools as oracles.
# usage: cog_tool_test.sh TERRAIN_GEN CASE
set -euo pipefail
gen=$1 case=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# The samples of band 1 as raw bytes, for comparing two files' heights.
samples() { gdal_translate -q -b 1 -of ENVI "$1" "$2" && rm -f "$2.hdr" "$2.aux.xml"; }
# An expression over gdalinfo -json's answer d, evaluated by python3.
info() {
  gdalinfo -json "$1" | python3 -c "import json,sys; d=json.load(sys.stdin); print(eval(sys.argv[1]))" "$2"
}

case $case in
  written)
    # An 8-bit generated grid, an Int16 model in metres in UTM and a Float32
    # one with voids, each of a size that is no multiple of the tiles.
    "$gen" --size 700x500 --seed 3 "$work/z.tif" "$work/rgb.tif"
    gdal_translate -q -ot Int16 -scale 0 255 263 4371 -a_srs EPSG:32610 -a_ullr 590000 5200000 611000 5185000 \
      "$work/z.tif" "$work/int16.tif"
    gdal_translate -q -ot Float32 -scale 0 255 -10.5 900.25 -a_nodata -9999 -a_srs EPSG:4326 \
      -a_ullr -122 47 -121 46 "$work/z.tif" "$work/float32.tif"
    gdal_calc.py --quiet -A "$work/float32.tif" --outfile="$work/voids.tif" --type=Float32 --NoDataValue=-9999 \
      --calc="where((A > 400) * (A < 420), -9999, A)" >/dev/null
    for name in z int16 voids; do
      "$gen" --cog "$work/$name.tif" "$work/$name.cog.tif" 2>"$work/err" || fail "terrain-gen --cog $name failed"
      grep -q "0\.\.\.10\.\.\..*\.\.\.100" "$work/err" || fail "no progress for $name: $(cat "$work/err")"
      [ "$(info "$work/$name.cog.tif" "d['metadata']['IMAGE_STRUCTURE']['LAYOUT']")" = COG ] || fail "$name: no COG"
      [ "$(info "$work/$name.cog.tif" "d['metadata']['IMAGE_STRUCTURE']['COMPRESSION']")" = DEFLATE ] ||
        fail "$name: not DEFLATE"
      [ "$(info "$work/$name.cog.tif" "d['bands'][0]['block']")" = "[256, 256]" ] || fail "$name: not tiled 256"
      overviews=$(info "$work/$name.cog.tif" "len(d['bands'][0]['overviews'])")
      [ "$overviews" -ge 1 ] || fail "$name: no overviews"
      for field in "d['size']" "d.get('geoTransform')" "d.get('coordinateSystem', {}).get('wkt')" \
                   "d['bands'][0]['type']" "d['bands'][0].get('noDataValue')"; do
        [ "$(info "$work/$name.tif" "$field")" = "$(info "$work/$name.cog.tif" "$field")" ] ||
          fail "$name: $field differs"
      done
      samples "$work/$name.tif" "$work/$name.raw"
      samples "$work/$name.cog.tif" "$work/$name.cog.raw"
      cmp -s "$work/$name.raw" "$work/$name.cog.raw" || fail "$name: the heights differ"
    done
    # The predictor fits the samples: differences for integers, floating
    # point for floats.
    [ "$(info "$work/int16.cog.tif" "d['metadata']['IMAGE_STRUCTURE']['PREDICTOR']")" = 2 ] || fail "Int16 predictor"
    [ "$(info "$work/voids.cog.tif" "d['metadata']['IMAGE_STRUCTURE']['PREDICTOR']")" = 3 ] || fail "Float32 predictor"
    # Overviews by averaging: the first is the mean of each 2 x 2, as GDAL's
    # own average of the grid gives it.
    gdal_translate -q -r average -outsize 350 250 "$work/int16.tif" "$work/half.tif"
    first=$(info "$work/int16.cog.tif" "d['bands'][0]['overviews'][0]['size']")
    [ "$first" = "[350, 250]" ] || fail "first overview is $first"
    gdal_translate -q -b 1 -oo OVERVIEW_LEVEL=0 "$work/int16.cog.tif" "$work/level0.tif"
    samples "$work/half.tif" "$work/half.raw"
    samples "$work/level0.tif" "$work/level0.raw"
    cmp -s "$work/half.raw" "$work/level0.raw" || fail "the first overview is not the grid's average"
    # Nothing but the outputs is left beside them.
    leftovers=$(find "$work" -name '*.partial-*' | wc -l)
    [ "$leftovers" = 0 ] || fail "temporary files left: $leftovers"
    [ "$(stat -c %a "$work/int16.cog.tif")" = "$(stat -c %a "$work/int16.tif")" ] || fail "the output's mode differs"
    ;;
  refusals)
    set +e
    echo "not a raster" >"$work/text.tif"
    echo "kept" >"$work/out.tif"
    for input in "$work/missing.tif" "$work/text.tif"; do
      "$gen" --cog "$input" "$work/out.tif" 2>"$work/err"; [ $? = 1 ] || fail "--cog $input reported success"
      grep -q "could not read $input" "$work/err" || fail "no message for $input: $(cat "$work/err")"
      [ "$(cat "$work/out.tif")" = kept ] || fail "the existing output was touched for $input"
    done
    "$gen" --size 8 "$work/z.tif" "$work/rgb.tif"
    "$gen" --cog "$work/z.tif" "$work/no-such-dir/out.tif" 2>"$work/err"; [ $? = 1 ] || fail "missing folder reported success"
    grep -q "could not write $work/no-such-dir/out.tif: No such file or directory" "$work/err" ||
      fail "no reason for the missing folder: $(cat "$work/err")"
    "$gen" --cog "$work/z.tif" 2>"$work/err"; [ $? = 2 ] || fail "--cog with one name was accepted"
    grep -q '^usage: terrain-gen' "$work/err" || fail "no usage text"
    [ "$(find "$work" -name '*.partial-*' | wc -l)" = 0 ] || fail "temporary files left"
    set -e
    ;;
  *)
    fail "unknown case $case"
    ;;
esac
echo passed
