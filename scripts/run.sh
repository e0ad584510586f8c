#!/usr/bin/env bash
# Builds VESKAN and starts the interpreter through the loader; arguments are
# handed to vkload (for example the name of a virtual image).
set -eu
cd "$(dirname "$0")/.."
scripts/prereqs.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVESKAN_TESTS=OFF >/dev/null
jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4
cmake --build build -j"$jobs" --target vkload veskan vkinit >/dev/null
cd build
exec ./vkload "$@"
