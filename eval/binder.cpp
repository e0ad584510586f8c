// The lambda-list binder: required, &OPTIONAL, &REST, &KEY and &AUX
// parameters bound left to right into the newest frame, default forms
// evaluated in default frames.
#include "eval/eval.h"

#include "eval/binder.h"

#include "eval/frames.h"
#include "symbols/lists.h"
#include "symbols/symtab.h"
#include "core/upcalls.h"

namespace {

Ref llkey(int slot) { return SD.sym.llkeys[slot]; }

// One of the eight lambda-list keywords?
bool is_llkey(Ref x) {
  if (!is_symbol(x)) return false;
  for (Ref k : SD.sym.llkeys)
    if (k == x) return true;
  return false;
}

// Any object from a symbol up that is not a lambda-list keyword.
bool valid_var(Ref x) { return tag(x) >= TAG_SYMBOL && !is_llkey(x); }

// A symbol read with a leading colon: its parent is the keyword directory.
bool is_keyword(Ref x) {
  return is_symbol(x) && !is_lexical(x) && SD.sym.keydir != NULLREF &&
         atom::parent(x) == SD.sym.keydir;
}

// The keyword of the same print name as the symbol var, looked up in the
// keyword directory and never created; null when there is none.
Ref keyword_for(Ref var) {
  if (!is_symbol(var) || SD.sym.keydir == NULLREF) return NULLREF;
  Ref pos = NULLREF;
  Ref pname = atom::pname(dynamic_of(var));
  // Keywords first read with a colon are private to the keyword
  // directory: FINDATOM then answers 0 with the symbol as its position.
  int found = FINDATOM(host_ptr(str::chars(pname)), &pos, SD.sym.keydir);
  if (found == 1 || (pos != NULLREF && pos != SD.sym.keydir && is_symbol(pos))) return pos;
  return NULLREF;
}

// Runs call, which may evaluate, with the binder's references in the n
// locals of keep held meanwhile; reads them back after.
template <class Call>
auto keeping(Ref* const* keep, int n, Call call) {
  const HeldArray kept{uint32_t(n)};
  for (int i = 0; i < n; i++) kept.set(uint32_t(i), *keep[i]);
  auto r = call();
  for (int i = 0; i < n; i++) *keep[i] = kept.get(uint32_t(i));
  return r;
}

// The value of a default form, computed inside a default frame.
Ref default_value(Ref form, Ref* const* keep, int n) {
  return keeping(keep, n, [form] {
    PUSHFRAME(frame::DEFAULT, form, nullptr);
    Ref v = eval(form);
    POPFRAME();
    return v;
  });
}

// BINDATOM for a binding whose refusal the binder passes over (a supplied-p
// variable): its warning may run the hook.
int bind_keeping(Ref sym, Ref value, Ref* const* keep, int n) {
  return keeping(keep, n, [sym, value] { return BINDATOM(sym, value); });
}

// Actual-argument lists that end in an atom end there.
inline Ref advance(Ref actuals) { return is_list_cell(actuals) ? cdr(actuals) : NIL; }
inline Ref norm(Ref actuals) { return is_list_cell(actuals) ? actuals : NIL; }

int fail(const char* msg) {
  warning(msg);
  return 0;
}

// Refuses a lambda list so long that its bindings would reach the frames
// (one symbol named thousands of times); tested every few parameters.
int out_of_room(uint32_t* turns) {
  if (!args_short_every(turns)) return 0;
  stack_report(EVAL_OUT_OF_STACK);
  return 1;
}

// One &KEY specifier parsed: keyword, variable, init form, supplied-p variable.
struct KeySpecifier {
  Ref key, var, init, svar;
};

// 1 when specifier s parses; 0 after the parser's warning.
int parse_key_specifier(Ref s, KeySpecifier* k) {
  k->init = NIL;
  k->svar = NIL;
  if (is_keyword(s)) return fail("***> BINDER(): illegal keyword spec.\n");
  Ref var = s;
  if (is_list_cell(s)) {
    if (is_list_cell(cdr(s))) {
      k->init = second(s);
      k->svar = third(s);
    }
    Ref p = car(s);
    if (is_list_cell(p)) {
      k->var = second(p);
      if (!valid_var(k->var)) return fail("***> BINDER: bad keyword variable.\n");
      if (!is_keyword(car(p))) return fail("***> BINDER: missing keyword parameter.\n");
      k->key = car(p);
      return 1;
    }
    if (!valid_var(p) || !is_symbol(p)) return fail("***> BINDER(): illegal keyword var.\n");
    var = p;
  } else if (!is_symbol(s)) {
    return fail("***> BINDER(): illegal keyword spec.\n");
  }
  k->var = var;
  k->key = keyword_for(var);
  if (k->key == NULLREF) return fail("***> BINDER(): no corresponding keyword.\n");
  return 1;
}

// Binds the specifiers after &KEY from keylist; *formals is left at the element
// that ended the section. 1, or 0 after a warning.
int bind_keys(Ref* formals, Ref keylist) {
  Ref p = *formals;
  uint32_t turns = 0;
  for (; is_list_cell(p); p = cdr(p)) {
    Ref s = car(p);
    if (s == NIL || is_llkey(s)) break;
    if (out_of_room(&turns)) return 0;
    KeySpecifier k;
    if (!parse_key_specifier(s, &k)) return fail("***> BINDER(): error in keyword specification.\n");
    Ref cell = keylist;
    while (is_list_cell(cell) && car(cell) != k.key) cell = cdr(cell);
    Ref value, supplied;
    if (is_list_cell(cell)) {
      value = second(cell);
      supplied = T;
    } else {
      Ref* const keep[] = {&p, &keylist, &k.var, &k.svar};
      value = default_value(k.init, keep, 4);
      supplied = NIL;
    }
    if (k.svar != NIL) {
      Ref* const keep[] = {&p, &keylist, &k.var, &value};
      bind_keeping(k.svar, supplied, keep, 4);
    }
    if (!BINDATOM(k.var, value)) return 0;
  }
  *formals = p;
  return 1;
}

// Binds the specifiers after &AUX; the lambda list ends with them.
int bind_aux(Ref specifiers) {
  if (!is_list_cell(specifiers)) return fail("***> BINDER(): missing &aux parameter(s).\n");
  uint32_t turns = 0;
  for (; is_list_cell(specifiers); specifiers = cdr(specifiers)) {
    if (out_of_room(&turns)) return 0;
    Ref s = car(specifiers);
    int ok = is_list_cell(s) ? BINDATOM(car(s), second(s)) : BINDATOM(s, NIL);
    if (!ok) return 0;
  }
  return 1;
}

// The leading required parameters, the whole lambda list of most calls:
// plain symbols other than the four keywords the main loop acts on, bound
// in order exactly as the main loop binds them. Its locals stay in
// registers; the main loop's are needed by address for default forms.
// Leaves *formals at the first other element; 0 after a warning.
int bind_required(Ref* formals_at, Ref* actuals_at, uint32_t* turns) {
  Ref formals = *formals_at, actuals = *actuals_at;
  const __m128i keys = acting_keys();
  while (is_list_cell(formals)) {
    Ref f = car(formals);
    if (!is_symbol(f) || is_acting_key(keys, f)) break;
    if (out_of_room(turns)) return 0;
    if (actuals == NIL) return fail("***> BINDER(): too few arguments.\n");
    if (!BINDATOM(f, car(actuals))) return 0;
    actuals = norm(cdr(actuals));
    formals = cdr(formals);
  }
  *formals_at = formals;
  *actuals_at = actuals;
  return 1;
}

}  // namespace

int bind_rest(Ref formals, Ref actuals, uint32_t turns) {
  bool optional = false, restflag = false;
  Ref restval = NIL;
  if (!bind_required(&formals, &actuals, &turns)) return 0;
  while (formals != NIL) {
    if (!is_list_cell(formals)) return fail("***> BINDER(): bad formal parameter.\n");
    if (out_of_room(&turns)) return 0;
    Ref f = car(formals);
    if (is_list_cell(f)) {  // (var init svar)
      if (!optional) return fail("***> BINDER(): initialization of non-&optional param.\n");
      Ref var = car(f), init = second(f), svar = third(f);
      if (actuals == NIL) {
        Ref* const keep[] = {&formals, &restval, &var, &svar};
        Ref v = default_value(init, keep, 4);
        if (!BINDATOM(var, v)) return 0;
        if (svar != NIL && !BINDATOM(svar, NIL)) return 0;
      } else {
        if (!BINDATOM(var, car(actuals))) return 0;
        if (svar != NIL && !BINDATOM(svar, T)) return 0;
        actuals = norm(advance(actuals));
      }
      formals = cdr(formals);
    } else if (!is_symbol(f)) {
      return fail("***> BINDER(): bad formal parameter.\n");
    } else if (f == llkey(LK_KEY)) {
      formals = cdr(formals);
      if (!bind_keys(&formals, restflag ? restval : actuals)) return 0;
      actuals = NIL;
    } else if (f == llkey(LK_REST)) {
      formals = cdr(formals);
      if (!is_list_cell(formals)) return fail("***> BINDER(): missing &rest formal parameter.\n");
      Ref after = cdr(formals);
      if (is_list_cell(after) && car(after) != llkey(LK_KEY) && car(after) != llkey(LK_AUX))
        return fail("***> BINDER(): more than 1 &rest formal param.\n");
      if (!BINDATOM(car(formals), actuals)) return 0;
      formals = after;
      restflag = true;
      restval = actuals;
      actuals = NIL;
    } else if (f == llkey(LK_OPTIONAL)) {
      optional = true;
      formals = cdr(formals);
      if (!is_list_cell(formals) || !valid_var(car(formals)))
        return fail("***> BINDER(): missing &optional formal param.\n");
    } else if (f == llkey(LK_AUX)) {
      if (!bind_aux(cdr(formals))) return 0;
      break;
    } else {
      if (actuals == NIL && !optional) return fail("***> BINDER(): too few arguments.\n");
      if (!BINDATOM(f, first(actuals))) return 0;
      actuals = norm(advance(actuals));
      formals = cdr(formals);
    }
  }
  if (actuals != NIL) return fail("***> BINDER(): too many arguments.\n");
  return 1;
}

// DEACTIVE of a value just bound, then the binding goes on.
int deactivate_then_bind(Ref value, Ref formals, Ref actuals, uint32_t n) {
  DEACTIVE(value);
  return bind_leading<false>(formals, actuals, n);
}

int BINDER(Ref formals, Ref actuals) { return bind_leading<false>(formals, actuals, 0); }
