#!/usr/bin/env bash
# Runs one transcript test: run_transcript.sh VKLOAD test.in
#
# VKLOAD runs in a fresh temporary directory with test.in on its standard
# input. Beside test.in: test.out is the exact screen expected (carriage
# returns are removed from the output before comparing), test.status the
# expected exit status (default 0), test.args the arguments for vkload (one
# line, split on blanks), test.env lines NAME=value for the machine profile.
set -u
vkload=$(readlink -f "$1")
input=$(readlink -f "$2")
base=${input%.in}
name=$(basename "$base")
[ -f "$base.out" ] || { echo "$name: missing $base.out"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

args=()
[ -f "$base.args" ] && read -r -a args <"$base.args"
envs=()
if [ -f "$base.env" ]; then
  while IFS= read -r line; do
    [ -n "$line" ] && envs+=("$line")
  done <"$base.env"
fi

(cd "$work" && env ${envs[@]+"${envs[@]}"} timeout 60 "$vkload" ${args[@]+"${args[@]}"} \
   <"$input" >"$work/.screen" 2>"$work/.stderr")
status=$?
tr -d '\r' <"$work/.screen" >"$work/.actual"

rc=0
if ! cmp -s "$work/.actual" "$base.out"; then
  echo "$name: screen differs from $name.out (- expected, + actual):"
  diff -u "$base.out" "$work/.actual" | tail -n +3
  rc=1
fi
want=0
[ -f "$base.status" ] && want=$(tr -d ' \n' <"$base.status")
if [ "$status" != "$want" ]; then
  echo "$name: exit status $status, expected $want"
  [ -s "$work/.stderr" ] && { echo "stderr:"; cat "$work/.stderr"; }
  rc=1
fi
exit $rc
