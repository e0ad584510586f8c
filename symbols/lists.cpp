// List primitives: constructors, reversal and copying, length and shape
// tests, numeric and structural equality, searching, destructive
// concatenation, assignment through SET and the PUTD operation.
#include "symbols/lists.h"

#include "core/upcalls.h"
#include "core/stack.h"
#include "dos/nativestack.h"
#include "memory/cells.h"

namespace {

Ref copytree_raw(Ref x, bool* deep) {
  if (!is_list_cell(x)) return x;
  if (stack_short()) {
    *deep = true;
    return NIL;
  }
  ListBuilder b(false);
  for (; is_list_cell(x); x = cdr(x)) {
    Ref a = copytree_raw(car(x), deep);
    if (*deep) break;
    b.add(a);
  }
  Ref r = b.finish(*deep ? NIL : x);
  if (*deep && r != NIL) DEACTIVE(r);  // the partial copy is garbage
  return r;
}

// Two distinct atoms are equal only as numbers of equal value.
inline bool atoms_equal(Ref a, Ref b) {
  uint8_t ta = tag(a), tb = tag(b);
  if (ta == TAG_INTEGER && tb == TAG_INTEGER) return int_value(a) == int_value(b);
  return (ta == TAG_INTEGER || ta == TAG_FLOAT) && (tb == TAG_INTEGER || tb == TAG_FLOAT) &&
         EQLNUM(a, b) == T;
}

// The stack is tested once a call has two list cells to compare: it is
// the same at every turn of the call's walk along the cdrs. Elements that
// are the same object, or two atoms, are compared here, as the call for
// them would without going deeper.
int equal_rec(Ref a, Ref b, bool* deep) {
  bool tested = false;
  for (;;) {
    if (a == b) return 1;
    bool la = is_list_cell(a), lb = is_list_cell(b);
    if (!la || !lb) return !la && !lb && atoms_equal(a, b);
    if (!tested) {
      if (stack_short()) {
        *deep = true;
        return 0;
      }
      tested = true;
    }
    Ref x = car(a), y = car(b);
    if (x != y) {
      bool lx = is_list_cell(x), ly = is_list_cell(y);
      if (!lx || !ly) {
        if (lx || ly || !atoms_equal(x, y)) return 0;
      } else if (!equal_rec(x, y, deep)) {
        return 0;
      }
    }
    a = cdr(a);
    b = cdr(b);
  }
}

}  // namespace

Ref LIST2(Ref a, Ref b) { return CONS(a, CONS(b, NIL)); }

Ref QUOTED(Ref x) { return LIST2(ressym(RS_QUOTE), x); }

Ref RAWQUOTED(Ref x) { return RAWCONS(ressym(RS_QUOTE), RAWCONS(x, NIL)); }

Ref QUOTED_LIST(Ref l) {
  ListBuilder b(false);
  for (; is_list_cell(l); l = cdr(l)) b.add(RAWQUOTED(car(l)));
  return protect(b.finish(NIL));
}

Ref REVERSE(Ref l) {
  Ref acc = NIL;
  for (; is_list_cell(l); l = cdr(l)) {
    Ref n = RAWCONS(car(l), acc);
    if (acc != NIL) DEACTIVE_new_node(acc);  // kept alive by the new, active head
    acc = n;
  }
  return protect(acc);
}

uint16_t LISTLEN(Ref x) {
  uint16_t n = 0;
  for (; is_list_cell(x); x = cdr(x)) n++;
  return n;
}

int TRUELISTP(Ref x) {
  while (is_list_cell(x)) x = cdr(x);
  return x == NIL;
}

Ref EQLNUM(Ref a, Ref b) {
  if (a == b) return T;
  uint8_t ta = tag(a), tb = tag(b);
  if (ta == TAG_FLOAT) {
    if (tb == TAG_FLOAT) return float_value(a) == float_value(b) ? T : NIL;
    if (tb == TAG_INTEGER) return float_value(a) == double(int_value(b)) ? T : NIL;
  } else if (ta == TAG_INTEGER) {
    if (tb == TAG_INTEGER) return int_value(a) == int_value(b) ? T : NIL;
    if (tb == TAG_FLOAT) return double(int_value(a)) == float_value(b) ? T : NIL;
  }
  return NIL;
}

int equal_quiet(Ref a, Ref b, bool* deep) {
  *deep = false;
  int r = equal_rec(a, b, deep);
  return *deep ? 0 : r;
}

Ref EQUAL(Ref a, Ref b) {
  bool deep;
  int r = equal_quiet(a, b, &deep);
  if (deep) return stack_report(EQUAL_OUT_OF_STACK);
  return r ? T : NIL;
}

Ref member_tail(Ref x, Ref l) {
  for (; is_list_cell(l); l = cdr(l))
    if (EQLNUM(x, car(l)) == T) return l;
  return NIL;
}

Ref MEMBER(Ref x, Ref l) { return protect(member_tail(x, l)); }

Ref MEMQ(Ref x, Ref l) {
  for (; is_list_cell(l); l = cdr(l))
    if (car(l) == x) return protect(l);
  return NIL;
}

Ref COPYTREE(Ref x) {
  bool deep = false;
  Ref r = copytree_raw(x, &deep);
  if (deep) return stack_report("***> COPYTREE(): out of stack space.\n");
  return protect(r);
}

Ref COPYLIST(Ref l) {
  if (l == NIL) return NIL;
  ListBuilder b(true);
  for (; l != NIL; l = cdr(l)) {
    if (!is_list_cell(l)) return error("***> COPYLIST: arg not valid list.\n");
    b.add(car(l));
  }
  return b.finish(NIL);
}

Ref APPEND2(Ref x, Ref y) {
  if (x == NIL) return y;
  ListBuilder b(true);
  for (; is_list_cell(x); x = cdr(x)) b.add(car(x));
  if (x != NIL) b.add(x);  // an atom ending x counts as one more element
  return b.finish(y);
}

Ref APPEND(Ref lists) {
  for (Ref p = lists; is_list_cell(p) && is_list_cell(cdr(p)); p = cdr(p))
    if (car(p) != NIL && !is_list_cell(car(p))) return error("***> APPEND: non-NIL atomic arg.\n");
  ListBuilder b(true);
  Ref p = lists;
  for (; is_list_cell(p) && is_list_cell(cdr(p)); p = cdr(p)) {
    Ref x = car(p);
    for (; is_list_cell(x); x = cdr(x)) b.add(car(x));
    if (x != NIL) b.add(x);  // an atom ending a copied list counts as one more element
  }
  return b.finish(first(p));
}

Ref SYSNCONC(Ref x, Ref y) {
  protect(x);
  protect(y);
  if (x == NIL) return y;
  if (!TRUELISTP(x)) {
    warning("***> SYSNCONC(): 1st arg not a true list.\n");
    return NIL;
  }
  if (y == NIL) return x;
  if (!TRUELISTP(y)) {
    warning("***> SYSNCONC(): 2nd arg not a true list.\n");
    return NIL;
  }
  Ref last = x;
  while (is_list_cell(cdr(last))) last = cdr(last);
  set_cdr(last, y);
  return x;
}

Ref NCONC(Ref lists) {
  Ref rev = REVERSE(lists);
  if (rev == NIL) return NIL;
  // A warning inside SYSNCONC may run a hook: the walk and the result so
  // far stay in slots.
  Held p(cdr(rev)), r(car(rev));
  for (; is_list_cell(p.get()); p.set(cdr(p.get()))) r.set(SYSNCONC(car(p.get()), r.get()));
  return protect(r.get());
}

Ref LAST(Ref l) {
  if (!is_list_cell(l)) return NIL;
  while (is_list_cell(cdr(l))) l = cdr(l);
  return l;
}

Ref REMOVE(Ref x, Ref l) {
  ListBuilder b(false);
  for (; is_list_cell(l); l = cdr(l))
    if (EQLNUM(x, car(l)) != T) b.add(car(l));
  return protect(b.finish(NIL));
}

// SETATOM may warn, and the warning hook evaluates: the value is held.
Ref set_checked(Ref s, Ref value) {
  if (is_symbol(s) && is_lexical(s)) {
    set_sym_value(s, value);
    DEACTIVE(value);
    return value;
  }
  Held v(value);
  SETATOM(s, value);
  return v.get();
}

Ref KINDP(Ref s, int k) {
  Ref kind = atom::kind(dynamic_of(s));
  if (k == 0) return kind != NIL ? T : NIL;
  return kind == ressym(k) ? T : NIL;
}

Ref BOUNDP(Ref s) {
  if (is_lexical(s)) return sym_value(s) != UNBOUND ? T : NIL;
  return KINDP(s, 0);
}

Ref PUTD(Ref args) {
  Ref s = first(args), d = second(args);
  if (!is_symbol(s)) return error("***> PUTD: 1st arg not a symbol.\n");
  atom::set_function(dynamic_of(s), d);
  DEACTIVE(d);
  return d;
}
