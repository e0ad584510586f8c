// The mapping functions MAPCAR, MAPLIST, MAPCAN, MAPCON, MAPC and MAPL:
// mapper builds the argument list of every call before the first call is
// made; the collecting driver keeps the results, NMAPPER drops them. Each
// call goes through applyframe with the form (f a).
#include "core/catalogue.h"
#include "core/upcalls.h"
#include "core/stack.h"
#include "eval/eval.h"
#include "symbols/lists.h"

namespace {

enum MapOver { ELEMENTS, TAILS };

// Clears the active bits of what DEACTIVE's walk reaches from a fresh
// (QUOTE x) cell q, which a list cell just linked holds in its car: q and
// its cell (x), then x as DEACTIVE takes it. The walk's margin test for
// the car has been made.
void deactive_quoted(Ref q) {
  clear_active(q);
  Ref q2 = cdr(q);
  clear_active(q2);
  DEACTIVE(car(q2));
}

// DEACTIVE of the cell n just linked at the end of an argument list: n, its
// (QUOTE x) and x, as the walk does it (its car is active, so the walk
// tests the margin first).
void deactive_argument(Ref n) {
  DEACTIVE_deeper();
  clear_active(n);
  deactive_quoted(car(n));
}

// DEACTIVE of the cell n just linked into the list of argument lists: n
// and its argument list, whose first cell alone is still active (the
// others were deactivated as they were linked).
void deactive_arglist(Ref n) {
  DEACTIVE_deeper();
  clear_active(n);
  Ref a = car(n);
  clear_active(a);
  deactive_quoted(car(a));
}

// The argument lists of all calls, in call order, for args = (f list1 ...):
// one (QUOTE x) per list argument, x its element or its tail at that
// position. list1 decides the number of calls; a list that has run out, or
// an argument that is no list at all, supplies NIL.
Ref mapper(Ref args, MapOver over) {
  Ref lists = rest(args);
  if (!TRUELISTP(lists)) return error("***> mapper(): arg not a true list.\n");
  Ref tails = COPYLIST(lists);  // the current tail of each list argument
  // Built as ListBuilders would build them (the list of argument lists
  // protected at its first cell, each argument list's first cell active
  // until it is linked), each cell deactivated as it is linked by what
  // the walk would do there.
  Ref calls = NULLREF, last = NULLREF;
  while (is_list_cell(first(tails))) {
    Ref a = NULLREF, end = NULLREF;
    for (Ref t = tails; is_list_cell(t); t = cdr(t)) {
      Ref cur = car(t);
      bool more = is_list_cell(cur);
      Ref n = RAWCONS(RAWQUOTED(!more ? NIL : over == TAILS ? cur : car(cur)), NIL);
      if (a == NULLREF) {
        a = n;
      } else {
        set_cdr(end, n);
        deactive_argument(n);
      }
      end = n;
      set_car(t, more ? cdr(cur) : NIL);
    }
    Ref n = RAWCONS(a, NIL);
    if (calls == NULLREF) {
      calls = n;
      protect_sentinel(n);
      argpush(n);
    } else {
      set_cdr(last, n);
    }
    deactive_arglist(n);
    last = n;
  }
  return protect(calls == NULLREF ? NIL : calls);
}

// One call of f with the argument list a, its value protected.
Ref map_call(Ref f, Ref a) { return protect(applyframe(f, a, LIST2(f, a))); }

// The collecting driver: the results in call order, or with join the
// results concatenated destructively.
Ref collect(Ref f, Ref arglists, bool join) {
  Held fn(f), next(arglists), head(NIL), tail(NIL);
  {
    // Each call's own values are dropped once its result is linked in.
    const ArgMark mark;
    for (; is_list_cell(next.get()); next.set(cdr(next.get()))) {
      mark.reset();
      Ref r = map_call(fn.get(), car(next.get()));
      if (join) {
        head.set(SYSNCONC(head.get(), r));
        continue;
      }
      Ref n = RAWCONS(r, NIL);
      if (head.get() == NIL)
        head.set(n);
      else
        set_cdr(tail.get(), n);
      DEACTIVE(n);  // held by the results from now on
      tail.set(n);
    }
  }
  return protect(head.get());
}

// The calls alone: 1, or 0 after a warning when the argument lists are no
// true list (only after mapper's error path returned such a value).
int NMAPPER(Ref f, Ref arglists) {
  if (!TRUELISTP(arglists)) {
    warning("***> NMAPPER(): arguments not a true list.\n");
    return 0;
  }
  Held fn(f), next(arglists);
  const ArgMark mark;
  for (; is_list_cell(next.get()); next.set(cdr(next.get()))) {
    mark.reset();
    map_call(fn.get(), car(next.get()));
  }
  return 1;
}

// args is read again after mapper, whose error path may run a hook.
Ref map_collecting(Ref args, MapOver over, bool join) {
  Held a(args);
  Ref arglists = mapper(args, over);
  return collect(first(a.get()), arglists, join);
}

Ref map_discarding(Ref args, MapOver over) {
  Held a(args);
  Ref arglists = mapper(args, over);
  NMAPPER(first(a.get()), arglists);
  return second(a.get());
}

Ref MAPCAR(Ref args) { return map_collecting(args, ELEMENTS, false); }
Ref MAPLIST(Ref args) { return map_collecting(args, TAILS, false); }
Ref MAPCAN(Ref args) { return map_collecting(args, ELEMENTS, true); }
Ref MAPCON(Ref args) { return map_collecting(args, TAILS, true); }
Ref MAPC(Ref args) { return map_discarding(args, ELEMENTS); }
Ref MAPL(Ref args) { return map_discarding(args, TAILS); }

}  // namespace

BUILTIN_TABLE(mapping_builtins,
    {"MAPCAR", RS_CSUBR, MAPCAR},
    {"MAPLIST", RS_CSUBR, MAPLIST},
    {"MAPCAN", RS_CSUBR, MAPCAN},
    {"MAPCON", RS_CSUBR, MAPCON},
    {"MAPC", RS_CSUBR, MAPC},
    {"MAPL", RS_CSUBR, MAPL});
