// Builtin entries of the list and symbol primitives: CAR, CDR and their
// compositions, BOUNDP, FBOUNDP, GETD, SETDIRFN, COPYLIST and TYPE-OF, the
// list builders, searches and destructive changes over the same
// primitives, and SET, in the order they enter the catalogue.
#include "core/catalogue.h"
#include "core/upcalls.h"
#include "core/stack.h"
#include "core/state/symbols.h"
#include "core/staticdata.h"
#include "memory/cells.h"
#include "symbols/lists.h"

namespace {

// A composition of CAR and CDR: its last step (car or cdr) applied to the
// result of a shorter composition, with the message of that last step.
struct Composition {
  int inner;  // index of the shorter composition, -1 for CAR and CDR
  bool takes_car;
  const char* msg;
};

enum { C_CAR, C_CDR, C_CAAR, C_CDAR, C_CADR, C_CDDR, C_CAAAR, C_CAADR, C_CADAR, C_CADDR,
       C_CDAAR, C_CDADR, C_CDDAR, C_CDDDR, C_CADDDR };

constexpr Composition COMPOSITIONS[] = {
    {-1, true, "***> CAR: arg is atomic."},
    {-1, false, "***> CDR: argument is atomic."},
    {C_CAR, true, "***> CAAR: arg to CAR is atomic\n"},
    {C_CAR, false, "***> CDAR: arg to CDR is atomic\n"},
    {C_CDR, true, "***> CADR: arg to CAR is atomic\n"},
    {C_CDR, false, "***> CDDR: arg to 1st CDR is atomic.\n"},
    {C_CAAR, true, "***> CAAAR: arg to 1st car is atomic.\n"},
    {C_CADR, true, "***> CAADR: arg to 1st car is atomic.\n"},
    {C_CDAR, true, "***> CADAR: arg to 1st CAR is atomic\n"},
    {C_CDDR, true, "***> CADDR: arg to 1st car is atomic.\n"},
    {C_CAAR, false, "***> CDAAR: arg to CDR is atomic.\n"},
    {C_CADR, false, "***> CDADR: arg to 1st CDR is atomic.\n"},
    {C_CDAR, false, "***> CDDAR: arg to 1st CDR is atomic.\n"},
    {C_CDDR, false, "***> CDDDR: arg to 1st CDR is atomic.\n"},
    {C_CDDDR, true, "***> CADDDR: arg to CAR is atomic.\n"},
};

// Applies composition C to x, its steps unrolled; *failed is set when a
// step signalled, and the result is then the error path's value.
template <int C>
Ref compose(Ref x, bool* failed) {
  constexpr Composition k = COMPOSITIONS[C];
  if constexpr (k.inner >= 0) {
    x = compose<k.inner>(x, failed);
    if (*failed) return x;
  }
  if (x == NIL) return NIL;
  if (!is_list_cell(x)) {
    *failed = true;
    return error(k.msg);
  }
  return k.takes_car ? car(x) : cdr(x);
}

template <int C>
Ref composition_entry(Ref args) {
  bool failed = false;
  return compose<C>(first(args), &failed);
}

Ref BOUNDP_entry(Ref args) {
  Ref s = first(args);
  if (!is_symbol(s)) return error("***> BOUNDP: arg must be a symbol.\n");
  return BOUNDP(s);
}

Ref FBOUNDP(Ref args) {
  Ref s = first(args);
  if (!is_symbol(s)) return error("***> FBOUNDP: arg not a symbol.\n");
  return atom::function(dynamic_of(s)) != UNBOUND ? T : NIL;
}

Ref COPYLIST_entry(Ref args) {
  Ref l = first(args);
  if (l != NIL && !is_list_cell(l)) return error("***> COPYLIST: arg not valid list.\n");
  return COPYLIST(l);
}

// Type-name slots TYPE-OF answers from.
enum { TY_ARRAY = 0, TY_CONS = 9, TY_FIXNUM = 11, TY_SIMPLE_STRING = 32, TY_SINGLE_FLOAT = 34,
       TY_STREAM = 36, TY_SYMBOL = 39 };

Ref TYPE_OF(Ref args) {
  int slot;
  switch (tag(first(args))) {
    case TAG_SYMBOL: slot = TY_SYMBOL; break;
    case TAG_FLOAT: slot = TY_SINGLE_FLOAT; break;
    case TAG_INTEGER: slot = TY_FIXNUM; break;
    case TAG_STRING: slot = TY_SIMPLE_STRING; break;
    case TAG_ARRAY: slot = TY_ARRAY; break;
    case TAG_STREAM: slot = TY_STREAM; break;
    case TAG_NODE: slot = TY_CONS; break;
    default: return T;
  }
  return SD.sym.types[slot];
}

// (CONS a d): exactly two arguments.
Ref CONS_entry(Ref args) {
  if (is_list_cell(args)) {
    Ref more = cdr(args);
    if (is_list_cell(more) && cdr(more) == NIL) return CONS(car(args), car(more));
  }
  return error("***> CONS: incorrect number of arguments.\n");
}

// (LIST ...): the evaluated argument list itself.
Ref LIST_entry(Ref args) { return args; }

Ref REVERSE_entry(Ref args) { return REVERSE(first(args)); }

Ref NULL_entry(Ref args) { return first(args) == NIL ? T : NIL; }

Ref SET_entry(Ref args) { return SET(first(args), second(args)); }

// (GETD s): the function cell; NIL for a non-symbol.
Ref GETD(Ref args) {
  Ref s = first(args);
  return is_symbol(s) ? atom::function(dynamic_of(s)) : NIL;
}

// (SETDIRFN definition): the current directory's function cell, as PUTD.
Ref SETDIRFN(Ref args) {
  PUTD(LIST2(SD.sym.curdir, first(args)));
  return T;
}

Ref APPEND_entry(Ref args) { return APPEND(args); }
Ref NCONC_entry(Ref args) { return NCONC(args); }
Ref LAST_entry(Ref args) { return LAST(first(args)); }
Ref LENGTH(Ref args) { return protect(mkinteger(LISTLEN(first(args)))); }
Ref MEMBER_entry(Ref args) { return MEMBER(first(args), second(args)); }
Ref MEMQ_entry(Ref args) { return MEMQ(first(args), second(args)); }
Ref REMOVE_entry(Ref args) { return REMOVE(first(args), second(args)); }
Ref COPY_TREE(Ref args) { return COPYTREE(first(args)); }

// RPLACA and RPLACD change nodes only: a hanger node belongs to a
// directory's chain, which its control block indexes.
Ref replace_field(Ref args, bool in_car, const char* msg) {
  Ref n = first(args), x = second(args);
  if (tag(n) != TAG_NODE) return error(msg);
  if (in_car)
    set_car(n, x);
  else
    set_cdr(n, x);
  DEACTIVE(x);
  return n;
}

Ref RPLACA(Ref args) { return replace_field(args, true, "***> RPLACA: 1st arg must not be atomic."); }
Ref RPLACD(Ref args) { return replace_field(args, false, "***> RPLACD: 1st arg is atomic."); }

}  // namespace

BUILTIN_TABLE(list_builtins,
    {"CAR", RS_CSUBR, composition_entry<C_CAR>},
    {"CDR", RS_CSUBR, composition_entry<C_CDR>},
    {"CAAR", RS_CSUBR, composition_entry<C_CAAR>},
    {"CDAR", RS_CSUBR, composition_entry<C_CDAR>},
    {"CADR", RS_CSUBR, composition_entry<C_CADR>},
    {"CDDR", RS_CSUBR, composition_entry<C_CDDR>},
    {"CAAAR", RS_CSUBR, composition_entry<C_CAAAR>},
    {"CAADR", RS_CSUBR, composition_entry<C_CAADR>},
    {"CADAR", RS_CSUBR, composition_entry<C_CADAR>},
    {"CADDR", RS_CSUBR, composition_entry<C_CADDR>},
    {"CDAAR", RS_CSUBR, composition_entry<C_CDAAR>},
    {"CDADR", RS_CSUBR, composition_entry<C_CDADR>},
    {"CDDAR", RS_CSUBR, composition_entry<C_CDDAR>},
    {"CDDDR", RS_CSUBR, composition_entry<C_CDDDR>},
    {"CADDDR", RS_CSUBR, composition_entry<C_CADDDR>},
    {"BOUNDP", RS_CSUBR, BOUNDP_entry},
    {"FBOUNDP", RS_CSUBR, FBOUNDP},
    {"GETD", RS_CSUBR, GETD},
    {"SETDIRFN", RS_CSUBR, SETDIRFN},
    {"COPYLIST", RS_CSUBR, COPYLIST_entry},
    {"TYPE-OF", RS_CSUBR, TYPE_OF},
    {"CONS", RS_CSUBR, CONS_entry},
    {"LIST", RS_CSUBR, LIST_entry},
    {"REVERSE", RS_CSUBR, REVERSE_entry},
    {"NULL", RS_CSUBR, NULL_entry},
    {"SET", RS_CSUBR, SET_entry},
    {"APPEND", RS_CSUBR, APPEND_entry},
    {"NCONC", RS_CSUBR, NCONC_entry},
    {"LAST", RS_CSUBR, LAST_entry},
    {"LENGTH", RS_CSUBR, LENGTH},
    {"MEMBER", RS_CSUBR, MEMBER_entry},
    {"MEMQ", RS_CSUBR, MEMQ_entry},
    {"REMOVE", RS_CSUBR, REMOVE_entry},
    {"COPY-TREE", RS_CSUBR, COPY_TREE},
    {"RPLACA", RS_CSUBR, RPLACA},
    {"RPLACD", RS_CSUBR, RPLACD});
