#!/bin/sh
# Runs one unit-test process in a fresh temporary directory of its own, so
# that tests running in parallel never meet in the files they make. The
# directory is also the process's TMPDIR, so whatever the test makes there
# goes with it, even when the process crashes or is killed.
d=$(mktemp -d) || exit 1
trap 'cd / && rm -rf "$d"' EXIT
trap 'exit 143' TERM INT HUP
cd "$d" || exit 1
TMPDIR=$d "$@"
