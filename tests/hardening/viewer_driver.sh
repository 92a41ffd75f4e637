# Helpers for driving the terrain viewer through a private X server with
# xdotool; sourced by the viewer tests. Each test gets its own Xvfb so parallel
# tests never send keys to one another's windows.

work=$(mktemp -d "${TMPDIR:-/tmp}/viewer-test-XXXXXX")
xvfb_pid=""
viewer_pid=""
clip_pid=""

finish() {
  local pid
  for pid in $viewer_pid $clip_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap finish EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$work/stderr" ]; then
    echo "---- viewer's standard error" >&2
    tail -n 60 "$work/stderr" >&2
  fi
  exit 1
}

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local i
  for i in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display")"
}

# start_viewer SECONDS BINARY ARGS...: runs the viewer in the background with
# its standard error in $work/stderr; it is ended if it runs longer.
start_viewer() {
  local limit=$1
  shift
  timeout "$limit" "$@" >"$work/stdout" 2>"$work/stderr" &
  viewer_pid=$!
}

# wait_window TITLE [SECONDS]: sets $window to the id of the window with that
# title once it is there.
wait_window() {
  window=$(timeout "${2:-60}" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null |
           head -n 1) || true
  [ -n "$window" ] || fail "no window \"$1\""
}

# window_exists TITLE: true while a window with that title is shown.
window_exists() {
  xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

# keys WINDOW KEY...: the pointer goes into the window (there is no window
# manager, so keyboard focus follows the pointer), then the keys are typed.
keys() {
  local target=$1 key
  shift
  xdotool mousemove --window "$target" 200 200
  sleep 0.2
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.3
  done
}

# press_for_popups WINDOW KEY COUNT: types the key until COUNT pop-up windows
# are shown. A key that reaches a menu before its loop runs is lost, and
# typing it again is harmless: once the menu is open, no item takes it.
# Each try waits $patience seconds (15 unless set).
press_for_popups() {
  local attempt i shown
  for attempt in 1 2 3 4 5 6; do
    keys "$1" "$2"
    for i in $(seq $((${patience:-15} * 5))); do
      shown=$(xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | wc -l)
      [ "$shown" = $(($3 + 2)) ] && return 0
      sleep 0.2
    done
  done
  fail "$((shown - 2)) pop-up windows shown after typing $2, not $3"
}

# offer_clipboard TEXT: the text waits on the clipboard for one paste.
offer_clipboard() {
  printf %s "$1" | xclip -loops 1 -selection clipboard >/dev/null 2>&1 &
  clip_pid=$!
  sleep 0.3
}

# wait_exit: waits for the viewer to end and sets $exit_status.
wait_exit() {
  exit_status=0
  wait "$viewer_pid" || exit_status=$?
  viewer_pid=""
  [ "$exit_status" != 124 ] || fail "the viewer did not end in time"
}

# Sets height and texture to the real Rainier 1201 pair in the test data
# folder $1, or ends the test as skipped (status 77) when it is absent.
use_rainier_pair() {
  height=$1/terrain/rainier/rainier_1201_height.tif
  texture=$1/terrain/rainier/rainier_1201_texture.tif
  if [ ! -f "$height" ] || [ ! -f "$texture" ]; then
    echo "test data not found in $1: skipped"
    exit 77
  fi
}
