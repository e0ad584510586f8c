// The symbol table: FINDATOM and INTERN, making and hanging symbols, the
// makers of system symbols, LOOKSYM and the reader's lexical binding.
#include "symbols/symtab.h"
#include "core/upcalls.h"
#include "core/stack.h"
#include "core/staticdata.h"
#include "memory/cells.h"
#include "symbols/dcb.h"
#include "symbols/lists.h"
#include "symbols/plist.h"
#include "symbols/strings.h"

namespace {

// Keeps a directory's symbols as a chain of hanger cells that starts in the directory atom's value
// field and ascends in byte order of print name. FINDATOM walks it and reports either the symbol
// or the place where the name belongs; INTERN makes the symbol and HANGSYM links it in at that
// place. The makers of system symbols build on these and add mode bits, a constant value or a
// property. Separately, a symbol carries a stack of lexical atoms with a depth count, which
// PUSHLEX and POPLEX change and lexbind reads.
bool is_hanger(Ref r) { return r != NULLREF && tag(r) == TAG_HANGER; }
bool is_dynsym(Ref r) { return r != NULLREF && tag(r) == TAG_SYMBOL && !is_lexical(r); }

}  // namespace

int namecmp(const char* name, Ref sym) { return textcmp(name, textof(sym)); }

namespace {

// namecmp for a dynamic atom, the hot step of a lookup.
inline int atomcmp(const char* name, Ref s) {
  // A print name that is not a string compares as the empty text, so a non-empty name sorts after
  // it and the walk goes on.
  Ref pn = atom::pname(s);
  return textcmp(name, tag(pn) == TAG_STRING ? host_ptr(str::chars(pn)) : "");
}

}  // namespace

bool is_directory(Ref s) { return atom::kind(dynamic_of(s)) == ressym(RS_DEXPR); }

bool is_visible(Ref sym, Ref dir) {
  return (atom::mode(sym) & atom::MODE_GLOBAL) || dir == SD.sym.curdir;
}

void notdir_msg(const char* prefix, Ref d) {
  printstr(prefix);
  printstr("the symbol ");
  PRNTOBJ(d, 0);
  printstr(" is not a directory.\n");
}

int FINDATOM(const char* name, Ref* pos, Ref dir) {
  if (tag(dir) != TAG_SYMBOL) {
    printstr("***> FINDATOM(): directory argument not a symbol.\n");
    return 0;
  }
  Ref d = dynamic_of(dir);
  if (!is_directory(d)) {
    notdir_msg("***> FINDATOM(): ", dir);
    return 0;
  }
  Ref p;
  switch (INITPTR(name, d, &p)) {
    case 0:
      if (p != NULLREF) {
        *pos = p;
        return is_visible(p, d) ? 1 : 0;
      }
      p = d;  // no usable dcb: scan the whole chain
      break;
    case -1:
      *pos = p;
      return 0;
    case 1:
      break;
    default:
      fatal(1, "***> findatom(): bad value in switch.\n");
  }
  Ref next;
  // The directory itself as p means starting at the head of the chain. When p is a hanger, its own
  // symbol is not compared: the walk starts with the cell after it.
  if (p == d) {
    next = atom::value(d);
  } else if (is_hanger(p)) {
    next = cdr(p);
  } else {
    printstr("***> FINDATOM(): bad hanger node.\n");
    return 0;
  }
  for (;;) {
    *pos = p;
    if (next == NIL) return 0;
    if (!is_hanger(next)) {
      printstr("***> FINDATOM(): hanger chain broken.\n");
      return 0;
    }
    Ref s = car(next);
    if (!is_dynsym(s)) {
      printstr("***> FINDATOM(): bad symbol interned.\n");
      return 0;
    }
    int c = atomcmp(name, s);
    if (c == 0) {
      *pos = s;
      return is_visible(s, d) ? 1 : 0;
    }
    // Names ascend, so the first larger one proves the name absent. With A, C and E in the chain
    // and D wanted, C moves p on to its hanger, E compares smaller for D, and *pos stays at C's
    // hanger, so INTERN puts D between them. A name before A leaves *pos at the directory.
    if (c < 0) return 0;
    p = next;
    next = cdr(next);
  }
}

Ref INTERN(const char* name, Ref pos, Ref dir) {
  if (name[0] == 0) {
    printstr("***> INTERN(): id has zero length.\n");
    return NIL;
  }
  if (tag(dir) != TAG_SYMBOL) {
    printstr("***> INTERN(): oblist argument not a legal symbol.\n");
    return NIL;
  }
  Ref d = dynamic_of(dir);
  if (pos != NULLREF && tag(pos) == TAG_SYMBOL) {
    // FINDATOM hands back an invisible symbol as the position, and that is refused here, which
    // keeps a second symbol of the same name out. The directory's own atom passes and means the
    // front of the chain.
    if (dynamic_of(pos) != d) {
      printstr("***> INTERN(): invalid atomic position argument.\n");
      return NIL;
    }
    pos = d;
  } else if (!is_hanger(pos)) {
    printstr("***> INTERN(): illegal position argument.\n");
    return NIL;
  }
  if (!is_directory(d)) {
    notdir_msg("***> INTERN(): ", dir);
    return NIL;
  }
  Ref s = NEWSYM(rawtext(name));
  return HANGSYM(s, d, pos);
}

Ref NEWSYM(Ref pname) {
  Ref s = popatom();
  atom::init_fields(s, pname, UNBOUND, UNBOUND, NIL);
  atom::set_parent(s, NULLREF);
  return s;
}

Ref NEWSYM(const char* name) { return NEWSYM(rawtext(name)); }

Ref HANGSYM(Ref sym, Ref dir, Ref pos) {
  Ref d = dynamic_of(dir);
  if (pos != d && !is_hanger(pos)) return NIL;
  // Both cells are made before any link changes, and they stay active until the chain and the
  // symbol hold them.
  Ref h = RAWCONS(sym, NIL);
  Ref link = RAWCONS(d, atom::dirs(sym));
  set_tag(h, TAG_HANGER);
  if (pos == d) {
    set_cdr(h, atom::value(d));
    atom::set_value(d, h);
  } else {
    // The new cell takes over the successor first; the other order would lose the rest of the
    // chain.
    set_cdr(h, cdr(pos));
    set_cdr(pos, h);
  }
  atom::set_parent(sym, d);
  atom::set_dirs(sym, link);
  DEACTIVE(h);
  DEACTIVE(link);
  UPDTDCB(d, pos);
  return sym;
}

Ref GLOBSYM(const char* name) {
  Ref pos = NULLREF;
  // If the search stops at an argument check, pos is still NULLREF; INTERN refuses that and the
  // result is NIL.
  Ref s = FINDATOM(name, &pos, SD.sym.curdir) ? pos : INTERN(name, pos, SD.sym.curdir);
  if (s == NIL) return NIL;
  atom::set_mode(s, uint16_t(atom::mode(s) | atom::MODE_GLOBAL));
  return s;
}

Ref KEYSYM(const char* name) {
  Ref s = GLOBSYM(name);
  if (s != NIL) SETCONST(s, s);
  return s;
}

Ref TYPESYM(const char* name, int32_t size) {
  Ref s = LOOKSYM(name);
  if (s == NIL) return NIL;
  s = dynamic_of(s);
  atom::set_mode(s, uint16_t(atom::mode(s) | atom::MODE_GLOBAL));
  // SD.sym.type_size must already hold the property's symbol. The size passes through 16 bits, so
  // 40000 would be stored as -25536.
  SYSPPROP(s, mkinteger(int32_t(int16_t(size))), SD.sym.type_size, 0);
  return s;
}

Ref LOOKSYM(const char* name) {
  Ref pos = NULLREF;
  Ref cur = SD.sym.curdir;
  if (FINDATOM(name, &pos, cur)) return pos;
  for (Ref l = SD.sym.searchlist; is_list_cell(l); l = cdr(l)) {
    Ref d = car(l);
    if (d == cur) continue;
    // A separate variable, because pos must keep the place in the current directory, where INTERN
    // puts the name if no directory on the list has it.
    Ref scratch = NULLREF;
    if (FINDATOM(name, &scratch, d)) return scratch;
  }
  return INTERN(name, pos, cur);
}

Ref lexbind(Ref sym) {
  if (is_ressym(sym)) return sym;
  if (tag(sym) != TAG_SYMBOL) {
    printstr("***> lexbind(): arg not a symbol.\n");
    return sym;
  }
  if (is_lexical(sym)) {
    printstr("***> lexbind(): arg not a dynamic symbol.\n");
    return sym;
  }
  int level = SD.sym.lexlevel;
  if (atom::parent(sym) != SD.sym.curdir) return sym;
  if ((atom::mode(sym) & atom::MODE_NOLEX) || level == 0) return sym;
  Ref lex = atom::lexicals(sym);
  if (!is_list_cell(lex)) return sym;
  // The head of the list is the atom pushed last. It is taken when the depth equals the level, and
  // also on a mismatch at levels above 1: depth 1 read at level 3 gives the lexical atom, but
  // depth 2 read at level 1 gives the symbol itself.
  if (atom::lexdepth(sym) == level) return car(lex);
  if (level == 1) return sym;
  return car(lex);
}

void PUSHLEX(Ref sym, Ref latom) {
  Ref cell = RAWCONS(latom, atom::lexicals(sym));
  atom::set_lexicals(sym, cell);
  atom::set_lexdepth(sym, uint16_t(atom::lexdepth(sym) + 1));
  DEACTIVE(cell);
}

void POPLEX(Ref sym) {
  Ref lex = atom::lexicals(sym);
  if (!is_list_cell(lex)) return;
  atom::set_lexicals(sym, cdr(lex));
  // The test keeps a depth of 0 from wrapping round to 65535.
  if (atom::lexdepth(sym) > 0) atom::set_lexdepth(sym, uint16_t(atom::lexdepth(sym) - 1));
}
