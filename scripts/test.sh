#!/usr/bin/env bash
# Builds everything and runs every test (unit, transcript and script tests);
# then the whole suite again in a sanitizer build, and the transcripts and
# the unit tests that allow it in a collect-always build, each in a build
# folder of its own.
set -eu
cd "$(dirname "$0")/.."
scripts/prereqs.sh
jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4
root=$PWD

build() {  # build folder, then extra configuration options
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKAN_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

build build-test -DVESKAN_WERROR=ON -DVESKAN_SANITIZE=OFF -DVESKAN_GC_STRESS=OFF
(cd build-test && ctest -j"$jobs" --output-on-failure --timeout 120)

# The checking builds run the suite without the relocation drill's repeats
# (the drill multiplies the run time: under the sanitizers one of them takes
# minutes); the normal build runs those.
no_drill='^drill\.'

# AddressSanitizer and UndefinedBehaviorSanitizer: every report goes to a
# file, and any report fails the run (exit statuses alone would not show a
# report of a program whose status a test does not check).
build build-asan -DVESKAN_SANITIZE=ON -DVESKAN_GC_STRESS=OFF
reports=$root/build-asan/reports
rm -rf "$reports" && mkdir -p "$reports"
(cd build-asan &&
  ASAN_OPTIONS="log_path=$reports/asan" UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1" \
    ctest -j"$jobs" --output-on-failure --timeout 240 -E "$no_drill")
found=$(grep -l -E 'ERROR: |runtime error' "$reports"/* 2>/dev/null || true)
if [ -n "$found" ]; then
  echo "sanitizer reports:"
  for f in $found; do cat "$f"; done
  exit 1
fi

# Collect-always: a collection before every allocation from a free list.
# Left out: the tests that count collections or free cells, depend on where
# segments lie or damage memory on purpose (cells, collector, the shell
# escape's script test), a printer test that lists a stream, which is never
# marked, and the evaluator's test of huge bodies, whose definitions, kept
# by the test harness as its recent values, fill memory.
build build-gcstress -DVESKAN_SANITIZE=OFF -DVESKAN_GC_STRESS=ON
skip="$no_drill|^(Cells|Collector)\\.|^script\\.shell_test\$"
skip+='|^(Printer\.OddObjectsAndWarnings|Eval\.LongBodiesRunAndHugeCallsAreRefusedBeforeTheFrames)$'
(cd build-gcstress &&
  ctest -j"$jobs" --output-on-failure --timeout 240 -E "$skip")
