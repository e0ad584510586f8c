// List primitives used across the interpreter: constructors, copying,
// searching, equality, destructive concatenation and assignment.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"
#include "core/stack.h"
#include "memory/cells.h"

// Safe element access: an atom (also a dotted tail) gives NIL.
inline Ref first(Ref l) { return is_list_cell(l) ? car(l) : NIL; }
inline Ref rest(Ref l) { return is_list_cell(l) ? cdr(l) : NIL; }
inline Ref second(Ref l) { return first(rest(l)); }
inline Ref third(Ref l) { return first(rest(rest(l))); }

// New node, still active (a collector root). Inline: the evaluator builds
// every argument list with it.
VK_MAY_EVAL inline Ref RAWCONS(Ref a, Ref d) {
  Ref n = popnode();
  set_car(n, a);
  set_cdr(n, d);
  return n;
}

// Builds a list front to back. The first node stays active (a collector
// root) until the caller protects it; every later node is deactivated as
// soon as it hangs on the chain, which the first node keeps alive. Nothing
// may leave a builder by a non-local transfer while the head is active,
// so builders whose callers evaluate between additions protect the head
// at once (early = true).
struct ListBuilder {
  Ref head = NULLREF, tail = NULLREF;
  bool early;
  explicit ListBuilder(bool early_) : early(early_) {}
  VK_MAY_EVAL void add(Ref x) {
    Ref n = RAWCONS(x, NIL);
    if (head == NULLREF) {
      head = n;
      if (early) protect(n);
    } else {
      set_cdr(tail, n);
      DEACTIVE(n);
    }
    tail = n;
  }
  // The list, ended by end; active unless built early.
  Ref finish(Ref end) {
    if (head == NULLREF) return end;
    set_cdr(tail, end);
    return head;
  }
};

// A dynamic symbol that is a variable already, neither a constant nor the
// root directory: every check of SETATOM passes, so assignment and binding
// set its value in place. p: the symbol's cell, decoded by the caller. The
// tag word and the variant word are read as one; a variable's kind is the
// reserved symbol VARSYM, which is never the constant marker (a symbol).
static_assert(atom::VARIANT == 2);
inline bool plain_variable(Ref sym, ArenaPtr<const uint8_t> p) {
  uint32_t head;  // tag word, then variant word (bit 0: lexical)
  std::memcpy(&head, p, 4);
  if ((head & (TAG_MASK | 0x10000u)) != TAG_SYMBOL) return false;
  uint32_t kind;
  std::memcpy(&kind, p + atom::KIND, 4);
  return kind == ressym(RS_VARSYM) && sym != SD.sym.root;
}
// What SETATOM does once a plain variable passed its checks: the value
// set in place (p: the variable's cell) and deactivated.
inline void set_plain_value(ArenaPtr<uint8_t> p, Ref value) {
  const uint32_t v = value;
  std::memcpy(p + atom::VALUE, &v, 4);
  DEACTIVE(value);
}
// New node, protected (protect of a node, which it is known to be).
VK_MAY_EVAL inline Ref CONS(Ref a, Ref d) {
  Ref n = RAWCONS(a, d);
  protect_sentinel(n);
  argpush(n);
  DEACTIVE_new_node(n);
  return n;
}
VK_MAY_EVAL Ref LIST2(Ref a, Ref b);    // (a b)
VK_MAY_EVAL Ref QUOTED(Ref x);          // (QUOTE x)
VK_MAY_EVAL Ref RAWQUOTED(Ref x);       // (QUOTE x), both nodes still active
// A new list of (QUOTE x) for every element x of l, protected: arguments
// that reach a function unchanged through apply's evaluation.
VK_MAY_EVAL Ref QUOTED_LIST(Ref l);
VK_MAY_EVAL Ref REVERSE(Ref l);
uint16_t LISTLEN(Ref x);
int TRUELISTP(Ref x);
Ref EQLNUM(Ref a, Ref b);   // T or NIL
VK_MAY_EVAL Ref EQUAL(Ref a, Ref b);    // T or NIL
// EQUAL without the report: 1 or 0, and 0 with *deep set when the stack
// ran short before an answer (the caller reports EQUAL_OUT_OF_STACK).
int equal_quiet(Ref a, Ref b, bool* deep);
constexpr const char* EQUAL_OUT_OF_STACK = "***> EQUAL(): out of stack space.\n";
Ref MEMBER(Ref x, Ref l);
Ref MEMQ(Ref x, Ref l);
// The first tail of l whose car is EQLNUM to x, or NIL; not protected.
Ref member_tail(Ref x, Ref l);
VK_MAY_EVAL Ref COPYTREE(Ref x);
VK_MAY_EVAL Ref COPYLIST(Ref l);        // signals on an atom or a dotted list
VK_MAY_EVAL Ref APPEND2(Ref x, Ref y);
// The lists of a list concatenated: copies of all but the last, which is
// shared; NIL lists are skipped, the atom ending a dotted one is kept as an
// element, as APPEND2 does. Signals on a non-NIL atom before the last.
VK_MAY_EVAL Ref APPEND(Ref lists);
VK_MAY_EVAL Ref SYSNCONC(Ref x, Ref y);
// SYSNCONC folded from the right over a list of lists.
VK_MAY_EVAL Ref NCONC(Ref lists);
Ref LAST(Ref l);            // the last list cell; NIL for an atom
VK_MAY_EVAL Ref REMOVE(Ref x, Ref l);   // a new list of the elements not EQLNUM to x
// SET of anything but a plain variable: SETATOM's checks and warnings.
VK_MAY_EVAL Ref set_checked(Ref s, Ref value);
// Assigns value to the symbol s; value. A plain variable (every variable
// a loop assigns, after the first time) is set here in place.
VK_MAY_EVAL inline Ref SET(Ref s, Ref value) {
  ArenaPtr<uint8_t> p = P(s);
  if (!plain_variable(s, p)) return set_checked(s, value);
  set_plain_value(p, value);
  return value;
}
Ref KINDP(Ref s, int k);
// T when the symbol s has a value: a lexical atom's value is not UNBOUND,
// a dynamic atom has a kind.
Ref BOUNDP(Ref s);
VK_MAY_EVAL Ref PUTD(Ref args);         // (symbol definition)
