// Builtin entries of the printer, in the order they enter the catalogue:
// the print functions, TERPRI, FLATSIZE and the directory listing LQ.
#include "core/catalogue.h"
#include "core/upcalls.h"
#include "core/stack.h"
#include "core/staticdata.h"
#include "memory/cells.h"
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

Ref bi_terpri(Ref) {
  PRNTNL();
  return T;
}

Ref bi_flatsize(Ref args) { return protect(mkinteger(FLATSIZE(first(args)))); }

// One line of LQ: the symbol, then from column 32 "g" or "-" for the
// global bit, "d ", "v " or "- " for directory, value or neither, and the
// kind of its definition ("---" for none).
// Printing may run the print hook, so s is read back from a slot. Only a
// symbol has a mode, a kind and a function cell: anything else a chain
// joined to other lists holds (NCONC takes a chain as a list) shows none.
void describe(Ref s) {
  Held h(s);
  PRNTOBJ(s, 0);
  s = h.get();
  bool sym = is_symbol(s);
  Ref a = sym ? dynamic_of(s) : NIL;
  TABTO(32);
  printstr(sym && (atom::mode(a) & atom::MODE_GLOBAL) ? "g" : "-");
  printstr(!sym ? "- " : KINDP(a, RS_DEXPR) == T ? "d " : BOUNDP(s) == T ? "v " : "- ");
  Ref kind = sym ? first(atom::function(a)) : NIL;
  if (kind == NIL)
    printstr("---");
  else
    PRNTOBJ(kind, 0);
  PRNTNL();
}

// (LQ [directory]), the argument unevaluated: every symbol of the
// directory in chain order, or the one line of an ordinary symbol.
Ref bi_lq(Ref args) {
  Ref d = first(args);
  if (d == NIL) d = SD.sym.curdir;
  if (!is_symbol(d)) return error("***> LQ: arg not legal.\n");
  if (KINDP(d, RS_DEXPR) != T) {
    describe(d);
    return NIL;
  }
  // The directory's value is its chain of hanger nodes (a lexical atom
  // has a value of its own: the chain is the dynamic atom's). Printing
  // may run the print hook: the walk is held in a slot, and what each
  // line leaves on the argument stack is dropped.
  Held chain(sym_value(dynamic_of(d)));
  const ArgMark mark;
  for (; is_list_cell(chain.get()); chain.set(cdr(chain.get()))) {
    mark.reset();
    kbdpoll();
    describe(car(chain.get()));
  }
  return NIL;
}

}  // namespace

BUILTIN_TABLE(printer_builtins,
              {"PRINT", RS_CSUBR, bi_print},
              {"PRIN1", RS_CSUBR, bi_prin1},
              {"PRINC", RS_CSUBR, bi_princ},
              {"SYSPRIN1", RS_CSUBR, bi_sysprin1},
              {"SYSPRINC", RS_CSUBR, bi_sysprinc},
              {"PRNTFLP", RS_CSUBR, bi_prntflp},
              {"PRNTSTR", RS_CSUBR, bi_prntstr},
              {"TERPRI", RS_CSUBR, bi_terpri},
              {"FLATSIZE", RS_CSUBR, bi_flatsize},
              {"LQ", RS_CNSUBR, bi_lq});
