#!/usr/bin/env bash
# Installs what is needed, builds, and runs the tests. Every test that needs
# a display starts an Xvfb server of its own: none is needed around them.
#
#   test.sh          the full run CI makes: the Release build and its tests,
#                    the same tests under AddressSanitizer,
#                    UndefinedBehaviorSanitizer and LeakSanitizer, and 60 s
#                    of fuzzing of every image reader
#   test.sh --quick  the Release build and its tests only
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
case ${1:-} in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: test.sh [--quick]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

[ "$quick" = 0 ] || exit 0

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=address,undefined \
  -DBUILD_TESTING=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
# Without intercept_tls_get_addr=0, GCC 12's runtime takes some blocks of
# dynamic thread-local storage (Mesa's threads have them) for an old glibc
# layout and its leak scan at exit dies with "Tracer caught signal 11",
# depending only on where malloc placed a block.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 1200

# Bounded fuzzing of the image readers: every libFuzzer harness (clang with
# ASan and UBSan, built in build-fuzz) runs for 60 s, all at once; any crash,
# leak, timeout or out-of-memory report fails the run.
bash fuzz/run.sh -t 60 -b build-fuzz
