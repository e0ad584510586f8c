#!/usr/bin/env bash
# Builtins that go on after a warning or an error handled by a hook: the
# hook's SAVE is restored on machines laid out differently, and the run
# resumed inside the hook finishes the builtin with what it kept. Each case
# runs with the drill off, at every list evaluation and at every second
# one; each image is restored on the machine that saved it, with no low
# area (VESKAN_PC_PSP=0x0C00) and with less memory (VESKAN_PC_TOP=0x9000).
set -u
build=$(readlink -f "$1")
. "$(dirname "$(readlink -f "$0")")/checks.sh"

# The cases: the hook (warning or error), a definition, the form, and the
# line its value prints as.
WH="(PUTD 'WH '(LAMBDA (M) (SAVE \"Z.IMG\") 7))
(STATUS 7 'WH)"
EH="(PUTD 'EH '(LAMBDA (M) (SAVE \"Z.IMG\") 100))
(STATUS 3 'EH)"
cases=(
  "SET|WH||(SET 5 (LIST 'A 'B 'C))|(A B C ) "
  "SET of a symbol|WH||(SET 5 'ZORKSYM)|ZORKSYM "
  "&KEY supplied-p|WH|(PUTD 'F '(LAMBDA (&KEY (A 1 T) (B 2 NIL) (C 3 NIL)) (LIST A B C)))|(F ':A 10 ':B 20 ':C 30)|(10  20  30  ) "
  "+|EH||(+ 1 'A 2 3 4)|109  "
)

# run DIR INPUT [env...]: the screen, carriage returns removed, in $out.
run() {
  local dir=$1 input=$2
  shift 2
  out=$(cd "$dir" && printf '%s\n' "$input" | env "$@" timeout 60 "$build/vkload" ${image:+"$image"} 2>&1 | tr -d '\r')
}
# True when the screen has the value line.
shows() { grep -qxF -- "$1" <<<"$out"; }

for c in "${cases[@]}"; do
  IFS='|' read -r name hook def form value <<<"$c"
  setup=${!hook}$'\n'$def
  for drill in "" 1 2; do
    d=$(mktemp -d "$tmp/case.XXXX")
    cp "$build/vkinit.l" "$d/"
    denv=()
    [ -n "$drill" ] && denv=(VESKAN_PC_DRILL="$drill")
    image=
    run "$d" "$setup
$form
(EXIT)" "${denv[@]}"
    shows "$value" || fail "$name, drill '${drill:-off}', the saving run: no \"$value\" in
$out"
    [ -f "$d/Z.IMG" ] || { fail "$name: no image saved"; continue; }
    for profile in "" VESKAN_PC_PSP=0x0C00 VESKAN_PC_TOP=0x9000; do
      image=Z.IMG
      run "$d" "(EXIT)" "${denv[@]}" ${profile:+"$profile"}
      image=
      shows "$value" || fail "$name, drill '${drill:-off}', restored on '${profile:-the same machine}': no \"$value\" in
$out"
    done
  done
done
[ "$failures" = 0 ] || exit 1
