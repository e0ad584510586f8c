#!/usr/bin/env bash
# Ctrl-Z and fg under an interactive shell on a pseudo-terminal: after each
# stop the terminal is given back to the shell, and after each fg it is in
# raw mode again and the interpreter answers.
# Usage: console_job_control_test.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
[ -x /bin/bash ] || { echo "no /bin/bash: skipped"; exit 0; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
timeout 120 "$build/tests/pty_jobs" "$build/vkload" 40
