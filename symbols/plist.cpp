// Property lists: finding, dropping, reading and adding (indicator . value)
// pairs on a symbol's plist. A plist replaced by SETPLIST may hold
// anything; elements that are not pairs are passed over, never read as
// list cells.
#include "symbols/plist.h"
#include "core/diagnostics.h"
#include "core/stack.h"
#include "symbols/lists.h"

namespace {

bool matches(Ref key, Ref ind) {
  if (key == ind) return true;
  return is_list_cell(ind) && is_list_cell(key) && EQUAL(key, ind) == T;
}

}  // namespace

Ref FINDPROP(Ref s, Ref ind) {
  Ref place = dynamic_of(s);
  for (Ref e = atom::plist(place); is_list_cell(e); place = e, e = cdr(e)) {
    Ref pair = car(e);
    if (is_list_cell(pair) && matches(car(pair), ind)) return place;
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
    if (place != NIL) DROPPROP(place);
  }
  Ref pair = RAWCONS(ind, value);  // a collector root until it hangs
  Ref list = RAWCONS(pair, atom::plist(s));
  atom::set_plist(s, list);
  DEACTIVE(list);
  return value;
}
