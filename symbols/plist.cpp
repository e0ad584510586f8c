// Property lists: finding, dropping, reading and adding (indicator . value)
// pairs on a symbol's plist. A plist replaced by SETPLIST may hold
// anything; elements that are not pairs are passed over, never read as
// list cells.
#include "symbols/plist.h"
#include "core/upcalls.h"
#include "core/stack.h"
#include "symbols/lists.h"

Ref FINDPROP(Ref s, Ref ind) {
  Ref place = dynamic_of(s);
  const bool listind = is_list_cell(ind);
  for (Ref e = atom::plist(place); is_list_cell(e); place = e, e = cdr(e)) {
    Ref pair = car(e);
    if (!is_list_cell(pair)) continue;
    Ref key = car(pair);
    if (key == ind) return place;
    if (listind && is_list_cell(key)) {
      bool deep;
      if (equal_quiet(key, ind, &deep)) return place;
      if (deep) return NULLREF;
    }
  }
  return NIL;
}

void DROPPROP(Ref place) {
  if (is_symbol(place)) {
    atom::set_plist(place, cdr(atom::plist(place)));
  } else {
    set_cdr(place, cdr(cdr(place)));
  }
}

Ref SYSGPROP(Ref s, Ref ind) {
  if (!is_symbol(s)) return error("***> SYSGPROP(): 1st arg must be a symbol.");
  if (is_ressym(ind)) return error("invalid indicator for gprop");
  Ref place = FINDPROP(s, ind);
  if (place == NULLREF) return stack_report(EQUAL_OUT_OF_STACK);
  if (place == NIL) return NIL;
  Ref e = is_symbol(place) ? atom::plist(place) : cdr(place);
  return cdr(car(e));
}

Ref SYSPPROP(Ref s, Ref value, Ref ind, int flag) {
  if (!is_symbol(s)) return error("***> SYSPPROP(): 1st arg must be a symbol.");
  if (tag(ind) >= RS_DEXPR && tag(ind) <= RS_VARSYM)
    return error("***> PUTPROP or REMPROP: invalid indicator.");
  s = dynamic_of(s);
  if (flag == 0) {
    Ref place = FINDPROP(s, ind);
    if (place == NULLREF) return stack_report(EQUAL_OUT_OF_STACK);
    if (place != NIL) DROPPROP(place);
  }
  Ref pair = RAWCONS(ind, value);  // a collector root until it hangs
  Ref list = RAWCONS(pair, atom::plist(s));
  atom::set_plist(s, list);
  DEACTIVE(list);
  return value;
}
