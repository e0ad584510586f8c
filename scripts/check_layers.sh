#!/usr/bin/env bash
# Fails when the code breaks its layers. The folders form layers, bottom to
# top; a file may include its own folder and the folders below it. tests/
# and bench/ sit above every layer.
#
# Given a build folder, it also reads the symbol tables of the objects the
# build compiled (nm) and fails when an object of one layer refers to a
# function or variable defined in a higher layer that core/upcalls.h does
# not declare. An object's folder is its source's: CMake keeps an object
# at <target>.dir/<folder>/<file>.o under its build folder, so the folder
# is the path component after the one ending in ".dir". A symbol's home is
# the folder whose object defines it strongly (inline functions and
# templates, emitted weakly wherever they are used, have none); objects of
# folders in no layer (tests, bench) neither define nor call.
#
# Usage: scripts/check_layers.sh [source-root [build-folder]]
#        (default: the repository, and no symbol check)
set -eu
root=${1:-"$(dirname "$0")/.."}
build=${2:-}
[ -z "$build" ] || build=$(cd "$build" && pwd)
cd "$root"
LAYERS=(dos core memory symbols printer streams reader eval toplevel image shell builtins loader)
UPCALLS=core/upcalls.h

rank() {
  local i
  for i in "${!LAYERS[@]}"; do
    if [ "${LAYERS[$i]}" = "$1" ]; then echo "$i"; return; fi
  done
  echo -1
}

bad=0
for dir in "${LAYERS[@]}"; do
  [ -d "$dir" ] || continue
  own=$(rank "$dir")
  while IFS= read -r file; do
    while IFS= read -r line; do
      inc=${line#*\"}; inc=${inc%%\"*}
      top=${inc%%/*}
      [ "$top" = "$inc" ] && continue  # same-folder or bare name
      r=$(rank "$top")
      if [ "$r" -lt 0 ]; then
        echo "$file: includes \"$inc\", which is in no layer"
        bad=1
      elif [ "$r" -gt "$own" ]; then
        echo "$file: includes \"$inc\": $top/ lies above $dir/"
        bad=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(find "$dir" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
done

# The names core/upcalls.h declares: every identifier followed by "(" or
# "[" outside comments (a few more than the declarations, never fewer).
upcall_names() {
  [ -f "$UPCALLS" ] || return 0
  sed -e 's|//.*||' "$UPCALLS" | grep -oE '[A-Za-z_][A-Za-z0-9_]*[[:space:]]*[([]' |
    sed -E 's/[[:space:]]*[([]$//' | sort -u
}

if [ -n "$build" ]; then
  mapfile -t objects < <(find "$build" -name '*.o' -path '*.dir/*' | sort)
  if [ "${#objects[@]}" -eq 0 ]; then
    echo "$build: no objects to check (build it first)"
    exit 1
  fi
  # One nm over every object: "object: type name" lines, names demangled
  # (a function as name(parameters), a variable as its name).
  nm -A -C "${objects[@]}" 2>/dev/null |
    awk -v layers="${LAYERS[*]}" -v upcalls="$(upcall_names | tr '\n' ' ')" '
      BEGIN {
        n = split(layers, l, " "); for (i = 1; i <= n; i++) rank[l[i]] = i
        n = split(upcalls, u, " "); for (i = 1; i <= n; i++) declared[u[i]] = 1
      }
      {
        colon = index($0, ":"); obj = substr($0, 1, colon - 1); rest = substr($0, colon + 1)
        if (!match(rest, /^[0-9a-f]* *[A-Za-z] /)) next
        type = substr(rest, RLENGTH - 1, 1); sym = substr(rest, RLENGTH + 1)
        rel = obj; sub(/^.*\.dir\//, "", rel)
        folder = rel; sub(/\/.*$/, "", folder)
        if (!(folder in rank)) next
        if (type ~ /^[TDBR]$/) home[sym] = folder
        else if (type == "U") { nuse++; uobj[nuse] = rel; ufolder[nuse] = folder; usym[nuse] = sym }
      }
      END {
        bad = 0
        for (i = 1; i <= nuse; i++) {
          s = usym[i]
          if (!(s in home) || rank[home[s]] <= rank[ufolder[i]]) continue
          name = s; sub(/\(.*$/, "", name); sub(/^.*::/, "", name)
          if (name in declared) continue
          key = uobj[i] SUBSEP s
          if (key in told) continue
          told[key] = 1
          printf "%s: calls %s, defined in %s/ above %s/, not declared in core/upcalls.h\n", \
            uobj[i], s, home[s], ufolder[i]
          bad = 1
        }
        exit bad
      }' || bad=1
fi
exit $bad
