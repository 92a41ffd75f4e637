#!/usr/bin/env bash
# A damaged file named on the viewer's command line gets its progress line,
# fails to read, and the next file takes its role: no file dialog is shown,
# the viewer opens on the good files and Exit ends it with status 0 (in the
# sanitizer build: with no invalid access and no leak).
#
#   damaged_argument_test.sh TERRAIN_BINARY TESTDATA_DIR FIXTURE_DIR
set -uo pipefail
terrain=$1
testdata=$2
fixtures=$3
source "$(dirname "$0")/viewer_driver.sh"

use_rainier_pair "$testdata"

# role of the damaged file | damaged file
cases=(
  "terrain|$testdata/tiff/generated/damaged_bad_ifd_offset.tif"
  "terrain|$testdata/tiff/generated/damaged_ifdfirst_rgb8_lzw_truncated.tif"
  "terrain|$testdata/pngsuite/generated/basn2c08_trunc_in_IDAT.png"
  "terrain|$testdata/netpbm/generated/p6_huge_dims_short_data.ppm"
  "texture|$testdata/jpeg/generated/soi_only.jpg"
  "texture|$fixtures/five_components.jpg"
)

start_xvfb
for entry in "${cases[@]}"; do
  role=${entry%%|*}
  damaged=${entry#*|}
  [ -f "$damaged" ] || fail "missing $damaged"
  echo "damaged $role file: $damaged"
  if [ "$role" = terrain ]; then
    files=("$damaged" "$height" "$texture")
    expected=("Reading terrain data from file: $damaged"
              "Reading terrain data from file: $height"
              "Reading texture data from file: $texture")
  else
    files=("$height" "$damaged" "$texture")
    expected=("Reading terrain data from file: $height"
              "Reading texture data from file: $damaged"
              "Reading texture data from file: $texture")
  fi

  start_viewer 90 "$terrain" "${files[@]}"
  wait_window "Graphics Program"
  for title in "Select height data:" "Select texture data:"; do
    ! window_exists "$title" || fail "the file dialog \"$title\" was shown"
  done
  keys "$window" ctrl+q
  wait_exit
  ! grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/stderr" ||
    fail "the sanitizers reported faults"
  [ "$exit_status" = 0 ] || fail "exit status $exit_status after Exit"

  mapfile -t progress < <(grep '^Reading .* data from file: ' "$work/stderr")
  [ "${#progress[@]}" = 3 ] || fail "${#progress[@]} progress lines instead of 3"
  for i in 0 1 2; do
    [ "${progress[$i]}" = "${expected[$i]}" ] ||
      fail "progress line $((i + 1)) is \"${progress[$i]}\", not \"${expected[$i]}\""
  done
done
echo "all damaged files reported and replaced"
