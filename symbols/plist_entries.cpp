// Builtin entries of property lists, in the order they enter the
// catalogue. PUTPROP and PUSHPROP take the value before the indicator.
#include "core/catalogue.h"
#include "core/upcalls.h"
#include "core/stack.h"
#include "symbols/lists.h"
#include "symbols/plist.h"

namespace {

// (SYSGPROP s indicator)
Ref SYSGPROP_entry(Ref args) { return protect(SYSGPROP(first(args), second(args))); }

// (PUTPROP s value indicator)
Ref PUTPROP(Ref args) { return SYSPPROP(first(args), second(args), third(args), 0); }

// (PUSHPROP s value indicator)
Ref PUSHPROP(Ref args) { return SYSPPROP(first(args), second(args), third(args), 1); }

// (REMPROP s indicator): the property becomes (indicator . NIL) in front.
Ref REMPROP(Ref args) {
  if (!is_symbol(first(args))) return error("***> REMPROP: 1st arg must be a symbol.\n");
  return SYSPPROP(first(args), NIL, second(args), 0) == NIL ? T : NIL;
}

// (POPPROP s indicator): removes the first pair with that indicator.
Ref POPPROP(Ref args) {
  Ref s = first(args);
  if (!is_symbol(s)) return error("***> POPPROP: 1st arg must be a user-defined atom.\n");
  Ref place = FINDPROP(s, second(args));
  if (place == NULLREF) return stack_report(EQUAL_OUT_OF_STACK);
  if (place == NIL) return NIL;
  DROPPROP(place);
  return T;
}

// (PLIST s)
Ref PLIST(Ref args) {
  Ref s = first(args);
  if (!is_symbol(s)) return error("***> PLIST: argument must be a symbol.\n");
  return protect(atom::plist(dynamic_of(s)));
}

// (SETPLIST s list)
Ref SETPLIST(Ref args) {
  Ref s = first(args), l = second(args);
  if (!is_symbol(s)) return error("***> SETPLIST: argument must be a symbol.\n");
  atom::set_plist(dynamic_of(s), l);
  DEACTIVE(l);
  return l;
}

}  // namespace

BUILTIN_TABLE(plist_builtins,
              {"SYSGPROP", RS_CSUBR, SYSGPROP_entry},
              {"PUTPROP", RS_CSUBR, PUTPROP},
              {"PUSHPROP", RS_CSUBR, PUSHPROP},
              {"REMPROP", RS_CSUBR, REMPROP},
              {"POPPROP", RS_CSUBR, POPPROP},
              {"PLIST", RS_CSUBR, PLIST},
              {"SETPLIST", RS_CSUBR, SETPLIST});
