#!/usr/bin/env bash
# Rewrites the golden lists of tests/golden from a build folder of its own
# (default build-golden, a plain build made here if missing, so that no
# profile-guided or checking set-up is disturbed): the layout of images
# (layout.txt) after an intended change of the static data, a state record
# or an object layout, and the designator registry (designators.txt) after
# builtins were appended. The registry may only grow: when it changed otherwise, the
# list is left as it is and the script fails.
# Usage: scripts/golden.sh [build-dir]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-golden}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKAN_TESTS=ON >/dev/null
fi
cmake --build "$build" -j4 --target mkgolden golden_test >/dev/null
if ! (cd "$build" && ./tests/golden_test --gtest_filter='Designators.RegistryOnlyGrows' >/dev/null); then
  echo "golden.sh: the designator registry changed other than by an addition; nothing rewritten" >&2
  exit 1
fi
write() {  # list, header lines
  local list=$1
  shift
  { printf '%s\n' "$@"; "$build/mkgolden" "$list"; } > "tests/golden/$list.txt.new"
  mv "tests/golden/$list.txt.new" "tests/golden/$list.txt"
}
write designators \
  "# The designator registry as committed: paragraph, name, binding. It may" \
  "# only grow (core/designators.cpp): after appending builtins, run" \
  "#   scripts/golden.sh" \
  "# Any other change fails the designator test and is not written here."
write layout \
  "# The layout of images: records, fields (offset, size) and constants of" \
  "# the static data, its state records and the object layouts. A change" \
  "# here makes the images of other builds unreadable at the top level. After" \
  "# an intended change (a new static-data field, say), run" \
  "#   scripts/golden.sh"
echo "rewrote tests/golden/designators.txt and tests/golden/layout.txt"
