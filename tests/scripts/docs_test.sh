#!/usr/bin/env bash
# Runs every example of the documentation.
#
# Each ```session block of docs/guide.md and README.md is typed at vkload
# and must be the exact screen. The keys are what follows each prompt of the block ("->",
# "<n >: " and the continuation prompt "n ->"). The screen is compared from
# the first prompt on, or from the banner when the block starts before the
# first prompt; the prompt left waiting at the end of the input is not
# part of it. The info string may give NAME=value settings of the machine
# profile and then arguments for vkload: ```session VESKAN_PC_TOP=0x6000 x.img
# A ```keys block gives the keys of the session after it, for screens
# whose prompts do not show them all (a line longer than the console
# takes, continuation lines). A ```file
# NAME block writes NAME (a file of lib/ must be shown as it is). The
# blocks of one document run in order in one directory, which holds the
# libraries of lib/, so a session sees them and the files written before.
#
# The example programs run both ways: typed at vkload (examples/NAME.in as
# its input), where the screen must be examples/NAME.out exactly, and
# loaded with LOAD, which must read the whole file without a message and
# answer T.
# Usage: docs_test.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$(readlink -f "$0")")/checks.sh"

# Splits a document into numbered blocks: BLOCKS/n.kind (session or file),
# BLOCKS/n.info (the rest of the info string) and BLOCKS/n.text.
split_blocks() {
  awk -v out="$2" '
    /^```(session|file|keys)( |$)/ {
      n++; kind = $1; sub(/^```/, "", kind)
      info = $0; sub(/^```[a-z]+ ?/, "", info)
      print kind > (out "/" n ".kind"); print info > (out "/" n ".info")
      printf "" > (out "/" n ".text"); inblock = 1; next
    }
    inblock && /^```$/ { inblock = 0; next }
    inblock { print >> (out "/" n ".text") }
  ' "$1"
}

# The keys of a session: the text after each prompt.
keys_of() {
  sed -n -e 's/^->//p' -e 's/^<[0-9][0-9]* >: //p' -e 's/^[0-9][0-9]* ->//p' "$1"
}

run_session() {
  local block=$1 dir=$2 name=$3
  local envs=() args=() tok
  for tok in $(cat "$block.info"); do
    if [ ${#args[@]} = 0 ] && [[ $tok == *=* ]]; then envs+=("$tok"); else args+=("$tok"); fi
  done
  [ -f "$block.keys" ] || keys_of "$block.text" >"$block.keys"
  (cd "$dir" && env ${envs[@]+"${envs[@]}"} timeout 60 "$build/vkload" ${args[@]+"${args[@]}"} \
     <"$block.keys" 2>&1) | tr -d '\r' >"$block.screen"
  # The prompt left waiting when the keys ran out.
  awk '{ l[NR] = $0 } END {
         last = NR; if (l[last] ~ /^(->|<[0-9]+ >: )$/) last--
         for (i = 1; i <= last; i++) print l[i] }' "$block.screen" >"$block.shown"
  if head -n1 "$block.text" | grep -q '^->'; then
    sed -n '/^->/,$p' "$block.shown" >"$block.actual"
  else
    cp "$block.shown" "$block.actual"
  fi
  if ! cmp -s "$block.text" "$block.actual"; then
    fail "$name: the screen differs (- in the document, + shown):"
    diff -u "$block.text" "$block.actual" | tail -n +3
  fi
}

check_document() {
  local doc=$1 blocks=$tmp/blocks.$2 dir=$tmp/run.$2
  mkdir -p "$blocks" "$dir"
  # The optional libraries, as in the build folder.
  cp "$src"/lib/*.l "$dir"/
  split_blocks "$doc" "$blocks"
  local n=1
  while [ -f "$blocks/$n.kind" ]; do
    local line
    line=$(grep -n '^```\(session\|file\|keys\)' "$doc" | sed -n "${n}p" | cut -d: -f1)
    case $(cat "$blocks/$n.kind") in
      file)
        name=$(cat "$blocks/$n.info")
        cp "$blocks/$n.text" "$dir/$name"
        # A file of lib/ shown in a document is shown whole, as it is.
        if [ -f "$src/lib/$name" ] && ! cmp -s "$src/lib/$name" "$dir/$name"; then
          fail "$(basename "$doc") line $line: $name differs from lib/$name"
        fi ;;
      keys) cp "$blocks/$n.text" "$blocks/$((n + 1)).keys" ;;
      session) run_session "$blocks/$n" "$dir" "$(basename "$doc") line $line" ;;
    esac
    n=$((n + 1))
  done
  echo "$(basename "$doc"): $((n - 1)) blocks"
}

check_examples() {
  count=0
  for input in "$src"/examples/*.in; do
    name=$(basename "$input" .in)
    count=$((count + 1))
    dir=$tmp/$name
    mkdir "$dir"
    (cd "$dir" && timeout 60 "$build/vkload" <"$input" 2>&1) | tr -d '\r' >"$dir/typed"
    if ! cmp -s "$src/examples/$name.out" "$dir/typed"; then
      fail "$name typed: the screen differs from $name.out (- expected, + shown):"
      diff -u "$src/examples/$name.out" "$dir/typed" | tail -n +3
    fi
    cp "$input" "$dir/$name.in"
    (cd "$dir" && printf '(LOAD "%s.in")\n' "$name" | timeout 60 "$build/vkload" 2>&1) |
      tr -d '\r' >"$dir/loaded"
    if grep -q '\*\*\*>' "$dir/loaded" || ! tail -n 3 "$dir/loaded" | grep -qx 'T  '; then
      fail "$name loaded: not read to its end without a message:"
      tail -n 20 "$dir/loaded"
    fi
  done
  [ "$count" -gt 0 ] || fail "no examples found"
  echo "examples: $count, each typed and loaded"
}

# The examples of a reference, `form` → `text`: each form is typed at one
# vkload, and the text must be exactly what the screen then shows, blanks
# inside included, after the line end that PRINT puts before a value and
# without the blanks at its end (every value is followed by one). An
# error hook makes a failing form print *ERROR* instead of opening a
# break loop. Prints a line for each difference; fails when there is one.
check_reference() {
  local doc=$1 dir=$2
  mkdir -p "$dir"
  tr '\n' ' ' <"$doc" | grep -o '`[^`]*` → `[^`]*`' >"$dir/pairs"
  {
    echo "(PUTD 'EXAMPLE-HOOK '(LAMBDA (M) '*ERROR*))"
    echo "(STATUS 3 'EXAMPLE-HOOK)"
    sed 's/^`\([^`]*\)` → `[^`]*`$/\1/' "$dir/pairs"
  } >"$dir/keys"
  (cd "$dir" && timeout 60 "$build/vkload" <"$dir/keys" 2>&1) | tr -d '\r' >"$dir/screen"
  [ -s "$dir/pairs" ] || { echo "FAIL: no examples found in $(basename "$doc")"; return 1; }
  # One record per line typed: what the screen shows after its echo.
  awk -v pairs="$dir/pairs" '
    /^(->|<[0-9]+ >: )/ { n++; next }
    n { out[n] = out[n] $0 "\n" }
    END {
      k = 0
      while ((getline line < pairs) > 0) {
        k++; shown = out[k + 2]
        sub(/^\n+/, "", shown); sub(/[ \n]+$/, "", shown)
        want = line; sub(/^`[^`]*` → `/, "", want); sub(/`$/, "", want)
        if (shown != want) {
          printf "FAIL: reference example %s\n  the screen shows: %s\n", line, shown
          bad++
        }
      }
      exit bad ? 1 : 0
    }' "$dir/screen" || return 1
  echo "$(basename "$doc"): $(wc -l <"$dir/pairs") examples"
}

# The reference's index: each entry has an anchor just before its heading
# and a link to it in the index, every link of the index leads to an
# anchor, and each function the everyday library makes global is in the
# index and in the guide's table of the library.
check_index() {
  local ref=$src/docs/reference.md dir=$tmp/index
  mkdir -p "$dir"
  awk '/^### / && prev !~ /^<a id="e-[^"]*"><\/a>$/ { print "FAIL: no anchor before " $0 ": line " NR }
       { prev = $0 }' "$ref" >"$dir/problems"
  sed -n 's/^<a id="\(e-[^"]*\)"><\/a>$/\1/p' "$ref" | sort >"$dir/ids"
  sed -n '/^## Index$/,$p' "$ref" | grep -o '](#e-[^)]*)' | sed 's/^](#//; s/)$//' | sort >"$dir/links"
  comm -23 "$dir/ids" "$dir/links" | sed 's/^/FAIL: not in the index: /' >>"$dir/problems"
  comm -13 "$dir/ids" "$dir/links" | sed 's/^/FAIL: index link to no entry: /' >>"$dir/problems"
  if [ -s "$dir/problems" ]; then
    cat "$dir/problems"
    failures=$((failures + 1))
  fi
  local name count=0
  for name in $(grep '^(GLOBAL ' "$src/lib/everyday.l" | tr -d "()'" | sed 's/^GLOBAL//'); do
    count=$((count + 1))
    grep -qF "[$name](guide.md#the-everyday-library) (lib)" "$ref" || fail "library function $name not in the index"
    grep -qE "^\| .*\`\($name[ )]" "$src/docs/guide.md" || fail "library function $name not in the guide's table"
  done
  echo "reference.md index: $(wc -l <"$dir/ids") entries, $count library functions"
}

# The comparisons themselves must catch a wrong example: a copy of each
# document with one planted (a float's printed form as another Lisp would
# show it, which the screen does not) has to fail.
check_planted() {
  local planted=$tmp/planted start=$failures
  mkdir -p "$planted"
  sed 's/`(+ 1 2)` → `3`/`(+ 1 2)` → `3.0`/' "$src/docs/reference.md" >"$planted/reference.md"
  cmp -s "$src/docs/reference.md" "$planted/reference.md" && fail "nothing planted in reference.md"
  check_reference "$planted/reference.md" "$planted/reference" >"$planted/reference.out" &&
    fail "a wrong example planted in reference.md was not caught"
  grep -q '^FAIL: reference example `(+ 1 2)` → `3.0`' "$planted/reference.out" ||
    fail "the planted example is not the one reported: $(cat "$planted/reference.out")"
  sed '0,/^144  $/s//144.0  /' "$src/docs/guide.md" >"$planted/guide.md"
  cmp -s "$src/docs/guide.md" "$planted/guide.md" && fail "nothing planted in guide.md"
  local before=$failures caught
  check_document "$planted/guide.md" planted >"$planted/guide.out"
  caught=$((failures - before))
  failures=$before
  [ $caught -gt 0 ] || fail "a wrong session planted in guide.md was not caught"
  [ $failures -gt "$start" ] || echo "planted wrong examples: each caught"
}

check_document "$src/docs/guide.md" guide
check_document "$src/README.md" readme
check_examples
check_reference "$src/docs/reference.md" "$tmp/reference" || failures=$((failures + 1))
check_index
check_planted
[ $failures = 0 ] || { echo "$failures failures"; exit 1; }
