#!/usr/bin/env bash
# A whole viewer session on real files: flying keys, both Terrain toggles
# (Ctrl+X, Ctrl+W), a display-size change, a PNG snapshot through the file
# dialog, then Exit (Ctrl+Q). It must end with status 0 and leave a snapshot
# of the new view size, with no invalid access and no leak from our code:
# the sanitizer build runs the viewer under AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer (leaks inside the graphics
# stack suppressed by SUPPRESSIONS). With "memcheck" as the fourth argument
# the viewer runs under valgrind's memcheck instead, which also sees reads of
# uninitialised memory, and the session fails on every error or leak whose
# innermost frame is in our code; at about 15 s a frame for the 1024 x 1024
# grid that takes a few minutes, too long for the test suite.
#
#   session_leak_test.sh TERRAIN_BINARY TESTDATA_DIR SUPPRESSIONS [memcheck]
set -uo pipefail
terrain=$1
testdata=$2
suppressions=$3
source "$(dirname "$0")/viewer_driver.sh"

use_rainier_pair "$testdata"

checker=none
if [ "${4:-}" = memcheck ]; then
  checker=valgrind
elif ldd "$terrain" | grep -q libasan; then
  checker=sanitizers
fi
runner=()
case $checker in
  sanitizers)
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
    case $ASAN_OPTIONS in *detect_leaks=0*) fail "leak detection is off in ASAN_OPTIONS" ;; esac
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$suppressions:print_suppressions=0}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    ;;
  valgrind)
    command -v valgrind >/dev/null || fail "valgrind is not installed"
    # Mesa's software renderer generates code at run time, hence the
    # self-modifying-code check.
    runner=(valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect,possible
            --smc-check=all-non-file --num-callers=40 --log-file="$work/memcheck.log")
    ;;
esac

limit=150
patience=15
if [ "$checker" = valgrind ]; then
  limit=1200
  patience=120
fi
start_xvfb
start_viewer "$limit" "${runner[@]}" "$terrain" "$height" "$texture"
wait_window "Graphics Program" "$limit"
main=$window

# Fly: forward, turn, climb, roll; then both toggles.
keys "$main" Up Up Left Right Page_Up Page_Down alt+Left ctrl+x ctrl+w

# View > Display size > 800x600, picked by the menus' underlined letters;
# each key waits for the menu it opens, since frames take a while to draw.
press_for_popups "$main" alt+v 2
press_for_popups "$main" s 3
press_for_popups "$main" 8 0
for i in $(seq 50); do
  size=$(xwininfo -id "$main" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [ "$size" = 810x670 ] && break
  sleep 0.2
done
[ "$size" = 810x670 ] || fail "the window is $size after choosing 800x600, not 810x670"

# File > Snapshot to > PNG (Ctrl+P): the path is pasted into the dialog.
snapshot=$work/session-snapshot.png
keys "$main" ctrl+p
wait_window "Save PNG Snapshot" "$limit"
dialog=$window
offer_clipboard "$snapshot"
keys "$dialog" ctrl+a ctrl+v Return
for i in $(seq $((limit * 5))); do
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
if [ "$checker" = valgrind ]; then
  [ -s "$work/memcheck.log" ] || fail "valgrind wrote no log"
  grep -q 'ERROR SUMMARY' "$work/memcheck.log" || fail "valgrind did not finish its report"
  awk -v program="$(readlink -f "$terrain")" -f "$(dirname "$0")/valgrind_faults.awk" \
    "$work/memcheck.log" >"$work/ours" || { cat "$work/ours" >&2; fail "memcheck found faults in our code"; }
  echo "session ended cleanly under valgrind memcheck ($(grep -o 'ERROR SUMMARY: [0-9]* errors' "$work/memcheck.log"), none in our code)"
elif [ "$checker" = sanitizers ]; then
  echo "session ended cleanly under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
else
  echo "session ended cleanly (no sanitizers in this build)"
fi
