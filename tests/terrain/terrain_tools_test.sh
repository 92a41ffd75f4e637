#!/usr/bin/env bash
# Checks terrain-gen with independent tools, and the install rules and the
# desktop entry. usage: terrain_tools_test.sh TERRAIN_GEN BUILD_DIR SOURCE_DIR CASE
set -euo pipefail
gen=$1 build=$2 source=$3 case=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

tag() {  # tag FILE NAME: the value tiffinfo prints for a tag
  tiffinfo "$1" 2>/dev/null | sed -n "s|^ *$2: *||p" | head -1
}

case $case in
  generated_files)
    "$gen" --size 320x200 --seed 9 "$work/z.tif" "$work/rgb.tif" || fail "terrain-gen failed"
    [ "$(tag "$work/z.tif" 'Image Width')" = "320 Image Length: 200" ] || fail "height size: $(tag "$work/z.tif" 'Image Width')"
    [ "$(tag "$work/z.tif" 'Samples/Pixel')" = 1 ] || fail "height is not one sample"
    [ "$(tag "$work/z.tif" 'Bits/Sample')" = 8 ] || fail "height is not 8-bit"
    [ "$(tag "$work/z.tif" 'Photometric Interpretation')" = min-is-black ] || fail "height is not grey"
    [ "$(tag "$work/rgb.tif" 'Image Width')" = "320 Image Length: 200" ] || fail "texture size"
    [ "$(tag "$work/rgb.tif" 'Samples/Pixel')" = 3 ] || fail "texture is not three samples"
    [ "$(tag "$work/rgb.tif" 'Photometric Interpretation')" = "RGB color" ] || fail "texture is not RGB"
    # The height uses the whole range of levels.
    range=$(identify -depth 8 -format '%[fx:int(minima*255+0.5)] %[fx:int(maxima*255+0.5)]' "$work/z.tif")
    [ "$range" = "0 255" ] || fail "height levels span $range"
    # Another format by extension; the same pixels.
    "$gen" --size 320x200 --seed 9 "$work/z.png" "$work/rgb.ppm" || fail "terrain-gen to PNG and PPM failed"
    pngcheck -q "$work/z.png" >/dev/null || fail "pngcheck refuses the height PNG"
    [ "$(compare -metric AE "$work/z.tif" "$work/z.png" null: 2>&1)" = 0 ] || fail "PNG height differs from TIFF"
    [ "$(compare -metric AE "$work/rgb.tif" "$work/rgb.ppm" null: 2>&1)" = 0 ] || fail "PPM texture differs from TIFF"
    ;;
  deterministic)
    "$gen" --size 200 --seed 5 "$work/a.tif" "$work/ta.tif"
    "$gen" --size 200 --seed 5 "$work/b.tif" "$work/tb.tif"
    "$gen" --size 200 --seed 6 "$work/c.tif" "$work/tc.tif"
    cmp -s "$work/a.tif" "$work/b.tif" || fail "same seed, different heights"
    cmp -s "$work/ta.tif" "$work/tb.tif" || fail "same seed, different textures"
    ! cmp -s "$work/a.tif" "$work/c.tif" || fail "other seed, same heights"
    ;;
  texture_from_elevation)
    # An Int16 elevation model in metres made from a generated height image
    # by GDAL's own tool, 8 bits becoming 263 to 4371 m.
    "$gen" --size 300x200 --seed 4 "$work/z.tif" "$work/rgb.tif"
    gdal_translate -q -ot Int16 -scale 0 255 263 4371 -a_srs EPSG:32610 "$work/z.tif" "$work/dem.tif"
    "$gen" --from "$work/dem.tif" "$work/rgb_dem.tif" || fail "terrain-gen --from failed"
    [ "$(tag "$work/rgb_dem.tif" 'Image Width')" = "300 Image Length: 200" ] || fail "texture size"
    [ "$(tag "$work/rgb_dem.tif" 'Samples/Pixel')" = 3 ] || fail "texture is not three samples"
    # The same levels up to the metres' rounding: the same picture as the
    # generated texture, and exactly it from the 8-bit height image itself.
    "$gen" --from "$work/z.tif" "$work/rgb_z.tif"
    cmp -s "$work/rgb_z.tif" "$work/rgb.tif" || fail "the texture of the 8-bit height image differs"
    differing=$(compare -metric AE -fuzz 2% "$work/rgb_dem.tif" "$work/rgb.tif" null: 2>&1)
    [ "$differing" = 0 ] || fail "$differing pixels differ from the generated texture"
    # Edges shaded like the rest: no dark rim as an uncomputed hillshade has.
    for crop in 300x1+0+0 300x1+0+199 1x200+0+0 1x200+299+0; do
      edge=$(convert "$work/rgb_dem.tif" -crop "$crop" -colorspace Gray -format '%[fx:mean]' info:)
      inner=$(convert "$work/rgb_dem.tif" -shave 1x1 -colorspace Gray -format '%[fx:mean]' info:)
      awk -v e="$edge" -v i="$inner" 'BEGIN { exit !(e > i / 2) }' || fail "edge $crop is dark: $edge against $inner"
    done
    gdaldem hillshade -q "$work/dem.tif" "$work/shade.tif"
    rim=$(convert "$work/shade.tif" -crop 300x1+0+0 -format '%[fx:maxima]' info:)
    [ "$rim" = 0 ] || fail "the oracle's uncomputed edge is not dark ($rim): the check above proves nothing"
    set +e
    "$gen" --from "$work/missing.tif" "$work/rgb_missing.tif" 2>"$work/err"; [ $? = 1 ] || fail "a missing file reported success"
    grep -q "could not read $work/missing.tif" "$work/err" || fail "no message for the unreadable file"
    [ ! -e "$work/rgb_missing.tif" ] || fail "a texture was made for a missing file"
    set -e
    ;;
  refusals)
    set +e
    "$gen" only-one.tif 2>"$work/err"; [ $? = 2 ] || fail "one file name was accepted"
    grep -q '^usage: terrain-gen' "$work/err" || fail "no usage text"
    "$gen" --size 0 a.tif b.tif 2>/dev/null; [ $? = 2 ] || fail "size 0 was accepted"
    "$gen" --from dem.tif 2>/dev/null; [ $? = 2 ] || fail "--from without a texture name was accepted"
    "$gen" --size 8 "$work/a.bmp" "$work/b.tif" 2>"$work/err"; [ $? = 1 ] || fail "unknown extension reported success"
    grep -q "could not write $work/a.bmp: unknown image format" "$work/err" || fail "no message for the unwritable file"
    [ ! -e "$work/a.bmp" ] || fail "a .bmp file was made"
    "$gen" --size 8 "$work/no-such-dir/a.tif" "$work/b.tif" 2>"$work/err"; [ $? = 1 ] || fail "missing folder reported success"
    grep -q "could not write $work/no-such-dir/a.tif: No such file or directory" "$work/err" ||
      fail "no reason for the missing folder"
    set -e
    ;;
  install)
    cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install failed"
    for f in bin/terrain bin/terrain-gen bin/terrain-render; do
      [ -x "$work/prefix/$f" ] || fail "$f not installed"
    done
    entry="$work/prefix/share/applications/terrain.desktop"
    [ -f "$entry" ] || fail "desktop entry not installed"
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the installed entry"
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$work/prefix/bin/$exec_name" ] || fail "the entry runs $exec_name, which is not installed"
    icon_name=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$work/prefix/share/icons/hicolor/scalable/apps/$icon_name.svg" ] ||
      fail "the entry's icon $icon_name is not in the hicolor theme"
    "$work/prefix/bin/terrain-gen" --size 4 "$work/z.tif" "$work/rgb.tif" || fail "installed terrain-gen does not run"
    ;;
  desktop_entry)
    entry="$source/terrain/terrain.desktop"
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
    # Its icon is a picture librsvg draws, at the size it says.
    icon="$source/terrain/$(sed -n 's/^Icon=//p' "$entry").svg"
    rsvg-convert "$icon" -o "$work/icon.png" || fail "librsvg cannot draw the icon $icon"
    [ "$(identify -format '%wx%h' "$work/icon.png")" = 64x64 ] || fail "the icon $icon does not draw at 64x64"
    # It claims elevation files: TIFF (GeoTIFF) among them, each type one
    # shared-mime-info knows, and no photo type.
    types=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' ')
    case " $types " in *" image/tiff "*) ;; *) fail "no image/tiff in the entry's types: $types" ;; esac
    for type in $types; do
      grep -q "<mime-type type=\"$type\"" /usr/share/mime/packages/freedesktop.org.xml ||
        fail "$type is not a registered type"
      case $type in image/jpeg | image/png | image/gif | image/webp) fail "the entry claims photos: $type" ;; esac
    done
    ;;
  *)
    fail "unknown case $case"
    ;;
esac
echo passed
