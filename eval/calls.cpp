// Builtin entries that evaluate or apply on the caller's behalf: EVAL,
// EVLIS, FUNCALL and APPLY, in the order they enter the catalogue.
#include "core/catalogue.h"
#include "core/upcalls.h"
#include "core/stack.h"
#include "eval/eval.h"
#include "symbols/lists.h"

namespace {

Ref EVAL(Ref args) { return eval(first(args)); }

Ref EVLIS(Ref args) { return evlist(first(args)); }

// (FUNCALL f-form arg-forms ...): f's own kind decides whether the
// argument forms are evaluated.
Ref FUNCALL(Ref args) {
  Held a(args);
  Ref f = eval(first(args));
  Ref forms = rest(a.get());
  return protect(applyframe(f, forms, CONS(f, forms)));
}

// The kind APPLY goes by: the head of f itself for a list, else the head
// of the function cell of a dynamic atom. A lexical atom has no function
// cell of its own and nothing else has one at all.
Ref apply_kind(Ref f) {
  if (is_list_cell(f)) return car(f);
  if (is_symbol(f) && !is_lexical(f)) return first(atom::function(f));
  return NIL;
}

// (APPLY f args)
Ref APPLY(Ref args) {
  Ref f = first(args), l = second(args);
  if (l != NIL && !is_list_cell(l)) return error("***> APPLY: parameters not a list.\n");
  Ref kind = apply_kind(f);
  switch (tag(kind)) {
    case RS_CNSUBR:
    case RS_NLAMBDA:
      return protect(applyframe(f, l, CONS(f, l)));
    case RS_CSUBR:
    case RS_LAMBDA:
      break;
    case RS_MACRO:
      return error("***> APPLY: macros not a legal function arg.\n");
    default:
      return error("***> APPLY: illegal function arg.\n");
  }
  // The frame records the call as (f . args); apply evaluates the quoted
  // arguments back into themselves. Allocation may warn through a hook.
  Held fn(f), form(CONS(f, l));
  Ref quoted = QUOTED_LIST(cdr(form.get()));
  return protect(applyframe(fn.get(), quoted, form.get()));
}

}  // namespace

BUILTIN_TABLE(call_builtins,
    {"EVAL", RS_CSUBR, EVAL},
    {"EVLIS", RS_CSUBR, EVLIS},
    {"FUNCALL", RS_CNSUBR, FUNCALL},
    {"APPLY", RS_CSUBR, APPLY});
