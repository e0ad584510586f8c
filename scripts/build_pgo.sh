#!/usr/bin/env bash
# Configures build folder DIR for the optimised programs, profile-guided:
#   scripts/build_pgo.sh DIR [CMAKE OPTION ...]
# A folder not yet optimised is first built instrumented (vkload, veskan,
# vkinit.l), which then runs small versions of the benchmark suite's
# programs (bench/small) to count where the interpreter spends its time;
# then DIR is configured to build from those counts. The caller builds. A
# folder already optimised is only configured again, keeping its counts.
set -eu -o pipefail
cd "$(dirname "$0")/.."
mkdir -p "$1"
dir=$(cd "$1" && pwd)
shift
jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4
if [ -f "$dir/pgo-profile.done" ] && grep -q '^VESKAN_PGO:STRING=USE$' "$dir/CMakeCache.txt" 2>/dev/null; then
  cmake -S . -B "$dir" "$@" -DVESKAN_PGO=USE >/dev/null
  exit 0
fi
echo "building $dir instrumented, to profile the interpreter ..."
rm -f "$dir/pgo-profile.done"
find "$dir" -name '*.gcda' -delete
cmake -S . -B "$dir" "$@" -DVESKAN_PGO=GENERATE >/dev/null
cmake --build "$dir" -j"$jobs" --target vkload veskan vkinit | { grep -v 'Built target' || true; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dir/vkinit.l" "$work/"
echo "profiling: small versions of the benchmark suite ..."
for p in tak fib goloop lists takl deriv destructive strings symbols plist boyer print; do
  bench/small "$p" >"$work/P.L"
  (cd "$work" && echo '(LOAD "P.L")' | "$dir/vkload" >"$work/out" 2>&1) || true
  grep -q BENCH-OK "$work/out" || { echo "profile run of $p failed:"; tail -5 "$work/out"; exit 1; }
done
touch "$dir/pgo-profile.done"
echo "building $dir from the profile ..."
cmake -S . -B "$dir" "$@" -DVESKAN_PGO=USE >/dev/null
