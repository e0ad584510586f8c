#!/usr/bin/env bash
# The shell escape through vkload: machines laid out so that the top run of
# the high area is moved down, written to the swap file alone or with the
# node segments, or memory is too short; data in node and hunk segments is
# the same after the command and a collection, and the swap file is gone.
# Then what a command can do (files, its exit, changing directory,
# RETOUCH.L), the amount SHELL asks for, and the command line from COMSPEC.
# Usage: shell_test.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A long list in node segments and strings of a thousand characters in hunk
# segments; SUM walks every cell of the list.
cat >"$work/data.l" <<'EOF'
(PUTD (QUOTE SUM) (QUOTE (LAMBDA (X &AUX (S 0)) (BLOCK NIL (LOOP (COND ((NULL X) (RETURN S))) (SETQ S (+ S (CAR X)) X (CDR X)))))))
(SETQ N 0 BIG NIL STRS NIL)
(BLOCK NIL (LOOP (COND ((= N 1000) (RETURN))) (SETQ BIG (CONS N BIG) N (+ N 1))))
(SETQ W "A string of forty characters in a hunk.")
(BLOCK NIL (LOOP (COND ((= N 1008) (RETURN))) (SETQ STRS (CONS (PRNTSTR (LIST N W W W W W W W W W W W W W W W W W W W W W W W W)) STRS) N (+ N 1))))
EOF

# session NAME [VAR=value...] <keys: vkload in a fresh directory $dir on a
# machine of that profile; the screen goes to $dir/screen.
session() {
  local name=$1
  shift
  dir=$work/$name
  mkdir -p "$dir"
  cp "$work/data.l" "$dir/"
  (cd "$dir" && env "$@" timeout 60 "$build/vkload" >"$dir/.raw" 2>&1)
  status=$?
  tr -d '\r' <"$dir/.raw" >"$dir/screen"
}

# value N LINE: what the screen shows after LINE was typed the Nth time,
# up to the next prompt, without empty lines and trailing blanks.
value() {
  awk -v line="->$2" -v n="$1" '
    $0 == line { seen++; if (seen == n) { on = 1; next } }
    on && /^->/ { exit }
    on { sub(/ +$/, ""); if ($0 != "") print }' "$dir/screen"
}

# The swap file a command sees (its size in bytes), or "none".
report='if [ -f mirvant.swp ]; then wc -c <mirvant.swp; else echo none; fi >seen'

# Data shown before the escape, after it and after a collection must agree.
check_data() {
  local what=$1 sum strs
  sum=$(value 1 "(SUM BIG)")
  strs=$(value 1 "STRS")
  [ "$sum" = 499500 ] || fail "$what: the list's sum before: [$sum]"
  case $strs in *'("(1007  A string of forty characters in a hunk.'*) ;; *) fail "$what: no strings before" ;; esac
  for n in 2 3; do
    [ "$(value $n "(SUM BIG)")" = "$sum" ] || fail "$what: the list differs (showing $n)"
    [ "$(value $n "STRS")" = "$strs" ] || fail "$what: the strings differ (showing $n)"
  done
  case $(value 2 "(GC)") in [0-9]*) ;; *) fail "$what: collection after the escape: $(value 2 "(GC)")" ;; esac
  [ -e "$dir/mirvant.swp" ] && fail "$what: the swap file is left"
}

# Size of the swap file holding the top run, and the node segments too,
# from the segment map: the top run is what lies above the last unused
# segment, and that unused segment is written with it.
map_sizes() {
  awk '/^[A-Z]+ +[0-9a-f]+\(hex\)$/ { n++; type[n] = $1; if ($1 == "UNALLOC") last = n; if ($1 == "NODES") nodes++ }
       END { top = n - last + 1; print top * 4096, (top + nodes) * 4096 }' "$dir/screen"
}

# The data made and shown before an escape, shown after it and after a
# collection (what check_data compares).
before='(LOAD "data.l")
(SUM BIG)
STRS
(GC)'
after='(SUM BIG)
STRS
(GC)
(SUM BIG)
STRS'

# ---- Each way of saving memory, through the console's "!" escape ---------
# NAME WAY PROFILE...: the machine of that profile must take that way
# (moved, top, both or short); without a low area the console's own
# control block lies in the top run.
for c in "moved moved VESKAN_PC_TOP=0xA000" "top top VESKAN_PC_TOP=0x8400" \
         "both both VESKAN_PC_TOP=0x7000" "nolow both VESKAN_PC_TOP=0x7000 VESKAN_PC_PSP=0x1500" \
         "short short VESKAN_PC_TOP=0x6000"; do
  set -- $c
  name=$1 way=$2
  shift 2
  session "$name" "$@" <<EOF
$before
(MEMREPORT 1)
!$report
$after
EOF
  read -r top_bytes both_bytes < <(map_sizes)
  case $way in
    moved) want=none ;;
    top) want=$top_bytes ;;
    both) want=$both_bytes ;;
    short) want="" ;;
  esac
  got=$(cat "$dir/seen" 2>/dev/null)
  [ "$got" = "$want" ] || fail "$name: the command saw the swap file [$got], expected [$want]"
  shown=$(value 1 "!$report")
  if [ "$way" = short ]; then
    [ "$shown" = "***> SHELL: unable to allocate enough RAM.
T" ] || fail "$name: the escape showed [$shown]"
  else
    [ "$shown" = T ] || fail "$name: the escape showed [$shown]"
  fi
  check_data "$name"
done

# ---- A command meddling with the swap file ----------------------------------
# Deleted while the command runs, the file is still read back (the program
# holds it open) and only its deletion afterwards fails.
session deleted VESKAN_PC_TOP=0x8400 <<EOF
$before
!rm mirvant.swp
$after
EOF
[ "$(value 1 "!rm mirvant.swp")" = "***> swpspace(): unable to delete swap file.
T" ] || fail "deleted swap file: the escape showed [$(value 1 "!rm mirvant.swp")]"
check_data deleted
# Emptied, or changed in place (a string's bytes overwritten), it no longer
# holds the memory: the interpreter ends there with status 1, and the swap
# file goes too. Where the segments were only moved, the same command finds
# no file and the data is intact.
cat >"$work/overwrite.sh" <<'EOF'
#!/bin/sh
# Overwrites the first "ijklmnop" in the swap file with "XYZ".
[ -f mirvant.swp ] || exit 0
at=$(grep -obUa ijklmnop mirvant.swp | head -n 1 | cut -d: -f1)
[ -n "$at" ] && printf XYZ | dd of=mirvant.swp bs=1 seek="$at" conv=notrunc 2>/dev/null
EOF
chmod +x "$work/overwrite.sh"
for c in "emptied : >mirvant.swp" "changed $work/overwrite.sh"; do
  name=${c%% *} command=${c#* }
  session "$name" <<EOF
$before
(SETQ S (STRCAT "abcdefghij" "klmnopqrstuvwxyz"))
(SHELL "$command" 266240)
(SETQ NEVER 1)
EOF
  [ "$(tail -n 1 "$dir/screen")" = "***> SHELL: unable to read swap file." ] ||
    fail "$name swap file: the screen ends with [$(tail -n 1 "$dir/screen")]"
  [ "$status" = 1 ] || fail "$name swap file: exit status $status"
  [ -e "$dir/mirvant.swp" ] && fail "$name swap file: the file is left"
done
session unchanged <<EOF
$before
(SETQ S (STRCAT "abcdefghij" "klmnopqrstuvwxyz"))
(SHELL "$work/overwrite.sh")
S
$after
EOF
[ "$(value 1 S)" = '"abcdefghijklmnopqrstuvwxyz"' ] || fail "moved: the string is [$(value 1 S)]"
check_data unchanged

# Ended by a signal while its memory is in the swap file, the interpreter
# deletes the file on its way out.
dir=$work/killed
mkdir -p "$dir"
printf '%s\n' "(SHELL \"touch started; sleep 30\" 266240)" >"$dir/keys"
(cd "$dir" && exec timeout 60 "$build/vkload" <keys >/dev/null 2>&1) &
loader=$!
for i in $(seq 600); do
  [ -e "$dir/started" ] && break
  sleep 0.05
done
[ -e "$dir/mirvant.swp" ] || fail "killed: no swap file while the command runs"
kill -TERM "$(pgrep -P "$(pgrep -P "$loader" -x vkload)" -x veskan)"
wait "$loader"
[ -e "$dir/mirvant.swp" ] && fail "killed: the swap file is left"

# ---- High area exhausted: the amount asked for is what is saved -------------
# Every segment the command's memory covers goes to the swap file, so its
# size shows the amount: bytes / 16 paragraphs, in whole segments.
session exhausted <<EOF
$before
(ALLOC 3 200)
(SHELL "wc -c <mirvant.swp >s15" 15)
(SHELL "wc -c <mirvant.swp >s4096" 4096)
(SHELL "wc -c <mirvant.swp >s4112" 4112)
(SHELL "wc -c <mirvant.swp >s160000" 160000)
(SHELL "wc -c <mirvant.swp >sdefault")
$after
EOF
for c in "s15 0" "s4096 4096" "s4112 8192" "s160000 163840" "sdefault 163840"; do
  set -- $c
  got=$(cat "$dir/$1" 2>/dev/null)
  [ "$got" = "$2" ] || fail "exhausted: $1 saw a swap file of [$got] bytes, expected $2"
done
check_data exhausted

# ---- What a command can do ----------------------------------------------------
session commands <<'EOF'
(SHELL "echo made >made.txt; exit 3")
(SETQ AFTER (QUOTE ALIVE))
(SHELL "mkdir -p sub && cd sub && echo in >inner.txt")
(SHELL "pwd -P >where.txt")
(SHELL "echo '(SETQ R 42)' >RETOUCH.L")
R
!echo '(SETQ R2 (QUOTE BANG))' >RETOUCH.L
R2
(SHELL "no-such-command-anywhere 2>/dev/null")
(SHELL "x" 1.5)
(SHELL 5)
EOF
[ "$(value 1 '(SHELL "echo made >made.txt; exit 3")')" = T ] || fail "a command's exit: $(value 1 '(SHELL "echo made >made.txt; exit 3")')"
[ "$(cat "$dir/made.txt" 2>/dev/null)" = made ] || fail "the command's file is missing"
[ "$(value 1 "(SETQ AFTER (QUOTE ALIVE))")" = ALIVE ] || fail "the interpreter did not go on after the command's exit"
[ -f "$dir/sub/inner.txt" ] || fail "the command did not run in its own directory"
[ "$(cat "$dir/where.txt" 2>/dev/null)" = "$(cd "$dir" && pwd -P)" ] || fail "the interpreter's directory changed: $(cat "$dir/where.txt")"
[ "$(value 1 R)" = 42 ] || fail "RETOUCH.L from SHELL not loaded: $(value 1 R)"
[ "$(value 1 R2)" = BANG ] || fail "RETOUCH.L from ! not loaded: $(value 1 R2)"
[ -e "$dir/RETOUCH.L" ] && fail "RETOUCH.L is left"
[ "$(value 1 '(SHELL "no-such-command-anywhere 2>/dev/null")')" = T ] || fail "a failing command was not started"
grep -qF '***> SHELL: 2nd arg must be an integer.' "$dir/screen" || fail "no message for a size that is no integer"
grep -qF '***> SHELL: 1st arg must be a string.' "$dir/screen" || fail "no message for a command that is no string"

# ---- The command line from COMSPEC ---------------------------------------------
mkdir -p "$work/comspec"
printf '#!/bin/sh\n{ printf "<"; for a in "$@"; do printf "[%%s]" "$a"; done; echo ">"; } >>args\n' >"$work/comspec/cs"
chmod +x "$work/comspec/cs"
session comspec COMSPEC=./cs <<'EOF'
(SHELL "")
(SHELL "echo hi")
!
!echo a  b
(SHELL "" 16)
EOF
want='<>
<[-c][echo hi]>
<>
<[-c][echo a  b]>
<>'
[ "$(cat "$dir/args" 2>/dev/null)" = "$want" ] || fail "COMSPEC got the arguments
$(cat "$dir/args" 2>/dev/null)
--- expected
$want"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "shell escape: all paths pass"
