// The directory tree: root, CD, MD, MCD, UMD, LN, RM and RMQ, SRMDIR, the
// path operations, DIROF, GLOBAL, GETMODE and SETMODE.
#include "symbols/directories.h"
#include <cstring>
#include "core/upcalls.h"
#include "core/stack.h"
#include "core/staticdata.h"
#include "memory/cells.h"
#include "symbols/dcb.h"
#include "symbols/lists.h"
#include "symbols/strings.h"
#include "symbols/symtab.h"

namespace {

bool is_sym(Ref r) { return tag(r) == TAG_SYMBOL; }

// The parent of s when it is a dynamic atom, null otherwise. The root is
// its own parent.
Ref up(Ref s) {
  Ref p = atom::parent(s);
  // The range is tested before the tag is read, since a damaged link could lead past the end of
  // the arena.
  if (p == NULLREF || linear(p) + atom::SIZE > ARENA_SIZE) return NULLREF;
  return tag(p) == TAG_SYMBOL && !is_lexical(p) ? p : NULLREF;
}

// This ends only on a chain with a missing parent, so pathlen calls it after it has met that end.
// The count starts at 1 for s itself.
int count_to_end(Ref s) {
  int n = 1;
  for (Ref p = up(s); p != NULLREF; p = up(p)) n++;
  return n;
}

bool in_dirs(Ref s, Ref d) {
  for (Ref l = atom::dirs(s); is_list_cell(l); l = cdr(l))
    if (car(l) == d) return true;
  return false;
}

}  // namespace

int pathlen(Ref s) {
  s = dynamic_of(s);
  // Floyd's cycle finding: a parent chain ends at a missing parent, or in a
  // cycle (the root's own link, or a directory linked below itself).
  Ref slow = s, fast = s;
  // fast climbs two links for each one of slow. Either fast runs out of parents, or both are
  // caught in a cycle and meet there.
  for (;;) {
    fast = up(fast);
    if (fast == NULLREF) return count_to_end(s);
    fast = up(fast);
    if (fast == NULLREF) return count_to_end(s);
    slow = up(slow);
    if (slow == fast) break;
  }
  int tail = 0;
  // Started again from s and moved at equal speed, the two meet where the cycle begins, after as
  // many steps as there are symbols before it. For X in /A that is 2 (X and A); the root's link to
  // itself adds a cycle of 1, so the path length is 3.
  for (slow = s; slow != fast; slow = up(slow), fast = up(fast)) tail++;
  int cycle = 1;
  for (fast = up(slow); fast != slow; fast = up(fast)) cycle++;
  return tail + cycle;
}

// The bound on i matters: one step too many on a chain with a missing parent would hand the null
// reference to up.
Ref path_up(Ref s, int i) {
  s = dynamic_of(s);
  while (i-- > 0) s = up(s);
  return s;
}

Ref mkroot() {
  Ref r = NEWSYM("/");
  atom::set_dcb(r, mkdcb(r));
  atom::set_kind(r, ressym(RS_DEXPR));
  atom::set_value(r, NIL);
  atom::set_function(r, NIL);
  // The self link is what pathlen counts as a cycle of one, and it makes DIROF of the root the
  // root.
  atom::set_parent(r, r);
  DEACTIVE(r);
  return r;
}

Ref CD(Ref d) {
  if (!is_sym(d)) {
    printstr("***> CD: arg not a symbol.\n");
    return NIL;
  }
  if (!is_directory(d)) {
    notdir_msg("***> CD: ", d);
    return NIL;
  }
  // The dynamic atom is stored because in_dirs and SRMDIR compare directories by reference. After
  // a refusal the current directory is unchanged.
  SD.sym.curdir = dynamic_of(d);
  return SD.sym.curdir;
}

Ref MD(Ref s) {
  if (!is_sym(s)) return error("***> MD: arg not a symbol.\n");
  s = dynamic_of(s);
  // An existing directory is returned untouched; going on would empty its chain and replace its
  // index.
  if (is_directory(s)) return s;
  if (atom::kind(s) != NIL) return error("***> MD: arg not a directory.\n");
  // A directory's value is the head of its hanger chain, so the symbol's former value is dropped.
  // Chain, index and kind must be in place before INTERN enters the first names below.
  atom::set_value(s, NIL);
  atom::set_dcb(s, mkdcb(s));
  atom::set_kind(s, ressym(RS_DEXPR));
  Ref up2 = INTERN("$$", s, s);
  Ref up1 = INTERN("$", s, s);
  Ref p = atom::parent(s);
  // For B made in /A, "$" gets the value B and "$$" the value A.
  if (up1 != NIL) SETATOM(up1, s);
  if (up2 != NIL) SETATOM(up2, p != NULLREF ? p : NIL);
  atom::set_mode(s, uint16_t(atom::mode(s) | atom::MODE_GLOBAL));
  return s;
}

Ref MCD(Ref s) { return CD(MD(s)); }

Ref UMD(Ref args) {
  printstr("entering umd, arglist = ");
  Held kept(args);  // printing may run the print hook
  PRNTOBJ(args, 0);
  PRNTCHR('\n');
  return MD(first(kept.get()));
}

Ref makelink(Ref a, Ref b) {
  printstr("entering makelink()\n");
  if (!is_sym(a)) return error("***> LN: arg not a symbol.\n");
  if (!is_sym(b)) return error("***> LN: 2nd arg not a symbol.\n");
  if (a != b) return error("***> LN: case of 2 args not implemented yet.\n");
  a = dynamic_of(a);
  Ref cur = SD.sym.curdir;
  // Two different clashes are ruled out: this test finds the symbol itself already entered here,
  // while FINDATOM finds another symbol of the same name. FINDATOM also supplies the position that
  // HANGSYM needs.
  if (in_dirs(a, cur)) return error("***> LN: symbol already in directory.\n");
  Ref pos = NULLREF;
  if (FINDATOM(textof(a), &pos, cur)) return error("***> LN: symbol already exists.\n");
  if (pos == NULLREF) return NIL;  // the current directory was refused
  return HANGSYM(a, cur, pos);
}

Ref RMLIST(Ref list) {
  for (Ref l = list; is_list_cell(l); l = cdr(l)) {
    Ref e = car(l);
    // A NIL element ends the work with T, and whatever follows it is not looked at.
    if (e == NIL) return T;
    if (!is_sym(e)) {
      warning("***> RM or RMQ: bad argument.\n");
      return NIL;
    }
    e = dynamic_of(e);
    if (!in_dirs(e, SD.sym.curdir)) {
      Held sym(e);  // the warning may run a hook
      warning("***> RM or RMQ: ");
      PRNTOBJ(sym.get(), 0);
      warning("not in current directory.\n");
      return NIL;
    }
    // A directory is only reported and the loop goes on, whereas the errors above stop it with
    // NIL. Symbols unhooked before such a stop stay unhooked.
    if (is_directory(e)) {
      printstr("RM or RMQ: ");
      PRNTATOM(e);
      printstr("is a directory.\n");
      continue;
    }
    UNHANG(e);
  }
  return T;
}

Ref SRMDIR(Ref list) {
  for (Ref l = list; is_list_cell(l); l = cdr(l)) {
    Ref d = car(l);
    if (d == NIL) return T;
    // The root is its own parent, so with the root current it would pass the parent test below.
    if (d == SD.sym.root) {
      warning("***> SRMDIR: can't remove root.\n");
      return NIL;
    }
    if (!is_sym(d)) {
      warning("***> SRMDIR: argument not a symbol.\n");
      return NIL;
    }
    d = dynamic_of(d);
    // The parent link decides here, not the dirs list that RMLIST consults, so a directory whose
    // parent is elsewhere is reported and skipped.
    if (atom::parent(d) != SD.sym.curdir) {
      printstr("***> SRMDIR: symbol ");
      PRNTOBJ(d, 0);
      printstr("not in current directory.\n");
      continue;
    }
    if (!is_directory(d)) {
      notdir_msg("***> SRMDIR: ", d);
      return NIL;
    }
    UNHANG(d);
  }
  return T;
}

Ref RPATHNME(Ref s) {
  if (!is_sym(s)) return error("***> RPATHNME(): arg not a symbol.\n");
  // The length is taken first because the root's link to itself would keep a plain upward walk
  // going for ever.
  int n = pathlen(s);
  Ref e = dynamic_of(s);
  Ref head = CONS(e, NIL), last = head;
  for (int i = 1; i < n; i++) {
    e = up(e);
    Ref c = CONS(e, NIL);
    set_cdr(last, c);
    last = c;
  }
  return head;
}

Ref PATHNME(Ref s) {
  if (!is_sym(s)) return error("***> PATHNME(): argument is not legal.\n");
  int n = pathlen(s);
  Ref e = dynamic_of(s), list = NIL;
  // Adding at the front while walking up reverses the order: X in /A gives (/ A X). The last up(e)
  // may be the null reference, but it is not used.
  for (int i = 0; i < n; i++, e = up(e)) list = CONS(e, list);
  return list;
}

Ref PATHSTR(Ref s) {
  if (!is_sym(s)) return error("***> PATHSTR: arg not a symbol.\n");
  s = dynamic_of(s);
  // The root adds nothing to the text in the loops below, so alone it would come out empty.
  if (s == SD.sym.root) return textstr("/");
  // Each element below the root contributes "/" and its name; the text is
  // filled from its end while walking up.
  int n = pathlen(s);
  // For X in /A the length is 2 + 2 = 4. Filling then puts X at 3, its slash at 2, A at 1 and its
  // slash at 0, so both loops must skip the root alike.
  int32_t len = 0;
  Ref e = s;
  for (int i = 0; i < n; i++, e = up(e))
    if (e != SD.sym.root) len += 1 + int32_t(std::strlen(textof(e)));
  Ref r = mkstring(len);
  ArenaPtr<char> t = str::chars(r);
  t[len] = 0;
  int32_t at = len;
  e = s;
  for (int i = 0; i < n; i++, e = up(e)) {
    if (e == SD.sym.root) continue;
    const char* name = textof(e);
    int32_t k = int32_t(std::strlen(name));
    at -= k;
    std::memcpy(t + at, name, size_t(k));
    t[--at] = '/';
  }
  return protect(r);
}

Ref DIROF(Ref s) {
  if (!is_sym(s)) return NIL;
  Ref p = atom::parent(dynamic_of(s));
  return p != NULLREF ? p : NIL;
}

Ref GLOBAL(Ref list) {
  for (Ref l = list; is_list_cell(l); l = cdr(l)) {
    Ref e = car(l);
    if (!is_sym(e)) return error("***> GLOBAL: arg not a symbol.\n");
    // The mode is set on the atom as given, without dynamic_of, so a lexical one is refused.
    // Symbols earlier in the list keep the bit they got.
    if (is_lexical(e)) return error("***> GLOBAL: attempted to set mode of lexical atom.\n");
    atom::set_mode(e, uint16_t(atom::mode(e) | atom::MODE_GLOBAL));
  }
  return T;
}

Ref GETMODE(Ref s) {
  if (!is_sym(s)) return error("***> GETMODE: arg not a symbol.\n");
  return protect(mkinteger(int32_t(atom::mode(dynamic_of(s)))));
}

Ref SETMODE(Ref s, Ref n) {
  if (!is_sym(s)) return error("***> SETMODE: 1st arg not a symbol.\n");
  if (tag(n) != TAG_INTEGER) return error("***> SETMODE: 2nd arg not an integer.\n");
  // The whole word is replaced, not added to as in GLOBAL: a number without the MODE_GLOBAL bit
  // clears it.
  atom::set_mode(dynamic_of(s), uint16_t(int_value(n)));
  return T;
}
