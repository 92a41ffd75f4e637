#!/usr/bin/env bash
# A whole viewer session on real files: flying keys, both Terrain toggles
# (Ctrl+X, Ctrl+W), a display-size change, a PNG snapshot through the file
# dialog, then Exit (Ctrl+Q). It must end with status 0 and leave a snapshot
# of the new view size. In the sanitizer build the viewer also runs under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, so any
# invalid access or leak fails the session (leaks inside the graphics stack
# are suppressed by SUPPRESSIONS).
#
#   session_leak_test.sh TERRAIN_BINARY TESTDATA_DIR SUPPRESSIONS
set -uo pipefail
terrain=$1
testdata=$2
suppressions=$3
source "$(dirname "$0")/viewer_driver.sh"

height=$testdata/terrain/rainier/rainier_1024_height.tif
texture=$testdata/terrain/rainier/rainier_1024_texture.tif
if [ ! -f "$height" ] || [ ! -f "$texture" ]; then
  echo "test data not found in $testdata: skipped"
  exit 77
fi

sanitized=0
if ldd "$terrain" | grep -q libasan; then
  sanitized=1
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
  case $ASAN_OPTIONS in *detect_leaks=0*) fail "leak detection is off in ASAN_OPTIONS" ;; esac
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$suppressions:print_suppressions=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
fi

start_xvfb
start_viewer 150 "$terrain" "$height" "$texture"
wait_window "Graphics Program" 90
main=$window

# Fly: forward, turn, climb, roll; then both toggles.
keys "$main" Up Up Left Right Page_Up Page_Down alt+Left ctrl+x ctrl+w

# View > Display size > 800x600, picked by the menus' underlined letters;
# each key waits for the menu it opens, since frames take a while to draw.
keys "$main" alt+v
wait_popups 2
keys "$main" s
wait_popups 3
keys "$main" 8
wait_popups 0
for i in $(seq 50); do
  size=$(xwininfo -id "$main" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [ "$size" = 810x670 ] && break
  sleep 0.2
done
[ "$size" = 810x670 ] || fail "the window is $size after choosing 800x600, not 810x670"

# File > Snapshot to > PNG (Ctrl+P): the path is pasted into the dialog.
snapshot=$work/session-snapshot.png
keys "$main" ctrl+p
wait_window "Save PNG Snapshot" 60
dialog=$window
offer_clipboard "$snapshot"
keys "$dialog" ctrl+a ctrl+v Return
for i in $(seq 100); do
  [ -s "$snapshot" ] && ! window_exists "Save PNG Snapshot" && break
  sleep 0.2
done
[ -s "$snapshot" ] || fail "no snapshot written"
dimensions=$(identify -format '%wx%h' "$snapshot" 2>/dev/null)
[ "$dimensions" = 800x600 ] || fail "the snapshot is $dimensions, not 800x600"

keys "$main" ctrl+q
wait_exit
if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/stderr"; then
  fail "the sanitizers reported faults"
fi
[ "$exit_status" = 0 ] || fail "exit status $exit_status after Exit"
if [ "$sanitized" = 1 ]; then
  echo "session ended cleanly under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
else
  echo "session ended cleanly (no sanitizers in this build)"
fi
