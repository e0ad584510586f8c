#!/usr/bin/env bash
# Builds everything and runs every test (unit, transcript and script tests)
# in three configurations side by side, each in a build folder of its own:
# the normal build with the relocation drill's reruns, a sanitizer build,
# and a collect-always build that also checks references (a reference used
# after memory may have moved stops the program, naming the line). Uses as many jobs as the machine has cores
# (TEST_JOBS=n for fewer). Prints one line per configuration (tests passed
# and failed, build and test time), every failure in full (a failed build's
# compiler output, a failed test's output, sanitizer reports), and closes
# with "N passed, M failed"; the exit status is non-zero on any failure.
# Each configuration's whole output is kept in <folder>/test.log.
set -eu
cd "$(dirname "$0")/.."
[ "${1-}" = --config ] || scripts/prereqs.sh
jobs=${TEST_JOBS:-$(nproc)}
root=$PWD

# The checking builds run the suite without the relocation drill's repeats
# (the drill multiplies the run time: under the sanitizers one of them takes
# minutes); the normal build runs those.
no_drill='^drill\.'
# Collect-always: left out are the tests that count collections or free
# cells, depend on where segments lie or damage memory on purpose (cells,
# collector, the shell escape's script test), a printer test that lists a
# stream, which is never marked, and the evaluator's test of huge bodies,
# whose definitions, kept by the test harness as its recent values, fill
# memory.
gc_skip="$no_drill|^(Cells|Collector)\\.|^script\\.shell_test\$"
gc_skip+='|^(Printer\.OddObjectsAndWarnings|Eval\.LongBodiesRunAndHugeCallsAreRefusedBeforeTheFrames)$'

# The configurations: folder, what it is, timeout per test, the variable
# holding the tests left out (a ctest -E pattern; "-" for none), then the
# CMake options.
CONFIGS=(
  "build-test|normal|120|-|-DVESKAN_WERROR=ON -DVESKAN_SANITIZE=OFF -DVESKAN_GC_STRESS=OFF -DVESKAN_CHECK_REFS=OFF"
  "build-asan|sanitizers|240|no_drill|-DVESKAN_SANITIZE=ON -DVESKAN_GC_STRESS=OFF -DVESKAN_CHECK_REFS=OFF"
  "build-gcstress|collect always, references checked|240|gc_skip|-DVESKAN_SANITIZE=OFF -DVESKAN_GC_STRESS=ON -DVESKAN_CHECK_REFS=ON"
)

# Sanitizer reports (AddressSanitizer, UndefinedBehaviorSanitizer) go to
# files, and any report fails the run: exit statuses alone would not show
# a report of a program whose status a test does not check.
sanitizer_env() {
  local reports=$root/$1/reports
  rm -rf "$reports" && mkdir -p "$reports"
  echo "ASAN_OPTIONS=log_path=$reports/asan UBSAN_OPTIONS=log_path=$reports/ubsan:print_stacktrace=1"
}

# One configuration: configure, build, test. Leaves
# in the folder test.log (all output), result (status, passed, failed,
# build and test seconds) and failures (what the summary prints in full).
run_config() {
  local dir=$1 timeout=$2 skip=$3 options=$4
  local log=$dir/test.log failures=$dir/failures env=() t0 t1 t2 status=0
  mkdir -p "$dir"
  : >"$log"
  : >"$failures"
  t0=$(date +%s)
  # The normal build is profile-guided, as scripts/run.sh's programs are.
  # shellcheck disable=SC2086  # the options are words
  if ! { { [ "$dir" != build-test ] ||
           scripts/build_pgo.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKAN_TESTS=ON $options; } &&
         cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKAN_TESTS=ON $options &&
         cmake --build "$dir"; } >>"$log" 2>&1; then
    t1=$(date +%s)
    # The configuration's and the compiler's messages, without the
    # progress lines.
    { echo "== $dir: the build failed"
      grep -vE '^\[ *[0-9]+%\] (Building|Linking|Built target)|^-- ' "$log"; } >"$failures"
    echo "build-failed 0 0 $((t1 - t0)) 0" >"$dir/result"
    echo "  $dir: the build failed"
    return
  fi
  t1=$(date +%s)
  [ "$dir" = build-asan ] && read -r -a env <<<"$(sanitizer_env "$dir")"
  local ctest=(ctest -j"$jobs" --output-on-failure --timeout "$timeout")
  [ "$skip" = - ] || ctest+=(-E "${!skip}")
  # The tests run outside make's job sharing (a test that builds gets
  # its own jobs).
  (cd "$dir" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL "${env[@]}" "${ctest[@]}") >>"$log" 2>&1 ||
    status=1
  t2=$(date +%s)
  # ctest's closing count: "N% tests passed, F tests failed out of T".
  local passed=0 failed=0 line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
  if [ -n "$line" ]; then
    failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$(($(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line") - failed))
  else
    status=1  # ctest itself did not finish
  fi
  if [ "$status" != 0 ] || [ "$failed" != 0 ]; then
    status=1
    # The failed tests' lines and output, as ctest printed them; the
    # passing tests' lines and the start lines left out.
    { echo "== $dir: failed tests"
      grep -vE '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' \
        "$log" | sed -n '/^Test project/,$p'; } >"$failures"
  fi
  if [ "$dir" = build-asan ]; then
    local found
    found=$(grep -l -E 'ERROR: |runtime error' "$root/$dir/reports"/* 2>/dev/null || true)
    if [ -n "$found" ]; then
      status=1
      { echo "== $dir: sanitizer reports"; for f in $found; do cat "$f"; done; } >>"$failures"
    fi
  fi
  echo "$status $passed $failed $((t1 - t0)) $((t2 - t1))" >"$dir/result"
  echo "  $dir: done"
}

# Run by the make below: configuration number $2 alone.
if [ "${1-}" = --config ]; then
  IFS='|' read -r dir what timeout skip options <<<"${CONFIGS[$2]}"
  run_config "$dir" "$timeout" "$skip" "$options"
  exit 0
fi

# The configurations run side by side as the targets of one make, whose
# job server the three builds share: at most $jobs compilers at once.
start=$(date +%s)
makefile=$(mktemp)
trap 'rm -f "$makefile"' EXIT
targets=""
for i in "${!CONFIGS[@]}"; do
  IFS='|' read -r dir what timeout skip options <<<"${CONFIGS[$i]}"
  rm -f "$dir/result"
  targets+=" $dir"
  printf '%s:\n\t+@"%s" --config %d\n' "$dir" "$root/scripts/test.sh" "$i" >>"$makefile"
done
printf '.PHONY: all%s\nall:%s\n' "$targets" "$targets" >>"$makefile"
echo "building and testing${targets} side by side, $jobs jobs (logs in <folder>/test.log)"
make -s -j"$jobs" -f "$makefile" all || true

mmss() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
total_passed=0 total_failed=0 bad=0 width=0
for c in "${CONFIGS[@]}"; do
  IFS='|' read -r dir what timeout skip options <<<"$c"
  [ "${#what}" -gt "$width" ] && width=${#what}
done
for c in "${CONFIGS[@]}"; do
  IFS='|' read -r dir what timeout skip options <<<"$c"
  [ -s "$dir/failures" ] && cat "$dir/failures"
done
echo
echo "summary ($jobs jobs, $(mmss $(($(date +%s) - start))) in all; logs in <folder>/test.log):"
for c in "${CONFIGS[@]}"; do
  IFS='|' read -r dir what timeout skip options <<<"$c"
  if [ ! -s "$dir/result" ]; then
    echo "build-failed 0 0 0 0" >"$dir/result"
  fi
  read -r status passed failed tb tt <"$dir/result"
  case $status in
    0) verdict=ok ;;
    build-failed) verdict="BUILD FAILED"; bad=1 ;;
    *) verdict=FAILED; bad=1 ;;
  esac
  printf '  %-15s %-*s %4d passed %4d failed   build %s  tests %s  %s\n' \
    "$dir" "$width" "$what" "$passed" "$failed" "$(mmss "$tb")" "$(mmss "$tt")" "$verdict"
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
done
# A build that failed counts as one failure, so the closing line never
# reads "0 failed" on a failed run.
[ "$bad" = 1 ] && [ "$total_failed" = 0 ] && total_failed=1
echo "$total_passed passed, $total_failed failed"
exit $bad
