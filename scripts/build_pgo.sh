#!/usr/bin/env bash
# Configures build folder DIR for the optimised programs, profile-guided:
#   scripts/build_pgo.sh DIR [CMAKE OPTION ...]
# The programs (vkload, veskan, vkinit.l) are first built instrumented and
# run small versions of the benchmark suite's programs (bench/small) to
# count where the interpreter spends its time; then DIR is configured to
# build from those counts. The caller builds. A folder optimised from the
# same sources is only configured again, keeping its counts (a stale
# profile would leave the changed code unoptimised, and the compiler warns).
set -eu -o pipefail
cd "$(dirname "$0")/.."
mkdir -p "$1"
dir=$(cd "$1" && pwd)
shift
# Under a make (the test command's), its job server sets the pace.
jobs=()
if [ -z "${MAKEFLAGS-}" ]; then
  n=$(nproc); [ "$n" -gt 4 ] && n=4
  jobs=(-j"$n")
fi
# The profile holds for the sources it was taken from: their sum is kept
# beside it, and a change to any of them (or to the options) profiles again.
sources=$( { echo "$@"; find CMakeLists.txt bench/small bench/suite/veskan core memory toplevel \
  eval symbols reader printer streams builtins image shell dos loader -type f | sort | xargs cat; } |
  md5sum | cut -d' ' -f1)
if [ "$(cat "$dir/pgo-profile.done" 2>/dev/null)" = "$sources" ] &&
   grep -q '^VESKAN_PGO:STRING=USE$' "$dir/CMakeCache.txt" 2>/dev/null; then
  cmake -S . -B "$dir" "$@" -DVESKAN_PGO=USE >/dev/null
  exit 0
fi
echo "building $dir instrumented, to profile the interpreter ..."
rm -f "$dir/pgo-profile.done"
find "$dir" -name '*.gcda' -delete
cmake -S . -B "$dir" "$@" -DVESKAN_PGO=GENERATE >/dev/null
cmake --build "$dir" "${jobs[@]}" --target vkload veskan vkinit | { grep -v 'Built target' || true; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dir/vkinit.l" "$work/"
echo "profiling: small versions of the benchmark suite ..."
for p in tak fib goloop lists takl deriv destructive strings symbols plist boyer print; do
  bench/small "$p" >"$work/P.L"
  (cd "$work" && echo '(LOAD "P.L")' | "$dir/vkload" >"$work/out" 2>&1) || true
  grep -q BENCH-OK "$work/out" || { echo "profile run of $p failed:"; tail -5 "$work/out"; exit 1; }
done
echo "$sources" >"$dir/pgo-profile.done"
echo "building $dir from the profile ..."
cmake -S . -B "$dir" "$@" -DVESKAN_PGO=USE >/dev/null
