#!/usr/bin/env bash
# vkload's messages and exit statuses on machines of different profiles,
# what it hands down to the interpreter, and veskan started alone.
set -u
build=$(readlink -f "$1")
. "$(dirname "$(readlink -f "$0")")/checks.sh"

# A loader with a stand-in interpreter beside it that reports what it got.
mkdir "$tmp/probe"
cp "$build/vkload" "$tmp/probe/vkload"
cp "$build/tests/pc_probe" "$tmp/probe/veskan"
# A loader with no interpreter beside it.
mkdir "$tmp/alone"
cp "$build/vkload" "$tmp/alone/vkload"
echo data >"$tmp/image.img"
mkdir "$tmp/adir"

report_640="655360  (decimal) bytes of RAM in system
589824  (decimal) bytes available to VESKAN
"

# run NAME EXPECTED_STATUS EXPECTED_SCREEN [env...] -- [args...]
run() {
  local name=$1 want_status=$2 want
  want=$(printf '%s' "$3")
  shift 3
  local envs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  local out status
  out=$(cd "$tmp" && env -u COMSPEC ${envs[@]+"${envs[@]}"} "$vkload" "$@" </dev/null | tr -d '\r'; exit "${PIPESTATUS[0]}")
  status=$?
  [ "$status" = "$want_status" ] || fail "$name: status $status, expected $want_status"
  [ "$out" = "$want" ] || fail "$name: screen
$out
--- expected
$want"
}

# The probe ends with exit code 3, which vkload hands on as its own.
vkload=$tmp/probe/vkload
handed="psp 1801
tail [] cr 1
comm valid loader 1000:0000 size 0800 L 3 top A000
COMSPEC /bin/sh
resize to top-110 0, to top 8"
run default 3 "$report_640
$handed" --

run "image and CONSOLE passed on" 3 "$report_640
psp 1801
tail [ image.img CONSOLE] cr 1
comm valid loader 1000:0000 size 0800 L 3 top A000
COMSPEC /bin/sh
resize to top-110 0, to top 8" -- image.img CONSOLE

run "COMSPEC of the host" 3 "$report_640
psp 1801
tail [] cr 1
comm valid loader 1000:0000 size 0800 L 3 top A000
COMSPEC /bin/bash
resize to top-110 0, to top 8" COMSPEC=/bin/bash --

run "loaded at 0x1500: no low area" 3 "655360  (decimal) bytes of RAM in system
569344  (decimal) bytes available to VESKAN

psp 1801
tail [] cr 1
comm valid loader 1500:0000 size 0300 L 0 top A000
COMSPEC /bin/sh
resize to top-110 0, to top 8" VESKAN_PC_PSP=0x1500 --

run "small machine at 320 KB" 3 "327680  (decimal) bytes of RAM in system
262144  (decimal) bytes available to VESKAN

psp 1801
tail [] cr 1
comm valid loader 1000:0000 size 0800 L 3 top 5000
COMSPEC /bin/sh
resize to top-110 0, to top 8" VESKAN_PC_TOP=20480 --

# Refusals: message and status 1.
run "top below 0x5000" 1 "***> VKLOAD: memory control blocks bashed, or not enough RAM." VESKAN_PC_TOP=0x4FFF --
run "loaded above 0x1500" 1 "655360  (decimal) bytes of RAM in system
569328  (decimal) bytes available to VESKAN

***> VKLOAD: load address too high. aborting..." VESKAN_PC_PSP=0x1501 --
run "missing file" 1 "$report_640
***> VKLOAD: can't find virtual image file." -- nosuch.img
run "missing second file" 1 "$report_640
***> VKLOAD: can't find virtual image file." -- image.img nosuch.img
run "directory is no file" 1 "$report_640
***> VKLOAD: can't find virtual image file." -- adir
long=$(printf 'x%.0s' $(seq 70))
run "command string overflow" 1 "$report_640
***> VKLOAD: command line too long." -- CONSOLE "$long"

# --help and --version answer before anything else, with status 0 (the
# stand-in interpreter, which would end with 3, is not started); any
# other name beginning with dashes is still taken as an image's name.
run "--help" 0 "usage: vkload [IMAGE]
Starts the VESKAN interpreter: without IMAGE it reads vkinit.l, with
IMAGE it continues the run that SAVE wrote into that virtual image.
  vkload --help      prints this text
  vkload --version   prints the version line" -- --help
run "--version" 0 "Quendrix VESKAN(tm) V1.09" -- --version
run "--nosuch is a name" 1 "$report_640
***> VKLOAD: can't find virtual image file." -- --nosuch

# Profiles that are no possible machine are refused by the simulated PC.
for profile in VESKAN_PC_TOP=banana VESKAN_PC_TOP=0x10000 VESKAN_PC_PSP=0x50 "VESKAN_PC_PSP=0x9F80"; do
  err=$(cd "$tmp" && env "$profile" "$vkload" </dev/null 2>&1 >/dev/null)
  status=$?
  [ "$status" = 1 ] || fail "$profile: status $status"
  grep -q "^simulated PC: VESKAN_PC_.* must be a paragraph number" <<<"$err" || fail "$profile: $err"
done

# No interpreter beside the loader: a line saying so, status 1.
vkload=$tmp/alone/vkload
run "no interpreter" 1 "$report_640
***> VKLOAD: unable to execute VESKAN." --

# veskan started alone finds no communication area.
if [ -x "$build/veskan" ]; then
  out=$(cd "$tmp" && "$build/veskan" </dev/null | tr -d '\r'; exit "${PIPESTATUS[0]}")
  status=$?
  [ "$status" = 1 ] || fail "veskan alone: status $status"
  [ "$out" = "Quendrix VESKAN(tm) V1.09
***> MIRVANT.EXE: must run ZELTHOR.EXE first!" ] || fail "veskan alone: screen
$out"
else
  fail "veskan was not built"
fi

[ $failures = 0 ] && echo ok
exit $((failures > 0))
