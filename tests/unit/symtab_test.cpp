// The symbol table: sorted interning, the checks of INTERN and FINDATOM in
// order with their messages, visibility of private and global symbols, the
// search list, the system-symbol makers and lexical binding.
#include "eval/frames.h"
#include "memory/cells.h"
#include "support/kept.h"
#include "symtab_fixture.h"

using namespace stest;
using Names = std::vector<std::string>;

namespace {

// Boots a fresh interpreter for each test, then drives the symbol-table calls directly and checks
// three things: the reference returned, the directory's chain, and the exact console text. The
// current directory, search list and lexical level are shared state in SD.sym, which the tests set
// by hand because lookups depend on them. Reading the console with out() also empties it, so a
// bare out() discards earlier text and each expected message must be read before the next call
// that may print.
class Symtab : public ::testing::Test {
 protected:
  void SetUp() override { boot(); }
};

TEST_F(Symtab, InterningInAnyOrderLeavesTheChainSorted) {
  struct { Names order, chain; } cases[] = {
      {{"B", "A", "C"}, {"A", "B", "C"}},
      {{"ABC", "abc", "AB", "A"}, {"A", "AB", "ABC", "abc"}},
      // Digits and "$" sort first, lower case and high bytes after "Z".
      {{"z", "Z", "\xC4", "a", "0", "[", "M", "$", "m"}, {"$", "0", "M", "Z", "[", "a", "m", "z", "\xC4"}},
      // Same names again: found, never entered twice.
      {{"Q", "q", "Q", "q", "QQ", "Q"}, {"Q", "QQ", "q"}},
  };
  int i = 0;
  for (auto& c : cases) {
    // From the second case on, the new directory is made inside the previous one, which is still
    // current. That adds a name to the older chain, but only after it has been compared.
    Ref d = bare_dir(("D" + std::to_string(i++)).c_str());
    // The interned symbols are private, so FINDATOM reports them as found only while d is the
    // current directory.
    SD.sym.curdir = d;
    for (auto& n : c.order) intern_in(n.c_str(), d);
    EXPECT_EQ(chain(d), c.chain);
    for (auto& n : c.chain) {
      Ref pos = NIL;
      EXPECT_EQ(FINDATOM(n.c_str(), &pos, d), 1) << n;
      EXPECT_EQ(name(pos), n);
      EXPECT_EQ(atom::parent(pos), d);
      EXPECT_EQ(car(atom::dirs(pos)), d);
    }
  }
  EXPECT_EQ(out(), "");
}

// NEWSYM makes a symbol without entering it anywhere: its parent is NULLREF, which is distinct
// from the NIL of its empty lists.
TEST_F(Symtab, NewSymbolFields) {
  Ref s = NEWSYM("NEW");
  EXPECT_EQ(tag(s), TAG_SYMBOL);
  EXPECT_EQ(name(s), "NEW");
  EXPECT_EQ(atom::parent(s), NULLREF);
  EXPECT_EQ(atom::value(s), UNBOUND);
  EXPECT_EQ(atom::function(s), UNBOUND);
  for (Ref f : {atom::kind(s), atom::plist(s), atom::dirs(s), atom::dcb(s), atom::lexicals(s)}) EXPECT_EQ(f, NIL);
  EXPECT_EQ(atom::mode(s), 0);
  EXPECT_EQ(atom::lexdepth(s), 0);
}

TEST_F(Symtab, InternChecksRunInOrderAndChangeNothing) {
  Ref d = bare_dir("D");
  Ref q = GLOBSYM("Q");  // not a directory
  Ref other = GLOBSYM("OTHER");
  Ref five = mkinteger(5);
  intern_in("A", d);
  // Most rows carry two faults, which pins the order of the checks: name, directory type,
  // position, then whether the directory is one. With 5 as position and Q as directory, the
  // position is reported; only when Q is passed as both does the position pass, so that the last
  // check is reached.
  struct { const char* name; Ref pos, dir; const char* msg; } cases[] = {
      {"", five, five, "***> INTERN(): id has zero length.\n"},
      {"X", five, five, "***> INTERN(): oblist argument not a legal symbol.\n"},
      {"X", other, d, "***> INTERN(): invalid atomic position argument.\n"},
      {"X", five, q, "***> INTERN(): illegal position argument.\n"},
      {"X", NULLREF, d, "***> INTERN(): illegal position argument.\n"},
      {"X", q, q, "***> INTERN(): the symbol Q is not a directory.\n"},
  };
  out();
  for (auto& c : cases) {
    EXPECT_EQ(INTERN(c.name, c.pos, c.dir), NIL) << c.msg;
    EXPECT_EQ(out(), c.msg);
  }
  EXPECT_EQ(chain(d), Names{"A"});
  EXPECT_EQ(atom::value(q), UNBOUND);
}

TEST_F(Symtab, FindatomReportsBadArgumentsAndBrokenChains) {
  Ref d = bare_dir("D");
  SD.sym.curdir = d;
  Ref q = GLOBSYM("Q");
  for (const char* n : {"A", "B", "C"}) intern_in(n, d);
  out();
  // A value FINDATOM would not produce here, so that a write to pos on the error paths would show.
  Ref pos = T;
  EXPECT_EQ(FINDATOM("A", &pos, mkinteger(1)), 0);
  EXPECT_EQ(out(), "***> FINDATOM(): directory argument not a symbol.\n");
  EXPECT_EQ(FINDATOM("A", &pos, q), 0);
  EXPECT_EQ(out(), "***> FINDATOM(): the symbol Q is not a directory.\n");
  EXPECT_EQ(pos, T);  // left alone

  // "AZ" is scanned from the head of its bucket past "A".
  Ref a = atom::value(d), b = cdr(a);
  // "AZ" sorts after "A" and before "B", so the scan must follow this cdr and meets the integer.
  // The link is restored before the next damage, or this error would hide the other one.
  set_cdr(a, mkinteger(7));
  EXPECT_EQ(FINDATOM("AZ", &pos, d), 0);
  EXPECT_EQ(out(), "***> FINDATOM(): hanger chain broken.\n");
  set_cdr(a, b);
  Ref bsym = car(b);
  set_car(b, mkinteger(7));
  EXPECT_EQ(FINDATOM("AZ", &pos, d), 0);
  EXPECT_EQ(out(), "***> FINDATOM(): bad symbol interned.\n");
  set_car(b, bsym);
  // With the chain mended, a miss leaves in pos the cell of "A", after which "AZ" would be
  // inserted.
  EXPECT_EQ(FINDATOM("AZ", &pos, d), 0);
  EXPECT_EQ(pos, a);
  EXPECT_EQ(out(), "");
}

TEST_F(Symtab, PrivateSymbolsAreVisibleOnlyFromTheirOwnDirectory) {
  Ref root = SD.sym.root;
  Ref a = mkdir("A");
  SD.sym.curdir = a;
  Ref x = intern_in("X", a);
  Ref pos = NIL;
  EXPECT_EQ(FINDATOM("X", &pos, a), 1);
  EXPECT_EQ(pos, x);

  SD.sym.curdir = root;
  pos = NIL;
  EXPECT_EQ(FINDATOM("X", &pos, a), 0);
  EXPECT_EQ(pos, x);  // the invisible symbol itself
  out();
  // A hidden symbol comes back as the position, and INTERN refuses a symbol there. This is what
  // prevents a second "X" in the same directory.
  EXPECT_EQ(INTERN("X", pos, a), NIL);
  EXPECT_EQ(out(), "***> INTERN(): invalid atomic position argument.\n");
  EXPECT_EQ(chain(a), (Names{"$", "$$", "X"}));

  // GLOBAL takes its arguments as a list. The root is still current, so the lookup that follows
  // succeeds through the global flag alone.
  EXPECT_EQ(GLOBAL(CONS(x, NIL)), T);
  EXPECT_EQ(FINDATOM("X", &pos, a), 1);
  EXPECT_EQ(pos, x);
}

TEST_F(Symtab, LooksymTriesTheSearchListForGlobalSymbolsOnly) {
  Ref root = SD.sym.root;
  Ref lib = mkdir("LIB");
  SD.sym.curdir = lib;
  Ref g = GLOBSYM("G");
  Ref p = intern_in("P", lib);
  Ref here = mkdir("HERE");
  SD.sym.curdir = here;
  SD.sym.searchlist = CONS(here, CONS(lib, NIL));
  Names before = chain(here);

  EXPECT_EQ(LOOKSYM("G"), g);
  EXPECT_EQ(chain(here), before);  // nothing created
  // The "P" in LIB is private, so the search list passes it over and a new private "P" is made in
  // HERE; the next lookup finds that one.
  Ref p2 = LOOKSYM("P");
  EXPECT_NE(p2, p);
  EXPECT_EQ(atom::parent(p2), here);
  EXPECT_EQ(atom::mode(p2) & atom::MODE_GLOBAL, 0);
  EXPECT_EQ(LOOKSYM("P"), p2);
  // The current directory comes first, before the search list.
  SD.sym.curdir = root;
  SD.sym.searchlist = CONS(lib, NIL);
  // GLOBSYM makes its own "G" in the root although LIB, on the search list, already has a global
  // one.
  Ref own = GLOBSYM("G");
  EXPECT_NE(own, g);
  EXPECT_EQ(LOOKSYM("G"), own);
  EXPECT_EQ(out(), "");
}

TEST_F(Symtab, GlobsymKeysymAndTypesym) {
  Ref d = mkdir("D");
  SD.sym.curdir = d;
  Ref s = intern_in("S", d);
  // An existing private symbol is reused and made global, not replaced.
  EXPECT_EQ(GLOBSYM("S"), s);
  EXPECT_NE(atom::mode(s) & atom::MODE_GLOBAL, 0);

  Names before = chain(d);
  out();
  EXPECT_EQ(GLOBSYM(""), NIL);
  EXPECT_EQ(out(), "***> INTERN(): id has zero length.\n");
  EXPECT_EQ(chain(d), before);

  Ref k = KEYSYM("KEY");
  EXPECT_EQ(atom::value(k), k);
  EXPECT_EQ(atom::kind(k), SD.sym.constmark);
  EXPECT_NE(atom::mode(k) & atom::MODE_GLOBAL, 0);

  // TYPESYM replaces an older TYPE_SIZE and sign-extends 16 bits.
  Ref t = TYPESYM("TT", 16);
  // As a signed 16-bit number 0xFFFF is -1, the size expected below; the earlier 16 must be gone,
  // leaving one entry.
  TYPESYM("TT", 0xFFFF);
  int sizes = 0;
  for (Ref l = atom::plist(t); is_list_cell(l); l = cdr(l))
    if (car(car(l)) == SD.sym.type_size) {
      sizes++;
      EXPECT_EQ(int_value(cdr(car(l))), -1);
    }
  EXPECT_EQ(sizes, 1);
  EXPECT_NE(atom::mode(t) & atom::MODE_GLOBAL, 0);
}

TEST_F(Symtab, LexbindRules) {
  Ref d = mkdir("D");
  SD.sym.curdir = d;
  Ref s = intern_in("S", d);
  Ref l1 = poplatm(), l2 = poplatm();
  latom::set_dynamic(l1, s);
  latom::set_dynamic(l2, s);
  PUSHLEX(s, l1);
  PUSHLEX(s, l2);  // innermost
  EXPECT_EQ(atom::lexdepth(s), 2);
  EXPECT_EQ(car(atom::lexicals(s)), l2);
  Ref none = intern_in("NONE", d);
  Ref root_sym = GLOBSYM("ELSEWHERE");
  // GLOBSYM made this symbol in D, so its parent is changed by hand to test the rule for root
  // symbols.
  atom::set_parent(root_sym, SD.sym.root);
  PUSHLEX(root_sym, l1);
  Ref nolex = intern_in("NOLEX", d);
  PUSHLEX(nolex, l1);
  atom::set_mode(nolex, atom::MODE_NOLEX);

  // S has depth 2: levels 0 and 1 give S itself, levels 2 and 3 the innermost l2. NOLEX and
  // ELSEWHERE have a binding at depth 1 and a level that reaches it, so only the mode flag and the
  // root parent explain their coming back unchanged.
  struct { Ref sym; int level; Ref result; } cases[] = {
      {NIL, 3, NIL},          {s, 0, s},       {s, 2, l2},    {s, 1, s},
      {s, 3, l2},             {none, 2, none}, {nolex, 1, nolex},
      {root_sym, 2, root_sym},
  };
  for (auto& c : cases) {
    SD.sym.lexlevel = int16_t(c.level);
    EXPECT_EQ(lexbind(c.sym), c.result) << name(c.sym) << " at level " << c.level;
  }
  out();
  Ref five = mkinteger(5);
  EXPECT_EQ(lexbind(five), five);
  EXPECT_EQ(out(), "***> lexbind(): arg not a symbol.\n");
  EXPECT_EQ(lexbind(l1), l1);
  EXPECT_EQ(out(), "***> lexbind(): arg not a dynamic symbol.\n");

  POPLEX(s);
  EXPECT_EQ(atom::lexdepth(s), 1);
  EXPECT_EQ(car(atom::lexicals(s)), l1);
  POPLEX(s);
  POPLEX(s);  // an empty stack stays empty
  EXPECT_EQ(atom::lexdepth(s), 0);
  EXPECT_EQ(atom::lexicals(s), NIL);
}

}  // namespace

namespace {

// The string helpers the symbol table and the printer are built on.
TEST_F(Symtab, StringHelpers) {
  // Kept: LSTRCMP's warnings below may move memory.
  Kept abc(textstr("abc")), abd(textstr("abd")), empty(textstr(""));
  EXPECT_STREQ(host_ptr(str::chars(strjoin(abc, abd))), "abcabd");
  EXPECT_STREQ(host_ptr(str::chars(strjoin(empty, empty))), "");

  // Both bounds are zero-based and inclusive: 1 to 3 of "abcde" is "bcd". Bounds outside the text
  // are clipped, so -2 to 1 gives "ab"; a reversed range or a start past the end gives "".
  struct { int32_t i, j; const char* text; } cuts[] = {
      {1, 3, "bcd"}, {2, 2, "c"}, {0, 4, "abcde"}, {3, 9, "de"}, {-2, 1, "ab"}, {3, 1, ""}, {7, 9, ""},
  };
  Ref five = textstr("abcde");
  for (auto& c : cuts) EXPECT_STREQ(host_ptr(str::chars(substr(five, c.i, c.j))), c.text) << c.i << "," << c.j;

  Kept sym(GLOBSYM("abd"));
  // A symbol compares by its name, and bytes compare unsigned, which puts 0xC4 after "z".
  struct { Ref a, b; int16_t r; } cmps[] = {
      {abc, abd, -1}, {abd, abc, 1}, {abc, abc, 0}, {sym, abd, 0}, {textstr("ab"), abc, -1},
      {textstr("\xC4"), textstr("z"), 1},
  };
  for (auto& c : cmps) EXPECT_EQ(LSTRCMP(c.a, c.b), c.r);
  EXPECT_EQ(LSTRLEN(sym), 3);
  EXPECT_EQ(LSTRLEN(empty), 0);
  out();
  // A refused argument yields 0, the same as equal texts, so only the message tells the two apart.
  EXPECT_EQ(LSTRCMP(mkinteger(1), abc), 0);
  EXPECT_EQ(out(), "***> LSTRCMP(): illegal 1st arg\n");
  EXPECT_EQ(LSTRCMP(abc, NIL), 0);
  EXPECT_EQ(out(), "***> LSTRCMP(): illegal 2nd arg\n");
  EXPECT_EQ(LSTRLEN(mkinteger(1)), 0);
  EXPECT_EQ(out(), "***> LSTRLEN(): bad argument.\n");

  // stripch: a doubled character leaves one, and the text stays terminated.
  struct { const char* in; int32_t n; const char* out; } strips[] = {
      {"\"name.l\"", 80, "name.l"}, {"a\"\"b", 80, "a\"b"}, {"plain", 80, "plain"},
      {"\"", 80, ""},               {"", 80, ""},           {"\"abcdef\"", 3, "abc"},
  };
  for (auto& c : strips) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    // Works in place, hence the writable copy. The limit counts characters kept, not read: with 3,
    // the opening quote of "abcdef" is dropped and "abc" still remains.
    stripch(buf, '"', c.n);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

}  // namespace
