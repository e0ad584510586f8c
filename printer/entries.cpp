// Builtin entries of the printer, in the order they enter the catalogue.
#include "core/catalogue.h"
#include "core/diagnostics.h"
#include "core/evaluator.h"
#include "core/stack.h"
#include "core/staticdata.h"
#include "symbols/lists.h"
#include "printer/printer.h"

namespace {


// The printed object is returned: it is held across the print, which may
// run the print hook.
Ref bi_print(Ref args) {
  Held x(first(args));
  PRINT(x.get());
  return x.get();
}

Ref bi_prin1(Ref args) {
  Held x(first(args));
  PRNTOBJ(x.get(), 1);
  return x.get();
}

Ref bi_princ(Ref args) {
  Held x(first(args));
  PRNTOBJ(x.get(), 0);
  return x.get();
}

// Prints x with the print hook out of the way, then puts the hook back.
void print_unhooked(Ref x, int quote) {
  Held saved(SD.sys.status[ST_PRINT_HOOK]);
  SD.sys.status[ST_PRINT_HOOK] = NIL;
  PRNTOBJ(x, quote);
  SD.sys.status[ST_PRINT_HOOK] = saved.get();
}

Ref bi_sysprin1(Ref args) {
  print_unhooked(first(args), 1);
  return NIL;
}

Ref bi_sysprinc(Ref args) {
  Held x(first(args));
  print_unhooked(x.get(), 0);
  return x.get();
}

Ref bi_prntflp(Ref args) {
  if (args == NIL) {
    warning("***> PRNTFLP: no argument.\n");
    return T;
  }
  Ref x = first(args);
  if (!is_atomic(x)) {
    warning("***> PRNTFLP: arg not atomic.\n");
    return T;
  }
  PRNTPATH(x, 1, 0, 0);
  return T;
}

Ref bi_prntstr(Ref args) { return PRNTSTR(first(args), second(args) == T); }

Ref bi_evprogn(Ref args) { return EVPROGN(args); }

}  // namespace

BUILTIN_TABLE(printer_builtins,
              {"PRINT", RS_CSUBR, bi_print},
              {"PRIN1", RS_CSUBR, bi_prin1},
              {"PRINC", RS_CSUBR, bi_princ},
              {"SYSPRIN1", RS_CSUBR, bi_sysprin1},
              {"SYSPRINC", RS_CSUBR, bi_sysprinc},
              {"PRNTFLP", RS_CSUBR, bi_prntflp},
              {"PRNTSTR", RS_CSUBR, bi_prntstr},
              {"EVPROGN", RS_CNSUBR, bi_evprogn});
