#!/usr/bin/env bash
# Images that survive a rebuild. Build A is the build under test, B the same
# sources at -O1 (build-o1/veskan: every return address differs), E build A
# with one builtin appended to its designator registry (tests/veskan_extra).
# - An image saved at the top level by A is continued by B, at start-up and
#   by RESTORE, on the saving machine and on two others: the screen is the
#   one A shows restoring its own image.
# - Ten save/restore cycles that switch builds (and machines) each time.
# - Saves inside a computation are refused by another build with RESTORE's
#   messages and resumed by their own; so are images of another layout or
#   of a registry that the running build's does not extend (E's, for A),
#   while E continues A's.
# Run under the relocation drill too (drill.script.image_rebuild_test).
set -u
build=$(readlink -f "$1")
. "$(dirname "$(readlink -f "$0")")/checks.sh"

# A folder per build: a loader that ends with the interpreter's exit status,
# the build's veskan beside it, vkinit.l.
for b in A B E; do mkdir "$tmp/$b" && cp "$build/tests/vkload_status" "$tmp/$b/vkload" && cp "$build/vkinit.l" "$tmp/$b/"; done
cp "$build/veskan" "$tmp/A/"
cp "$build/build-o1/veskan" "$tmp/B/"
cp "$build/tests/veskan_extra" "$tmp/E/veskan"
cmp -s "$tmp/A/veskan" "$tmp/B/veskan" && fail "builds A and B are the same program"

# run BUILD DIR INPUT [env...] [-- args...]: the screen from the banner on
# (the loader's memory lines differ by machine) in $out, the status in $status.
run() {
  local b=$1 dir=$2 input=$3
  shift 3
  local envs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  out=$(cd "$dir" && printf '%s' "$input" | env ${envs[@]+"${envs[@]}"} timeout 60 "$tmp/$b/vkload" "$@" 2>&1 |
        tr -d '\r' | sed -n '/^Quendrix/,$p'; exit "${PIPESTATUS[1]}")
  status=$?
}
same() {  # what, screen, expected screen
  [ "$2" = "$3" ] || fail "$1: screen
$2
--- expected (build A restoring its own image)
$3"
}
has() { grep -qF -- "$2" <<<"$out" || fail "$1: no \"$2\" in
$out"; }
fresh() { local d; d=$(mktemp -d "$tmp/case.XXXX"); cp "$build/vkinit.l" "$d/"; echo "$d"; }

# ---- A top-level image --------------------------------------------------------
# Data of every kind (a hunk over two segments, a directory, properties, a
# float, a function), loaded from a file, then SAVE typed at the prompt;
# the saving run goes on.
d=$(fresh)
{
  echo "(SETQQ G (1 2 (3 4) \"a string\" 2.5))"
  echo "(PUTPROP 'G 'BLUE 'COLOUR)"
  echo "(MD 'DIR)"
  echo "(CD 'DIR)"
  echo "(SETQQ INSIDE (IN DIR))"
  echo "(CD '/)"
  echo "(SETQ BIG (STRCAT"  # 6000 characters
  for c in a b c d e f g h i j k l m n o p q r s t u v w x; do printf '"%s"\n' "$(printf "%0.s$c" $(seq 250))"; done
  echo "))"
  echo "(PUTD 'FACT '(LAMBDA (N) (COND ((ZEROP N) 1) (T (* N (FACT (- N 1)))))))"
} >"$d/DATA.L"
run A "$d" $'(LOAD "DATA.L")\n(SAVE "W.IMG")\n(PRINT \'SAVED)\n(EXIT)\n'

[ "$status" = 0 ] && [ -f "$d/W.IMG" ] || fail "the saving run: status $status
$out"
has "the saving run" "SAVED"
grep -q "<1 >" <<<"$out" && fail "the saving run has an error: $out"
# What the restored run is asked: its data, a new definition, a collection.
ask="G
(SYSGPROP 'G 'COLOUR)
(LENGTH (EXPLODE BIG))
DIR/INSIDE
(FACT 12)
(PUTD 'TWICE '(LAMBDA (X) (* 2 X)))
(TWICE (FACT 5))
(GC)
(CAR 'ATOM)
(EXIT 3)
"
for profile in "" VESKAN_PC_PSP=0x0400 VESKAN_PC_TOP=0x8000; do
  run A "$d" "$ask" $profile -- W.IMG
  own=$out own_status=$status
  grep -qF "479001600" <<<"$own" || fail "A restoring its own image ($profile): $own"
  run B "$d" "$ask" $profile -- W.IMG
  same "B at start-up ${profile:-(saving machine)}" "$out" "$own"
  [ "$status" = "$own_status" ] || fail "B at start-up $profile: status $status, A's $own_status"
  # By RESTORE typed into a fresh run: the rest of the input goes to the
  # restored run.
  run A "$d" "(RESTORE \"W.IMG\")
$ask" $profile
  own=$out
  run B "$d" "(RESTORE \"W.IMG\")
$ask" $profile
  same "B by RESTORE ${profile:-(saving machine)}" "$out" "$own"
done

# ---- Ten cycles switching builds ------------------------------------------------
# Each cycle restores the last cycle's image with the other build, on the
# next machine of three, adds to a list and saves again at the top level;
# a chain run by A alone gives the screens to compare with.
profiles=("" VESKAN_PC_PSP=0x0400 VESKAN_PC_TOP=0x8000)
d=$(fresh)
mkdir "$d/own"
cp "$d/vkinit.l" "$d/own/"
run A "$d" $'(SETQ L (LIST 0))\n(SAVE "C0.IMG")\n(EXIT)\n'
cp "$d/C0.IMG" "$d/own/"
for i in 1 2 3 4 5 6 7 8 9 10; do
  b=$([ $((i % 2)) = 1 ] && echo B || echo A)
  p=${profiles[$((i % 3))]}
  step="(SETQ L (CONS (+ (CAR L) 1) L))
(SAVE \"C$i.IMG\")
(EXIT)
"
  run A "$d/own" "$step" $p -- "C$((i - 1)).IMG"
  own=$out
  run "$b" "$d" "$step" $p -- "C$((i - 1)).IMG"
  same "cycle $i (build $b ${p:-saving machine})" "$out" "$own"
  has "cycle $i" "($i "
done
run A "$d" $'L\n(EXIT)\n' -- C10.IMG
has "after ten cycles" "(10  9  8  7  6  5  4  3  2  1  0  )"

# ---- Saves inside a computation, and other refusals ---------------------------------
# Each case: the input that saves D.IMG (";;" between lines), then what its
# own build shows resuming it (the rest of the saving computation).
INCOMPATIBLE="***> virtual image created with incompatible version of MIRVANT."
TYPED_INCOMPATIBLE='"***> RESTORE: virtual image created with imcompatible version of MIRVANT.'
refused() {  # what, folder, image, build that refuses
  local what=$1 dir=$2 image=$3 b=$4
  run "$b" "$dir" $'(PRINT \'GOES-ON)\n(EXIT)\n' -- "$image"
  [ "$status" = 1 ] || fail "$what: build $b at start-up: status $status, expected 1"
  [ "$(tail -n 1 <<<"$out")" = "$INCOMPATIBLE" ] || fail "$what: build $b at start-up:
$out"
  run "$b" "$dir" "(RESTORE \"$image\")
(PRINT 'GOES-ON)
(EXIT)
"
  has "$what: build $b by RESTORE" "$TYPED_INCOMPATIBLE"
  has "$what: build $b by RESTORE" "<1 >: (PRINT 'GOES-ON)"
  has "$what: build $b by RESTORE" "GOES-ON"
}
while IFS='|' read -r what input resumed; do
  input=${input//;;/$'\n'}
  d=$(fresh)
  printf '(PRINT (QUOTE LOADED))\n(SAVE "D.IMG")\n(PRINT (QUOTE AFTER-SAVE))\n' >"$d/S.L"
  run A "$d" "$input
(EXIT)
"
  [ -f "$d/D.IMG" ] || { fail "$what: no image saved: $out"; continue; }
  refused "$what" "$d" D.IMG B
  run A "$d" $'(EXIT)\n' -- D.IMG
  has "$what: its own build resumes it" "$resumed"
done <<'EOF'
COND|(COND ((ATOM 'A) (LIST 'COND-GAVE (SAVE "D.IMG"))))|(COND-GAVE T  )
LET|(LET ((X 'LOCAL)) (LIST X (SAVE "D.IMG")))|(LOCAL T  )
APPLY of SAVE|(LIST 'APPLY-GAVE (APPLY 'SAVE '("D.IMG")))|(APPLY-GAVE T  )
break level|(CAR 'ATOM);;(SAVE "D.IMG")|<1 >: 
LOAD|(LIST (QUOTE LOAD-GAVE) (LOAD "S.L"))|(LOAD-GAVE 
toplevel hook|(PUTD 'H '(LAMBDA () (PRINT (LIST 'HOOK-GAVE (SAVE "D.IMG"))) (STATUS 0 NIL)));;(STATUS 0 'H)|(HOOK-GAVE T  )
EOF

# Another layout: a top-level image whose header holds another digest.
d=$(fresh)
run A "$d" $'(SAVE "T.IMG")\n(EXIT)\n'
cp "$d/T.IMG" "$d/L.IMG"
printf '\377' | dd of="$d/L.IMG" bs=1 seek=200 conv=notrunc status=none
refused "another layout" "$d" L.IMG B
# E's registry extends A's: E continues A's image and has its builtin;
# A does not extend E's, and refuses E's image.
extra=$(( ($("$build/mkgolden" designators | wc -l) + 1) * 65536 ))
run E "$d" "(PUTD 'EXTRA-BUILTIN '(CSUBR . $extra))
(LIST 'EXTRA-GAVE (EXTRA-BUILTIN))
(EXIT)
" -- T.IMG
has "E continues A's image" "(EXTRA-GAVE T  )"
run E "$d" $'(SAVE "X.IMG")\n(EXIT)\n'
refused "a registry not extended" "$d" X.IMG A

[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
echo "image rebuild test passed"
