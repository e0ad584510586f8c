#!/usr/bin/env bash
# Virtual images through vkload, each case in a fresh directory: a run that
# saves inside a nested computation and goes on, and runs that resume it,
# on the machine that saved it and on machines laid out differently; the
# RESTORE builtin; refused and damaged images; failed saves that must
# leave an earlier image intact; two saves with no segment carved between.
set -u
build=$(readlink -f "$1")
edit=$build/tests/image_edit
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
# A loader that ends with the interpreter's exit status, beside veskan.
mkdir "$tmp/bin"
cp "$build/veskan" "$build/vkinit.l" "$tmp/bin/"
cp "$build/tests/vkload_status" "$tmp/bin/vkload"
vkload=$tmp/bin/vkload
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run DIR INPUT [env...] [-- args...]: the screen (carriage returns removed)
# in $out, the exit status in $status.
run() {
  local dir=$1 input=$2
  shift 2
  local envs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  out=$(cd "$dir" && printf '%s' "$input" | env ${envs[@]+"${envs[@]}"} timeout 60 "$vkload" "$@" 2>&1 | tr -d '\r'; exit "${PIPESTATUS[1]}")
  status=$?
  # A typed line longer than the console takes would test something else.
  grep -q "Your input was longer" <<<"$out" && fail "a typed line is too long in: $input"
  return 0
}
# The screen from the banner on (the loader's memory lines differ by machine).
from_banner() { sed -n '/^Quendrix/,$p' <<<"$1"; }
expect_status() { [ "$status" = "$2" ] || fail "$1: exit status $status, expected $2"; }
expect_screen() {
  [ "$2" = "$3" ] || fail "$1: screen
$2
--- expected
$3"
}
has() { grep -qF -- "$2" <<<"$out" || fail "$1: no \"$2\" in
$out"; }
lacks() { grep -qF -- "$2" <<<"$out" && fail "$1: \"$2\" in
$out"; }
fresh() { local d; d=$(mktemp -d "$tmp/case.XXXX"); cp "$build/vkinit.l" "$d/"; echo "$d"; }

# ---- The nested computation --------------------------------------------------
# Data of every kind, then SAVE inside a LET inside a CATCH inside F, called
# from LOAD of a file, typed inside a break loop. The saving run goes on.
write_nest() {
  {
    echo "(SETQQ G (1 2 (3 4) \"a string\" 2.5))"
    echo "(PUTPROP 'G 'BLUE 'COLOUR)"
    echo "(MD 'DIR)"
    echo "(CD 'DIR)"
    echo "(SETQQ INSIDE (IN DIR))"
    echo "(CD '/)"
    echo "(SETQ BIG (STRCAT"  # 6000 characters: a hunk over two segments
    for c in a b c d e f g h i j k l m n o p q r s t u v w x; do
      printf '"%s"\n' "$(printf "%0.s$c" $(seq 250))"
    done
    echo "))"
    echo "(PUTD 'F '(LAMBDA (N)"
    echo "  (CATCH 'K"
    echo "    (LET ((X (LIST N 'LOCAL \"text\")))"
    echo "      (PRINT (LIST 'SAVE-GAVE (SAVE \"X.IMG\")))"
    echo "      (PRINT (LIST 'X-IS X))"
    echo "      (THROW K (LIST 'THROWN (+ N 1)))"
    echo "      (PRINT 'NOT-REACHED)))))"
    echo "(PRINT (LIST 'F-GAVE (F 41)))"
    echo "(PRINT 'LOAD-GOES-ON)"
  } >"$1/nest.l"
}
BREAK_PROMPT='"***> CAR: arg is atomic." 
<1 >: '
saving_screen="Quendrix VESKAN(tm) V1.09

reading initialization files...

->(CAR 1)

$BREAK_PROMPT(LOAD \"nest.l\")

(SAVE-GAVE T  ) 
(X-IS (41  LOCAL \"text\" )) 
(F-GAVE (THROWN 42  )) 
LOAD-GOES-ON 
T  
$BREAK_PROMPT(PRINT (QUOTE SAVING-RUN-GOES-ON))

SAVING-RUN-GOES-ON 
SAVING-RUN-GOES-ON 
$BREAK_PROMPT"
nest=$(fresh)
write_nest "$nest"
run "$nest" $'(CAR 1)\n(LOAD "nest.l")\n(PRINT (QUOTE SAVING-RUN-GOES-ON))\n'
expect_status "saving run" 2  # input ends in the break loop
expect_screen "saving run" "$(from_banner "$out")" "$saving_screen"

# The resumed run: SAVE gives T, the rest of the LET runs, the saved CATCH
# takes the THROW, the LOAD ends where the file was left (its stream is
# closed), the saved break loop reads on; then everything is looked at,
# before and after a collection.
resume_input='G
(PLIST (QUOTE G))
(CD (QUOTE DIR))
INSIDE
(CD (QUOTE /))
(STRLEN BIG)
(STRXTRC BIG 5990 5993)
(NULL (GC))
G
(STRXTRC BIG 0 3)
(STATUS 200)
'
step() { printf '%s\n\n%s \n%s' "$1" "$2" "$BREAK_PROMPT"; }
resumed_screen="Quendrix VESKAN(tm) V1.09

(SAVE-GAVE T  ) 
(X-IS (41  LOCAL \"text\" )) 
(F-GAVE (THROWN 42  )) 
T  
$BREAK_PROMPT$(step G '(1  2  (3  4  )"a string" 2.5  )')$(step "(PLIST (QUOTE G))" \
'((COLOUR . BLUE))')$(step "(CD (QUOTE DIR))" 'DIR/')$(step INSIDE '(IN DIR/ )')$(step \
"(CD (QUOTE /))" '/')$(step "(STRLEN BIG)" '6000 ')$(step "(STRXTRC BIG 5990 5993)" \
'"xxxx"')$(step "(NULL (GC))" 'NIL ')$(step G '(1  2  (3  4  )"a string" 2.5  )')$(step \
"(STRXTRC BIG 0 3)" '"aaaa"')$(step "(STATUS 200)" '1 ')"
# The same machine; more and less low area (no low area at all with the
# loader at 0x1400); a smaller top of memory: segments move and every
# reference is translated.
for profile in "" VESKAN_PC_PSP=0x0400 VESKAN_PC_PSP=0x1400 VESKAN_PC_TOP=0x8000; do
  d=$(fresh)
  cp "$nest/X.IMG" "$d/"
  run "$d" "$resume_input" $profile -- X.IMG
  expect_status "resumed ${profile:-as saved}" 2
  expect_screen "resumed ${profile:-as saved}" "$(from_banner "$out")" "$resumed_screen"
done
# Too small for the saved segments: the restore's message, exit 1.
d=$(fresh)
cp "$nest/X.IMG" "$d/"
run "$d" "" VESKAN_PC_TOP=0x5000 -- X.IMG
expect_status "too small a machine" 1
has "too small a machine" "allocate enuf memory."
lacks "too small a machine" "SAVE-GAVE"

# Deeper still: SAVE inside MAPCAR inside a TAGBODY loop inside LET*, in
# the middle of an argument list; and SAVE inside a read macro while the
# reader is halfway through a list. Resumed with segments moved, both
# finish as the saving run did.
deep=$(fresh)
cat >"$deep/deep.l" <<'LISP'
(SETQ R (LET* ((A (LIST 1 2 3)) (B (CONS 'X A)))
  (TAGBODY
    LOOP
    (COND ((NULL A) (GO DONE)))
    (SETQ B (CONS (MAPCAR '(LAMBDA (Y) (IF (= Y 2) (LIST Y (SAVE "D.IMG") (STRLEN (PRNTSTR B))) Y)) A) B))
    (SETQ A (CDR A))
    (GO LOOP)
    DONE)
  B))
(PRINT R)
(PUTD 'SAVER '(RMACRO (N) (LIST N (SAVE "R.IMG"))))
(PRINT '(A B (SAVER 5) C (D E)))
LISP
R_VALUE='((3  )((2  T  34  )3  )(1  (2  T  14  )3  )X 1  2  3  ) '
READ_VALUE='(A B (5  T  )C (D E )) '
run "$deep" $'(LOAD "deep.l")\n'
has "deep saving run" "$R_VALUE
$READ_VALUE
T  "
for profile in "" VESKAN_PC_PSP=0x1400 VESKAN_PC_PSP=0x0400; do
  run "$deep" $'R\n' $profile -- D.IMG
  expect_screen "deep, resumed in MAPCAR ${profile:-as saved}" "$(from_banner "$out")" "Quendrix VESKAN(tm) V1.09

T  
->R

$R_VALUE
->"
  run "$deep" $'R\n' $profile -- R.IMG
  expect_screen "deep, resumed in a read macro ${profile:-as saved}" "$(from_banner "$out")" "Quendrix VESKAN(tm) V1.09

$READ_VALUE
T  
->R

$R_VALUE
->"
done

# SAVE inside the print hook while PRNTSTR captures the output: the
# resumed capture goes on into the (moved) buffer, and the string is made.
d=$(fresh)
run "$d" $'(PUTD (QUOTE HOOK) (QUOTE (LAMBDA (X) (PRINC "[")\n (SAVE "P.IMG") (SYSPRINC X) (PRINC "]"))))\n(STATUS 1 (QUOTE HOOK))\n(SETQ S (PRNTSTR (QUOTE (A B))))\n(STATUS 1 NIL)\n(STRLEN S)\n'
saved_print=$(sed -n '/^->(SETQ S/,$p' <<<"$out" | tail -n +2)
has "saving inside a print into a string" '"[(A'
has "saving inside a print into a string" '->(STRLEN S)

10  '
for profile in "" VESKAN_PC_PSP=0x1400; do
  run "$d" $'(STATUS 1 NIL)\n(STRLEN S)\n' $profile -- P.IMG
  expect_screen "resumed inside a print into a string ${profile:-as saved}" \
    "$(sed -n '/^Quendrix/,$p' <<<"$out" | tail -n +2)" "$saved_print"
done

# An image saved with the high area used up (both cursors gone) is
# restored whole, on the same machine and on a larger one.
d=$(fresh)
run "$d" $'(SETQQ KEEP (1 "two" (3)))\n(ALLOC 3 100)\n(SAVE "FULL.IMG")\n' VESKAN_PC_TOP=0x6000
has "saving a full machine" '->(SAVE "FULL.IMG")

T'
for profile in VESKAN_PC_TOP=0x6000 VESKAN_PC_TOP=0xA000; do
  run "$d" $'KEEP\n(NULL (GC))\nKEEP\n' $profile -- FULL.IMG
  expect_status "full machine restored, $profile" 0
  expect_screen "full machine restored, $profile" "$(from_banner "$out")" 'Quendrix VESKAN(tm) V1.09

T  
->KEEP

(1  "two" (3  )) 
->(NULL (GC))

NIL  
->KEEP

(1  "two" (3  )) 
->'
done

# ---- The RESTORE builtin --------------------------------------------------------
d=$(fresh)
cp "$nest/X.IMG" "$d/"
run "$d" $'(RESTORE "nosuch")\n(RESTORE 5)\n(SAVE (QUOTE X))\n(RESTORE "X.IMG")\n(STATUS 200)\n'
expect_status "RESTORE typed" 2
has "RESTORE typed" '->(RESTORE "nosuch")
***> RESTORE: cannot open file.

NIL'
has "RESTORE typed" '->(RESTORE 5)
***> RESTORE: arg must be a string.

NIL'
has "RESTORE typed" "->(SAVE (QUOTE X))
***> SAVE: arg must be a string.

NIL"
has "RESTORE typed" '->(RESTORE "X.IMG")

(SAVE-GAVE T  ) 
(X-IS (41  LOCAL "text" )) 
(F-GAVE (THROWN 42  )) 
T  
'"$BREAK_PROMPT"'(STATUS 200)

1  '

# RESTORE from a file being loaded, 70 times in one process: the files of
# the run a restore replaces are closed, so none of them is left open.
d=$(fresh)
cp "$nest/X.IMG" "$d/"
echo '(RESTORE "X.IMG")' >"$d/r.l"
run "$d" "$(for _ in $(seq 70); do echo '(LOAD "r.l")'; done; echo '(PRINT (QUOTE ALIVE))')"
has "restored 70 times from a load" '(PRINT (QUOTE ALIVE))

ALIVE'
lacks "restored 70 times from a load" "cannot open"
lacks "restored 70 times from a load" "unable to open"

# ---- Refused and damaged images -------------------------------------------------
# refused NAME DAMAGE MESSAGE: an image changed by "image_edit DAMAGE" (or
# truncated) is refused before any memory is touched: at start-up with the
# message and exit 1; typed, on the error path (here a break loop), and the
# session goes on.
refused() {
  local name=$1 damage=$2 message=$3 d
  d=$(fresh)
  cp "$nest/X.IMG" "$d/"
  if [ "$damage" = truncate ]; then truncate -s -5000 "$d/X.IMG"
  else "$edit" "$damage" "$d/X.IMG" || fail "image_edit $damage"; fi
  run "$d" "" -- X.IMG
  expect_status "$name at start-up" 1
  expect_screen "$name at start-up" "$(from_banner "$out")" "Quendrix VESKAN(tm) V1.09
$message"
  run "$d" $'(RESTORE "X.IMG")\n(CAR (QUOTE (STILL-HERE)))\n'
  has "$name typed" '->(RESTORE "X.IMG")
'
  has "$name typed" "<1 >: (CAR (QUOTE (STILL-HERE)))

STILL-HERE"
}
# Another build's image (one fingerprint byte changed); one cut short; one
# damaged in what a restore reads over the live memory (the static data).
refused "other build" fingerprint "***> virtual image created with incompatible version of MIRVANT."
has "other build typed" '"***> RESTORE: virtual image created with imcompatible version of MIRVANT.
"'
refused "truncated" truncate "***> RESTORE: virtual image file is incomplete."
has "truncated typed" '"***> RESTORE: virtual image file is incomplete.
"'
refused "damaged static data" static "***> RESTORE: virtual image file is damaged."
has "damaged static data typed" '"***> RESTORE: virtual image file is damaged.
"'

# Damage in a segment is reported and the run goes on: a changed byte
# (the segment's sum), a node with a tag no node has.
for damage in segbyte nodetag; do
  d=$(fresh)
  cp "$nest/X.IMG" "$d/"
  "$edit" "$damage" "$d/X.IMG" || fail "image_edit $damage"
  run "$d" $'G\n(NULL (GC))\n(STRLEN BIG)\n' -- X.IMG
  expect_status "damaged: $damage" 2
  has "damaged: $damage" "***> RESTORE: bad segment checksum."
  [ "$damage" = nodetag ] && has "damaged: $damage" "***> RESTORE: bad tag in node."
  has "damaged: $damage" '(1  2  (3  4  )"a string" 2.5  )'
  has "damaged: $damage" "6000"
done

# A string whose text reference names no saved segment: reported and kept;
# reading the text finds no end in the leftover memory above it, and stops
# at the end of memory instead of ending the interpreter.
d=$(fresh)
cp "$nest/X.IMG" "$d/"
"$edit" strtext "$d/X.IMG" || fail "image_edit strtext"
run "$d" $'(NULL (STRLEN (CADDDR G)))\n(CAR G)\n' -- X.IMG
expect_status "string text into no segment" 2
has "string text into no segment" "***> RESTORE(): bad pointer, cannot reconstruct.
bad pointer = ffff0000"
has "string text into no segment" '->(CAR G)

1'

# ---- Failed saves leave the earlier image --------------------------------------
# The write fails halfway: the interpreter (not the loader, which needs a
# file the size of memory) gets a file-size limit, and the signal that
# raises is ignored, so the write reports the error. SAVE says so, gives
# NIL, and the earlier image and no temporary file remain.
d=$(fresh)
cp "$nest/X.IMG" "$d/"
cp "$nest/X.IMG" "$d/earlier"
mkfifo "$d/keys"
(
  cd "$d" && trap '' XFSZ && exec "$vkload" <keys >screen 2>&1
) &
loader=$!
exec 3>"$d/keys"
interp=
for _ in $(seq 600); do
  interp=$(cat /proc/$loader/task/*/children 2>/dev/null | tr -d " ")
  [ -n "$interp" ] && break
  sleep 0.05
done
if [ -n "$interp" ] && prlimit --pid "$interp" --fsize=100000; then
  printf '(SAVE "X.IMG")\n' >&3
  exec 3>&-
  wait "$loader"
  out=$(tr -d '\r' <"$d/screen")
  has "save over a size limit" '***> SAVE: unable to write out'
  has "save over a size limit" '
NIL'
  cmp -s "$d/X.IMG" "$d/earlier" || fail "save over a size limit: the earlier image changed"
  ls "$d" | grep -q '\$\$\$' && fail "save over a size limit: a temporary file is left: $(ls "$d")"
else
  exec 3>&-
  wait "$loader"
  fail "save over a size limit: cannot limit the interpreter's file size"
fi
if [ "$(id -u)" != 0 ]; then
  # Without the right to write (root has it everywhere): a read-only
  # directory, and a read-only image in a writable one.
  mkdir "$d/ro" && cp "$nest/X.IMG" "$d/ro/" && chmod 555 "$d/ro"
  run "$d" $'(SAVE "ro/X.IMG")\n'
  has "read-only directory" '***> SAVE: unable to create the file ro/X.IMG'
  cmp -s "$d/ro/X.IMG" "$d/earlier" || fail "read-only directory: the earlier image changed"
  chmod 444 "$d/X.IMG"
  run "$d" $'(SAVE "X.IMG")\n'
  has "read-only image" '***> SAVE: unable to create the file X.IMG'
  cmp -s "$d/X.IMG" "$d/earlier" || fail "read-only image: the earlier image changed"
fi

# ---- Two saves with no segment carved between ---------------------------------
# The headers and the positions of every segment and of the native stack
# are the same.
d=$(fresh)
run "$d" $'(LIST (SAVE "A.IMG") (SAVE "B.IMG"))\n'
a=$("$edit" layout "$d/A.IMG") || fail "layout of A.IMG"
b=$("$edit" layout "$d/B.IMG") || fail "layout of B.IMG"
[ -n "$a" ] && [ "$a" = "$b" ] || fail "two saves: layouts differ:
$a
--- and
$b"

[ "$failures" = 0 ] && echo "image: all passed"
exit $((failures > 0))
