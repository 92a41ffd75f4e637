#!/usr/bin/env bash
# own_display_check.sh PROGRAM unset|nowhere: runs a GL test program with
# DISPLAY unset, or naming a display no server answers, and passes only when
# every test it lists ran and passed, none skipped: on its own X server.
set -u
program=$1
case $2 in
  unset) run=(env -u DISPLAY "$program") ;;
  nowhere) run=(env DISPLAY=no-such-display "$program") ;;
  *) echo "usage: own_display_check.sh PROGRAM unset|nowhere" >&2; exit 2 ;;
esac
listed=$("${run[@]}" --gtest_list_tests | grep -c '^  ')
output=$("${run[@]}" 2>&1)
status=$?
printf '%s\n' "$output"
fail() { echo "own_display_check.sh: $*" >&2; exit 1; }
[ "$status" = 0 ] || fail "the program ended with status $status"
[ "$listed" -gt 0 ] || fail "the program lists no tests"
! grep -q '^\[  SKIPPED \]' <<<"$output" || fail "tests were skipped"
grep -qx "\[  PASSED  \] $listed tests\?\." <<<"$output" || fail "not all of the $listed tests listed passed"
