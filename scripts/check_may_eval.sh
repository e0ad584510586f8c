#!/usr/bin/env bash
# Fails when a function declared in a header may evaluate Lisp and its
# declaration is not marked VK_MAY_EVAL (core/upcalls.h). "May evaluate"
# is read off the compiler's call graph (g++ -fcallgraph-info, the sources
# compiled without optimisation so that no call is folded away): a
# function may evaluate when a chain of direct calls leads from it to eval,
# an error or warning (whose hook runs), the keyboard service, SAVE or
# RESTORE; a chain through a function that never returns ([[noreturn]])
# ends there, as its caller never goes on. Calls through pointers (the
# builtin table, visitors) are not followed. A header function is checked
# wherever a call to it is compiled in another file, so one that only its
# own file calls is not checked.
# Usage: scripts/check_may_eval.sh [source-root]   (default: the repository)
set -eu
root=${1:-"$(dirname "$0")/.."}
cd "$root"
cxx=${CXX:-g++}
DIRS=(core memory symbols printer streams reader eval toplevel image shell builtins)
ROOTS='eval error error3 warning kbdservice RESTORE SAVE'

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! echo 'int main(){}' | "$cxx" -x c++ -fcallgraph-info -c - -o "$tmp/probe.o" 2>/dev/null; then
  echo "check_may_eval: $cxx cannot write call graphs (-fcallgraph-info needs GCC 10 or later)"
  exit 1
fi

mapfile -t sources < <(for d in "${DIRS[@]}"; do [ -d "$d" ] && find "$d" -name '*.cpp' ! -name '*main.cpp'; done | sort)
[ "${#sources[@]}" -gt 0 ] || { echo "check_may_eval: no sources under $PWD"; exit 1; }
# image/layout.cpp includes a list the build generates (mkfields): rows of
# data, no calls, so one row stands in for it here.
mkdir -p "$tmp/generated"
echo 'RECORD(StaticData)' >"$tmp/generated/layout_fields.inc"
# One object (and call graph) per source, named after its path.
printf '%s\n' "${sources[@]}" |
  xargs -P "$(nproc)" -I{} sh -c 'o=$(echo "$1" | tr / _); exec "$2" -std=c++20 -O0 -fcallgraph-info -I. -I"$3/generated" -c "$1" -o "$3/$o.o"' _ {} "$cxx" "$tmp" ||
  { echo "check_may_eval: the sources do not compile"; exit 1; }

cat "$tmp"/*.ci | awk -v roots="$ROOTS" '
  function field(s, name,   i, r) {
    i = index(s, name ": \""); if (!i) return ""
    r = substr(s, i + length(name) + 3); return substr(r, 1, index(r, "\"") - 1)
  }
  # The source line a location "file:line:column" names.
  function srcline(loc,   n, p, file, line, l, i) {
    n = split(loc, p, ":"); if (n < 3) return ""
    file = p[1]; for (i = 2; i <= n - 2; i++) file = file ":" p[i]
    line = p[n - 1] + 0
    if (!((file, line) in text)) {
      l = ""; i = 0
      while ((getline s < file) > 0) if (++i == line) { l = s; break }
      close(file); text[file, line] = l
    }
    return text[file, line]
  }
  BEGIN { n = split(roots, r, " "); for (i = 1; i <= n; i++) isroot[r[i]] = 1 }
  /^node: / {
    t = field($0, "title"); lab = field($0, "label")
    k = index(lab, "\\n"); sig = substr(lab, 1, k - 1); loc = substr(lab, k + 2)
    sub(/^\.\//, "", loc)
    sigof[t] = sig
    if (loc ~ /\.h:[0-9]+:[0-9]+$/ && loc !~ /^(tests|bench|dos)\//) hloc[t] = loc
    if (loc != "" && srcline(loc) ~ /\[\[noreturn\]\]/) noret[t] = 1
    name = sig; sub(/\(.*/, "", name); sub(/.* /, "", name)
    if (name in isroot && t ~ /^_Z/) { queue[++qn] = t; seen[t] = 1 }
    next
  }
  /^edge: / { s = field($0, "sourcename"); d = field($0, "targetname"); callers[d] = callers[d] SUBSEP s }
  END {
    for (qi = 1; qi <= qn; qi++) {
      x = queue[qi]
      if (x in noret) continue
      m = split(callers[x], c, SUBSEP)
      for (j = 2; j <= m; j++) if (!(c[j] in seen)) { seen[c[j]] = 1; via[c[j]] = x; queue[++qn] = c[j] }
    }
    bad = 0
    for (t in seen) {
      if (!(t in hloc) || (t in noret)) continue
      if (srcline(hloc[t]) ~ /VK_MAY_EVAL/) continue
      path = ""; for (x = via[t]; x != ""; x = via[x]) { f = sigof[x]; sub(/\(.*/, "", f); sub(/.* /, "", f); path = path " -> " f }
      out[hloc[t]] = hloc[t] ": " sigof[t] " may evaluate Lisp (" substr(path, 5) ") but is not marked VK_MAY_EVAL"
      bad = 1
    }
    for (l in out) print out[l] | "sort"
    close("sort")
    exit bad
  }'
