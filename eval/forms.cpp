// COND, PROG1, LOOP, LET and LET*, the multiple-value forms and
// MACROEXPAND.
#include "eval/forms.h"

#include "eval/control.h"
#include "eval/eval.h"
#include "eval/frames.h"
#include "reader/console.h"
#include "symbols/lists.h"
#include "core/diagnostics.h"

namespace {

void mv_clear() {
  SD.ev.mvcount = 0;
  SD.ev.mvpresent = 0;
}

// A new list of the register's valid slots.
Ref mv_list() {
  Ref l = NIL;
  for (int i = SD.ev.mvcount - 1; i >= 0; i--) l = CONS(SD.ev.mv[i], l);
  return l;
}

Ref mv_slot(int i) { return i < SD.ev.mvcount ? SD.ev.mv[i] : NIL; }

Ref let_common(Ref args, bool sequential) {
  Ref body = rest(args);
  Ref f = PUSHFRAME(frame::LET, body, nullptr);
  Ref vars[LET_MAX], inits[LET_MAX];
  int ok = BLDVVLST(first(args), vars, inits, f);
  if (ok) {
    int n = frame::nbind(f);
    if (sequential) {
      for (int i = 0; i < n && ok; i++) ok = SETBINDING(vars[i], eval(inits[i]));
    } else {
      for (int i = 0; i < n; i++) inits[i] = eval(inits[i]);
      for (int i = 0; i < n && ok; i++) ok = SETBINDING(vars[i], inits[i]);
    }
  }
  if (!ok) {
    POPFRAME();
    return error("***> LET or LET*: bad param list.\n");
  }
  Ref r = EVPROGN(body);
  if (!POPFRAME()) printstr("***> LET or LET*: popframe failed.\n");
  return protect(r);
}

}  // namespace

Ref COND(Ref clauses) {
  for (Ref p = clauses; p != NIL; p = cdr(p)) {
    if (!is_list_cell(p) || !is_list_cell(car(p))) return error("***> COND: illegal form\n");
    Ref clause = car(p);
    Ref v = eval(car(clause));
    if (v != NIL) return cdr(clause) == NIL ? v : EVPROGN(cdr(clause));
  }
  return NIL;
}

Ref PROG1(Ref forms) {
  Ref v = eval(first(forms));
  // The later values are dropped: the argument stack goes back to just
  // above v after each of them.
  Ref mark = SD.ev.argtop;
  for (Ref p = rest(forms); is_list_cell(p); p = cdr(p)) {
    DEACTIVE(eval(car(p)));
    SD.ev.argtop = mark;
  }
  mv_clear();
  return v;
}

Ref LOOP(Ref forms) {
  // The body's values are dropped: each turn starts from the same argtop.
  Ref mark = SD.ev.argtop;
  for (;;) {
    EVPROGN(forms);
    SD.ev.argtop = mark;
  }
}

Ref LET(Ref args) { return let_common(args, false); }
Ref LETSTAR(Ref args) { return let_common(args, true); }

Ref VALUES_LIST(Ref args) {
  Ref l = first(args);
  mv_clear();
  if (!is_list_cell(l)) return NIL;
  SD.ev.mvpresent = 1;
  for (; is_list_cell(l) && SD.ev.mvcount < MV_SLOTS; l = cdr(l)) SD.ev.mv[SD.ev.mvcount++] = car(l);
  return SD.ev.mv[0];
}

Ref EVALUATED_LIST(Ref forms) { return evlist(forms); }

Ref MULTIPLE_VALUE_LIST(Ref args) {
  Ref v = eval(first(args));
  return SD.ev.mvpresent ? mv_list() : v;
}

Ref MULTIPLE_VALUE_CALL(Ref args) {
  Ref all = NIL;
  for (Ref p = rest(args); is_list_cell(p); p = cdr(p)) {
    if (args_short()) return stack_report(EVAL_OUT_OF_STACK);  // each value holds slots
    eval(car(p));
    all = SYSNCONC(all, mv_list());
  }
  Ref f = eval(first(args));
  Ref quoted = NIL;
  for (Ref p = REVERSE(all); is_list_cell(p); p = cdr(p)) quoted = CONS(QUOTED(car(p)), quoted);
  return applyframe(f, quoted, CONS(f, quoted));
}

Ref MULTIPLE_VALUE_BIND(Ref args) {
  Ref vars = first(args), body = rest(rest(args));
  if (!is_list_cell(vars))
    return error("***> MULTIPLE-VALUE-BIND: 1st arg must be a list of variables.\n");
  eval(second(args));
  PUSHFRAME(frame::MVBIND, body, nullptr);
  int i = 0;
  for (Ref p = vars; is_list_cell(p); p = cdr(p), i++) {
    if (args_short()) {  // a list naming one variable thousands of times
      POPFRAME();
      return stack_report(EVAL_OUT_OF_STACK);
    }
    if (!BINDATOM(car(p), mv_slot(i))) {
      POPFRAME();
      return error("***> MULTI-VARIABLE-BIND: bad param list.\n");
    }
  }
  Ref r = EVPROGN(body);
  if (!POPFRAME()) printstr("***> MULTI-VARIABLE-BIND: popframe failed.\n");
  return protect(r);
}

Ref MULTIPLE_VALUE_PROG1(Ref args) {
  Ref v = eval(first(args));
  Ref saved[MV_SLOTS];
  int16_t count = SD.ev.mvcount, present = SD.ev.mvpresent;
  for (int i = 0; i < MV_SLOTS; i++) saved[i] = protect(SD.ev.mv[i]);  // kept reachable
  EVPROGN(rest(args));
  for (int i = 0; i < MV_SLOTS; i++) SD.ev.mv[i] = saved[i];
  SD.ev.mvcount = count;
  SD.ev.mvpresent = present;
  return protect(v);
}

Ref MULTIPLE_VALUE_SETQ(Ref args) {
  Ref vars = first(args);
  if (!is_list_cell(vars))
    return error("***> MULTIPLE-VALUE-SETQ: 1st arg must be a list of variables.\n");
  Ref v = eval(second(args));
  int i = 0;
  for (Ref p = vars; is_list_cell(p); p = cdr(p), i++) SET(car(p), mv_slot(i));
  return protect(v);
}

Ref MACROEXPAND(Ref args) {
  Ref form = first(args);
  if (!is_list_cell(form)) return error("***> MACXPND: arg not a cons.\n");
  Ref p = car(form);
  if (is_ressym(p))
    return error3(etext("***> MACXPND: attempted to access functional value of built-in symbol named: "),
                  eobj(p), etext(""));
  Ref def = is_symbol(p) ? atom::function(dynamic_of(p)) : NIL;
  if (!is_list_cell(def) || car(def) != ressym(RS_MACRO)) return error("***> MACXPND: arg not a macro.\n");
  return MACXPND(form, def, cdr(form));
}
