#!/usr/bin/env bash
# Builds VESKAN and starts the interpreter through the loader; arguments are
# handed to vkload (for example the name of a virtual image).
# Only the programs are built, without the tests, so GoogleTest is not
# needed. The compiler's progress is shown (the first build takes a minute).
set -eu -o pipefail
cd "$(dirname "$0")/.."
scripts/prereqs.sh --programs
[ -f build/CMakeCache.txt ] || echo "configuring build/ ..."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVESKAN_TESTS=OFF >/dev/null
jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4
cmake --build build -j"$jobs" --target vkload veskan vkinit | { grep -v 'Built target' || true; }
cd build
exec ./vkload "$@"
