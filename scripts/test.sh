#!/usr/bin/env bash
# Builds everything and runs every test (unit, transcript and script tests).
set -eu
cd "$(dirname "$0")/.."
scripts/prereqs.sh
jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKAN_TESTS=ON -DVESKAN_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"
cd build-test
ctest -j"$jobs" --output-on-failure --timeout 120
