#!/bin/sh
# Runs one unit-test process in a fresh temporary directory of its own, so
# that tests running in parallel never meet in the files they make.
d=$(mktemp -d) || exit 1
cd "$d" || exit 1
"$@"
rc=$?
cd / && rm -rf "$d"
exit $rc
