// COND, IF, AND, OR, SETQ, PROG1, LOOP, LET and LET*, the multiple-value
// forms and MACROEXPAND.
#include "eval/forms.h"

#include "eval/binder.h"
#include "eval/control.h"
#include "eval/eval.h"
#include "eval/frames.h"
#include "reader/console.h"
#include "symbols/lists.h"
#include "core/upcalls.h"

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

// protect of a value eval has just returned, which its own protect has
// deactivated.
inline Ref protect_again(Ref x) {
  protect_sentinel(x);
  if (x == NULLREF || tag(x) < TAG_SYMBOL) return x;
  argpush(x);
  DEACTIVE_again(x);
  return x;
}

Ref let_common(Ref args, bool sequential) {
  Ref f = PUSHFRAME(frame::LET, rest(args), nullptr);
  Ref vars[LET_MAX], inits[LET_MAX];
  int ok = BLDVVLST(first(args), vars, inits, f);
  if (ok) {
    // The binding pairs (old value, variable) lie below the frame's
    // bindtop; the init forms, and then their values, wait in held slots,
    // so that nothing evaluation may move is kept in a local.
    int n = frame::nbind(f);
    Ref pairs = frame::bindtop(f) - uint32_t(8 * n);
    if (!held_room(uint32_t(n))) {
      POPFRAME();
      return stack_report(EVAL_OUT_OF_STACK);
    }
    const HeldArray slot{uint32_t(n)};
    for (int i = 0; i < n; i++) slot.set(uint32_t(i), inits[i]);
    auto var = [pairs](int i) { return rd32(pairs, 8 * uint32_t(i) + 4); };
    if (sequential) {
      for (int i = 0; i < n && ok; i++) {
        Ref v = eval(slot.get(uint32_t(i)));
        ok = SETBINDING(var(i), v);
      }
    } else {
      for (int i = 0; i < n; i++) slot.set(uint32_t(i), eval(slot.get(uint32_t(i))));
      for (int i = 0; i < n && ok; i++) ok = SETBINDING(var(i), slot.get(uint32_t(i)));
    }
  }
  if (!ok) {
    POPFRAME();
    return error("***> LET or LET*: bad param list.\n");
  }
  Ref r = EVPROGN(frame::object(f));
  if (!POPFRAME()) printstr("***> LET or LET*: popframe failed.\n");
  return protect(r);
}

}  // namespace

namespace {

// A symbol's value v, just read, protected as eval protects it and then
// again as a body's value is: one check of the sentinel does for both
// unless the first deactivation wrote a tag word.
[[gnu::always_inline]] inline Ref protect_value_twice(Ref v) {
  protect_sentinel(v);
  if (v == NULLREF) return v;
  ArenaPtr<uint8_t> p = P(v);
  uint16_t w;
  std::memcpy(&w, p, 2);
  if ((w & TAG_MASK) < TAG_SYMBOL) return v;
  argpush(v);
  if (w & ACTIVE_BIT) [[unlikely]] {
    DEACTIVE_word(v, p, w);
    protect_sentinel(v);
  }
  argpush(v);
  DEACTIVE_again(v);
  return v;
}

// The value of a COND whose clause chose the body: v, the test's value,
// for an empty body.
[[gnu::always_inline]] inline Ref cond_body(Ref body, Ref v) {
  if (body == NIL) return v;
  ArenaPtr<uint8_t> c = P(body);
  uint32_t form, after;
  std::memcpy(&form, c + node::CAR, 4);
  std::memcpy(&after, c + node::CDR, 4);
  if (!list_tag(c) || after != NIL) return EVPROGN(body);
  // A body of one form, the common case, as EVPROGN evaluates it: eval's
  // protect, then the body's. A symbol's value, a list form and a reserved
  // symbol are taken here from the tag read once.
  ArenaPtr<uint8_t> f = P(form);
  const uint8_t t = f[0] & TAG_MASK;
  if (t == TAG_SYMBOL) {
    uint32_t value;
    std::memcpy(&value, f + atom::VALUE, 4);
    if (value != UNBOUND) [[likely]] return protect_value_twice(value);
  } else if (t == TAG_NODE) {
    return protect_again(eval_node(form, f));
  } else if (t < TAG_SYMBOL) {
    protect_sentinel(form);  // a reserved symbol is its own value, never pushed
    return form;
  }
  return protect_again(eval(form));
}

}  // namespace

Ref COND(Ref clauses) {
  Held at(clauses);
  for (Ref p = clauses; p != NIL; p = cdr(at.get()), at.set(p)) {
    ArenaPtr<uint8_t> c = P(p);
    uint32_t clause = NIL, test;
    if (list_tag(c)) std::memcpy(&clause, c + node::CAR, 4);
    ArenaPtr<uint8_t> k = P(clause);
    if (!list_tag(k)) return error("***> COND: illegal form\n");
    std::memcpy(&test, k + node::CAR, 4);
    // T, the usual last test, is a reserved symbol, which eval gives back
    // as it is: nothing is evaluated, so the clause read here is still good.
    if (test == T) {
      uint32_t body;
      std::memcpy(&body, k + node::CDR, 4);
      return cond_body(body, T);
    }
    Ref v = eval(test);
    if (v != NIL) return cond_body(cdr(car(at.get())), v);
  }
  return NIL;
}

// The forms after the test are read after it has been evaluated, so the
// argument list is held in a slot; so are the walks of AND, OR and SETQ.
Ref IF(Ref args) {
  Held a(args);
  Ref v = eval(first(args));
  return eval(v != NIL ? second(a.get()) : third(a.get()));
}

// AND and OR: the forms in order until one decides. Each value stays
// protected until the enclosing eval sets argtop back, as a body's do; so
// many forms that their values would reach the frames are refused.
Ref AND(Ref forms) {
  Held p(forms);
  Ref v = NIL;
  uint32_t turns = 0;
  for (; is_list_cell(p.get()); p.set(cdr(p.get()))) {
    if (args_short_every(&turns)) return stack_report(EVAL_OUT_OF_STACK);
    v = eval(car(p.get()));
    if (v == NIL) return NIL;
  }
  return v;
}

Ref OR(Ref forms) {
  Held p(forms);
  uint32_t turns = 0;
  for (; is_list_cell(p.get()); p.set(cdr(p.get()))) {
    if (args_short_every(&turns)) return stack_report(EVAL_OUT_OF_STACK);
    Ref v = eval(car(p.get()));
    if (v != NIL) return v;
  }
  return NIL;
}

namespace {

// Assigns v, the value eval has just given for the pair the held walk p
// is at, to the pair's variable (SET's work; a warning's hook may move
// the pair): a plain variable takes it in place, as SET does it, eval's
// protect having deactivated it. *next: the pairs after it, or NIL.
[[gnu::always_inline]] inline Ref setq_assign(const Held& p, Ref v, Ref* next) {
  ArenaPtr<uint8_t> pair = P(p.get());
  uint32_t var, after;
  std::memcpy(&var, pair + node::CAR, 4);
  std::memcpy(&after, pair + node::CDR, 4);
  ArenaPtr<uint8_t> at = P(var);
  if (plain_variable(var, at)) {
    const uint32_t value = v;
    std::memcpy(at + atom::VALUE, &value, 4);
    DEACTIVE_again(v);
  } else {
    v = set_checked(var, v);
    after = cdr(p.get());
  }
  // The rest is read after the evaluation: a form that changes its own
  // SETQ sees the same thing.
  *next = rest(after);
  return v;
}

// The pairs from q on (held in p), after the first one's value v.
[[gnu::noinline]] Ref setq_walk(const Held& p, Ref q, Ref v) {
  uint32_t turns = 1;
  while (is_list_cell(q)) {
    if (args_short_every(&turns)) return stack_report(EVAL_OUT_OF_STACK);
    Ref next;
    v = setq_assign(p, eval(second(q)), &next);
    if (next == NIL) break;  // the common end, decided without NIL's tag
    p.set(next);
    q = next;
  }
  return v;
}

}  // namespace

// The walk is held; each value, protected by its eval, is given back by
// SET. The first pair, most often the only one, is taken here, the form
// read before anything is held; the others in setq_walk.
Ref SETQ(Ref pairs) {
  ArenaPtr<uint8_t> c = P(pairs);
  if (!list_tag(c)) return NIL;
  uint32_t after;
  std::memcpy(&after, c + node::CDR, 4);
  const Ref form = first(after);
  const Held p(pairs);
  Ref next;
  const Ref v = setq_assign(p, eval(form), &next);
  if (next == NIL) return v;
  p.set(next);
  return setq_walk(p, next, v);
}

// The later values stay protected, as a body's do.
Ref PROG1(Ref forms) {
  Held at(rest(forms));
  Held v(eval(first(forms)));
  uint32_t turns = 0;
  for (Ref p = at.get(); is_list_cell(p); p = cdr(at.get()), at.set(p)) {
    if (args_short_every(&turns)) return stack_report(EVAL_OUT_OF_STACK);
    DEACTIVE(eval(car(p)));
  }
  mv_clear();
  return v.get();
}

Ref LOOP(Ref forms) {
  // The body's values are dropped: each turn starts from the same argtop,
  // so that a loop can run for ever.
  Held body(forms);
  const ArgMark mark;
  for (;;) {
    kbdpoll();  // a body of atoms evaluates no list, which would poll
    EVPROGN(body.get());
    mark.reset();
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
  Held form(args), all(NIL);
  Held at(rest(args));
  for (Ref p = at.get(); is_list_cell(p); p = cdr(at.get()), at.set(p)) {
    if (args_short()) return stack_report(EVAL_OUT_OF_STACK);  // each value holds slots
    eval(car(p));
    all.set(SYSNCONC(all.get(), mv_list()));
  }
  Ref f = eval(first(form.get()));
  Ref quoted = QUOTED_LIST(all.get());
  return applyframe(f, quoted, CONS(f, quoted));
}

Ref MULTIPLE_VALUE_BIND(Ref args) {
  if (!is_list_cell(first(args)))
    return error("***> MULTIPLE-VALUE-BIND: 1st arg must be a list of variables.\n");
  Held form(args);
  eval(second(args));
  Ref f = PUSHFRAME(frame::MVBIND, rest(rest(form.get())), nullptr);
  int i = 0;
  for (Ref p = first(form.get()); is_list_cell(p); p = cdr(p), i++) {
    if (args_short()) {  // a list naming one variable thousands of times
      POPFRAME();
      return stack_report(EVAL_OUT_OF_STACK);
    }
    if (!BINDATOM(car(p), mv_slot(i))) {
      POPFRAME();
      return error("***> MULTI-VARIABLE-BIND: bad param list.\n");
    }
  }
  Ref r = EVPROGN(frame::object(f));
  if (!POPFRAME()) printstr("***> MULTI-VARIABLE-BIND: popframe failed.\n");
  return protect(r);
}

Ref MULTIPLE_VALUE_PROG1(Ref args) {
  Held body(rest(args));
  Held v(eval(first(args)));
  // The register's valid slots (the others are never read), kept
  // reachable and translatable in held slots while the body runs.
  int16_t count = SD.ev.mvcount < 0 ? int16_t(0) : SD.ev.mvcount, present = SD.ev.mvpresent;
  if (!held_room(uint32_t(count))) return stack_report(EVAL_OUT_OF_STACK);
  const HeldArray saved{uint32_t(count)};
  for (int i = 0; i < count; i++) saved.set(uint32_t(i), SD.ev.mv[i]);
  EVPROGN(body.get());
  for (int i = 0; i < count; i++) SD.ev.mv[i] = saved.get(uint32_t(i));
  SD.ev.mvcount = count;
  SD.ev.mvpresent = present;
  return protect(v.get());
}

Ref MULTIPLE_VALUE_SETQ(Ref args) {
  Ref vars = first(args);
  if (!is_list_cell(vars))
    return error("***> MULTIPLE-VALUE-SETQ: 1st arg must be a list of variables.\n");
  Held form(args);
  Ref v = eval(second(args));
  Held value(v);
  int i = 0;
  Held at(first(form.get()));  // SET may warn through a hook
  for (Ref p = at.get(); is_list_cell(p); p = cdr(at.get()), at.set(p), i++) SET(car(p), mv_slot(i));
  return protect(value.get());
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
