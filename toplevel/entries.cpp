// Builtin entries of the top level, in the order they enter the catalogue.
#include "builtins/catalogue.h"
#include "symbols/lists.h"
#include "eval/control.h"
#include "toplevel/diagnostics.h"
#include "toplevel/staticdata.h"

namespace {

// (BREAK message): a break loop for the message.
Ref BREAK(Ref args) { LBREAK(first(args)); }

// (SYSSRCH list): makes list the search list and returns it. Used by the
// initialisation file to set the search list.
Ref SYSSRCH(Ref args) {
  Ref l = first(args);
  if (!is_list_cell(l)) return error("***> SYSSRCH: arg must not be atomic.\n");
  SD.sym.searchlist = l;
  DEACTIVE(l);
  return l;
}

}  // namespace

BUILTIN_TABLE(toplevel_builtins,
              {"BREAK", RS_CSUBR, BREAK},
              {"SYSSRCH", RS_CSUBR, SYSSRCH});
