#!/usr/bin/env bash
# Builds VESKAN and starts the interpreter through the loader; arguments are
# handed to vkload (for example the name of a virtual image).
# Only the programs are built, without the tests, so GoogleTest is not
# needed. The compiler's progress is shown (the first build takes a minute).
set -eu -o pipefail
cd "$(dirname "$0")/.."
scripts/prereqs.sh --programs
[ -f build/CMakeCache.txt ] || echo "configuring build/ ..."
# The fastest programs: profile-guided and optimised at link time (the
# first build profiles the interpreter, which adds half a minute).
scripts/build_pgo.sh build -DCMAKE_BUILD_TYPE=Release -DVESKAN_TESTS=OFF -DVESKAN_LTO=ON
jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4
cmake --build build -j"$jobs" --target vkload veskan vkinit | { grep -v 'Built target' || true; }
cd build
exec ./vkload "$@"
