#!/usr/bin/env bash
# Builds the image-reader and height-file fuzz harnesses with clang and runs each for a given
# time, all in parallel, then reports per harness: executions, coverage of
# the final corpus (libFuzzer's covered edges "cov" of the instrumented ones
# in our code, and its feature count "ft"), corpus size, peak memory and
# whether anything was found. The image libraries are the system's and not
# instrumented, so coverage counts our code only. Exit status 1 on any crash, leak,
# timeout or out-of-memory report, or when a harness is missing.
#
#   fuzz/run.sh [-t SECONDS] [-b BUILD_DIR] [-c CORPUS_ROOT] [-d TESTDATA]
#               [-k] [-n] [HARNESS...]
#
#   -t  run time of each harness in seconds (default 60)
#   -b  build folder (default build-fuzz)
#   -c  keep corpora and findings in CORPUS_ROOT/<harness>; otherwise they
#       live in a temporary folder that is removed unless something was found
#   -d  more third-party test data to seed from besides the repository's
#       tests/data (default ../shared/testdata, used when it is there)
#   -k  keep going after a finding (libFuzzer fork mode), for long runs
#   -n  do not configure or build, use the harnesses already built
#   HARNESS: any of ppm png tiff jpeg read_image read_heights (default: all)
#
# A finding is reproduced with: BUILD_DIR/fuzz/fuzz_<harness> FILE
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
build=build-fuzz
corpus_root=""
testdata=../shared/testdata
keep_going=0
do_build=1
while getopts "t:b:c:d:kn" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    b) build=$OPTARG ;;
    c) corpus_root=$OPTARG ;;
    d) testdata=$OPTARG ;;
    k) keep_going=1 ;;
    n) do_build=0 ;;
    *) sed -n '2,21p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(ppm png tiff jpeg read_image read_heights)

if [ "$do_build" = 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFUZZ=ON -DBUILD_TESTING=OFF >/dev/null
  targets=()
  for h in "${harnesses[@]}"; do targets+=(--target "fuzz_$h"); done
  cmake --build "$build" -j "$(nproc)" "${targets[@]}"
fi

# Seed files of a harness: the matching sets of the repository's test data
# and of the larger sets when they are there, small files only (large ones
# slow every mutation), licences and notes left out.
seed_files() {
  local dirs=() names=()
  case $1 in
    ppm) dirs=(netpbm); names=(-not -name '*.png') ;;
    png) dirs=(pngsuite jpeg/libjpeg-turbo-testimages); names=(-name '*.png') ;;
    tiff) dirs=(tiff) ;;
    jpeg) dirs=(jpeg); names=(-not -name '*.png' -not -name '*.bmp' -not -name '*.ppm'
                              -not -name '*.icc' -not -name '*.scan') ;;
  esac
  local d root
  for root in tests/data "$testdata"; do
    for d in "${dirs[@]}"; do
      [ -d "$root/$d" ] || continue
      find "$root/$d" -type f -size -128k "${names[@]}" \
        -not -name '*.md' -not -name '*.sh' -not -name '*.txt' -not -name '*.json' \
        -not -name '*.py' -not -name 'LICENSE*' -not -name 'COPYRIGHT*' -not -name 'README*' \
        -not -name 'genimages'
    done
  done
}

# Small elevation models of the repository's test data, each with the first
# byte that gives its extension in fuzz_read_heights.cpp (0 tif, 1 png, 5
# asc, 6 pgm).
height_seeds() {
  local f
  for f in tests/data/terrain/dem/*; do
    case $f in
      *.tif) echo "0 $f" ;;
      *.png) echo "1 $f" ;;
      *.asc) echo "5 $f" ;;
      *.pgm) echo "6 $f" ;;
    esac
  done
}

# readImage inputs start with a byte choosing the extension (see
# fuzz_read_image.cpp: 0 ppm, 1 png, 2 tif, 4 jpg).
seed_corpus() {
  local harness=$1 dir=$2 f
  if [ "$harness" = read_heights ]; then
    local byte
    while read -r byte f; do
      { printf "\\$(printf %o "$byte")"; cat "$f"; } >"$dir/seed"
      mv "$dir/seed" "$dir/$(sha1sum <"$dir/seed" | cut -c1-40)"
    done < <(height_seeds)
  elif [ "$harness" = read_image ]; then
    local part byte
    for part in ppm:0 png:1 tiff:2 jpeg:4; do
      byte=${part#*:}
      while IFS= read -r f; do
        { printf "\\$(printf %o "$byte")"; cat "$f"; } >"$dir/seed"
        mv "$dir/seed" "$dir/$(sha1sum <"$dir/seed" | cut -c1-40)"
      done < <(seed_files "${part%%:*}")
    done
  else
    while IFS= read -r f; do
      cp "$f" "$dir/$(sha1sum <"$f" | cut -c1-40)"
    done < <(seed_files "$harness")
  fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/imageio-fuzz-XXXXXX")
shm=$(mktemp -d "$( [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/imageio-fuzz-inputs-XXXXXX")
cleanup() { rm -rf "$shm"; [ -z "${keep_work:-}" ] && rm -rf "$work"; true; }
trap cleanup EXIT

flags=(-timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 -print_final_stats=1
       -max_total_time="$seconds")
[ "$keep_going" = 1 ] && flags+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)

for h in "${harnesses[@]}"; do
  bin=$build/fuzz/fuzz_$h
  if [ ! -x "$bin" ]; then
    echo "missing harness $bin" >&2
    exit 1
  fi
  if [ -n "$corpus_root" ]; then
    base=$corpus_root/$h
  else
    base=$work/$h
  fi
  mkdir -p "$base/corpus" "$base/findings"
  if [ -z "$(ls -A "$base/corpus")" ]; then
    seed_corpus "$h" "$base/corpus"
  fi
  echo "$h: $(ls "$base/corpus" | wc -l) corpus files, ${seconds}s" >&2
  (
    start=$(date +%s)
    set +e
    FUZZ_INPUT_DIR=$shm timeout -k 30 $((seconds + 300)) "$bin" "${flags[@]}" \
      -artifact_prefix="$base/findings/" "$base/corpus" >"$base/log" 2>&1
    echo $? >"$base/status"
    echo $(( $(date +%s) - start )) >"$base/seconds"
  ) &
done
# Every harness writes its status to a file; waiting for all children avoids
# asking for one pid that the shell may already have reaped (bash then says
# "not a child of this shell" and the run would stop).
wait

failed=0
printf '%-11s %8s %12s %9s %11s %7s %8s %7s  %s\n' harness seconds executions exec/s cov/edges ft corpus rss_mb result
for h in "${harnesses[@]}"; do
  if [ -n "$corpus_root" ]; then base=$corpus_root/$h; else base=$work/$h; fi
  log=$base/log
  status=$(cat "$base/status")
  last=$(grep -E '^#[0-9]+' "$log" | grep 'cov:' | tail -n 1 || true)
  execs=$(grep -oE 'stat::number_of_executed_units: +[0-9]+' "$log" | awk '{s+=$2} END {print s+0}' || true)
  [ "$execs" -gt 0 ] || execs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")
  rate=$(grep -oE 'stat::average_exec_per_sec: +[0-9]+' "$log" | tail -n 1 | awk '{print $2}' || true)
  [ -n "$rate" ] || rate=$(sed -nE 's/.*exec\/s: ([0-9]+).*/\1/p' <<<"$last")
  [ -n "$rate" ] || rate=$(( ${execs:-0} / $(cat "$base/seconds") ))
  # Coverage of the final corpus, measured the same way in both modes: the
  # corpus replayed once without fuzzing.
  inited=$(FUZZ_INPUT_DIR=$shm "$build/fuzz/fuzz_$h" -runs=0 -close_fd_mask=2 -timeout=10 \
             -rss_limit_mb=2048 "$base/corpus" 2>&1 | grep 'INITED' | tail -n 1 || true)
  [ -n "$inited" ] || inited=$last
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$inited")
  ft=$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$inited")
  edges=$(sed -nE 's/.*Loaded 1 modules +\(([0-9]+) inline 8-bit counters.*/\1/p' "$log" | head -n 1)
  rss=$(grep -oE 'stat::peak_rss_mb: +[0-9]+' "$log" | tail -n 1 | awk '{print $2}' || true)
  [ -n "$rss" ] || rss=$(sed -nE 's/.* rss: ([0-9]+)Mb.*/\1/p' <<<"$last")
  findings=$(ls "$base/findings" 2>/dev/null | wc -l)
  result=ok
  if [ "$status" != 0 ] || [ "$findings" -gt 0 ]; then
    result="FAILED (status $status, $findings findings in $base/findings, log $log)"
    failed=1
  fi
  printf '%-11s %8s %12s %9s %11s %7s %8s %7s  %s\n' "$h" "$(cat "$base/seconds")" "${execs:-?}" \
    "${rate:-?}" "${cov:-?}/${edges:-?}" "${ft:-?}" "$(ls "$base/corpus" | wc -l)" "${rss:-?}" "$result"
done
if [ "$failed" = 1 ]; then
  keep_work=1
  for h in "${harnesses[@]}"; do
    if [ -n "$corpus_root" ]; then base=$corpus_root/$h; else base=$work/$h; fi
    if [ "$(cat "$base/status")" != 0 ]; then
      echo "---- $h: end of log" >&2
      grep -vE '^#[0-9]+' "$base/log" | tail -n 40 >&2
    fi
  done
fi
exit $failed
