// System atoms: the four tables made by vkinit.l at the root and (the
// keywords) in the keyword directory, the shared symbols, type sizes,
// keywords as constants, visibility from another directory, the collector
// roots and their translation, and the generated vkinit.l against the
// catalogue.
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include "core/catalogue.h"
#include "builtins/vkinit_text.h"
#include "memory/collector.h"
#include "support/lisp.h"
#include "symbols/sysatoms.h"
#include "symbols/symtab.h"
#include "core/staticdata.h"
#include "builtins/catalogue.h"

namespace {

std::string pname(Ref s) { return host_ptr(str::chars(atom::pname(dynamic_of(s)))); }
bool global(Ref s) { return atom::mode(s) & atom::MODE_GLOBAL; }

// The value of the first (ind . value) pair of s's property list, or null.
Ref property(Ref s, Ref ind) {
  for (Ref l = atom::plist(s); is_list_cell(l); l = cdr(l))
    if (is_list_cell(car(l)) && car(car(l)) == ind) return cdr(car(l));
  return NULLREF;
}

bool has(const std::string& s, const std::string& t) { return s.find(t) != std::string::npos; }

}  // namespace

TEST(SysAtoms, TablesHoldTheirNamesInSlotOrder) {
  lisp_boot();
  const SymbolState& s = SD.sym;
  for (int i = 0; i < OTHER_SLOTS; i++) EXPECT_EQ(pname(s.other[i]), OTHER_NAMES[i]);
  for (int i = 0; i < LLKEY_SLOTS; i++) EXPECT_EQ(pname(s.llkeys[i]), LLKEY_NAMES[i]);
  for (int i = 0; i < KEYWORD_SLOTS; i++) {
    Ref k = s.keywords[i];
    EXPECT_EQ(pname(k), KEYWORD_NAMES[i]);
    EXPECT_TRUE(global(k)) << i;
    EXPECT_EQ(atom::kind(k), s.constmark) << i;
    EXPECT_EQ(sym_value(k), k) << i;
  }
  EXPECT_EQ(pname(s.keywords[47]), "OUTPUT");
  EXPECT_EQ(pname(s.keywords[48]), "OUTPUT-FILE");
  for (int i = 0; i < TYPE_SLOTS; i++) {
    if (i == 19 || i == 40) {
      EXPECT_EQ(s.types[i], NIL);
      continue;
    }
    Ref t = s.types[i];
    EXPECT_EQ(pname(t), TYPE_NAMES[i].name);
    EXPECT_TRUE(global(t)) << i;
    Ref size = property(t, s.type_size);
    ASSERT_NE(size, NULLREF) << TYPE_NAMES[i].name;
    EXPECT_EQ(int_value(size), TYPE_NAMES[i].size) << TYPE_NAMES[i].name;
  }
  EXPECT_EQ(pname(s.types[8]), "COMPLEX");
  EXPECT_EQ(int_value(property(s.types[8], s.type_size)), 16);
  EXPECT_EQ(int_value(property(s.types[20], s.type_size)), 0);  // NULL
  EXPECT_EQ(pname(s.types[25]), "RATION");
}

TEST(SysAtoms, RootSymbolsAndKeywordDirectory) {
  lisp_boot();
  const SymbolState& s = SD.sym;
  // Only the keywords were made in a directory of their own, the keyword
  // directory; every other system symbol belongs to the root.
  ASSERT_NE(s.keydir, NULLREF);
  EXPECT_NE(s.keydir, s.root);
  EXPECT_EQ(pname(s.keydir), KEYWORD_DIR);
  EXPECT_EQ(atom::parent(s.keydir), s.root);
  EXPECT_EQ(s.curdir, s.root);
  for (Ref t : {s.constmark, s.type_size, s.other[0], s.other[OT_MOD], s.llkeys[0], s.types[0],
                s.types[TYPE_SLOTS - 1]})
    EXPECT_EQ(atom::parent(t), s.root) << pname(t);
  for (Ref k : s.keywords) EXPECT_EQ(atom::parent(k), s.keydir) << pname(k);
  EXPECT_EQ(pname(s.constmark), "CONST");
  EXPECT_TRUE(global(s.constmark));
  EXPECT_EQ(pname(s.type_size), "TYPE_SIZE");
  EXPECT_FALSE(global(s.type_size));
  // Names in several root tables are one symbol; the keywords of the same
  // names are other symbols.
  EXPECT_EQ(s.other[OT_STREAM], s.types[36]);
  EXPECT_EQ(int_value(property(s.types[36], s.type_size)), 4);
  EXPECT_EQ(s.other[OT_BIT], s.types[3]);
  EXPECT_EQ(s.other[OT_CHARACTER], s.types[5]);
  EXPECT_EQ(s.other[OT_STRING_CHAR], s.types[38]);
  EXPECT_NE(s.other[OT_STREAM], s.keywords[66]);
  EXPECT_NE(s.keywords[3], s.types[0]);  // ARRAY
  // The keyword directory's name is also the type name KEYWORD.
  EXPECT_EQ(s.types[16], s.keydir);
  // The other atoms are the builtins' own symbols.
  for (int slot : {OT_BLOCK, OT_LET, OT_LETSTAR, OT_TAGBODY})
    EXPECT_NE(atom::function(s.other[slot]), UNBOUND) << OTHER_NAMES[slot];
}

TEST(SysAtoms, FoundFromAnotherDirectory) {
  lisp_boot();
  std::string screen = lisp_run(
      "(MCDQ WORK)\n(CAR '(A B))\n:OUTPUT\n'INPUT\n((LAMBDA (X &REST L) L) 1 2 3)\n");
  EXPECT_TRUE(has(screen, "(CAR '(A B))\n\nA \n")) << screen;
  EXPECT_TRUE(has(screen, ":OUTPUT\n\n:OUTPUT \n")) << screen;
  // A keyword's name typed plainly is a symbol of the current directory.
  EXPECT_TRUE(has(screen, "'INPUT\n\nINPUT \n")) << screen;
  EXPECT_TRUE(has(screen, "\n(2  3  ) \n")) << screen;
  EXPECT_EQ(screen.find("***>"), std::string::npos) << screen;
  // TYPE_SIZE is private to its directory: read elsewhere it is a new symbol.
  lisp_run("(SETQQ TS TYPE_SIZE)\n");
  lisp_eval("(STATUS 100 '/)\n");
  Ref ts = NULLREF;
  for (Ref l = atom::value(SD.sym.root); is_list_cell(l); l = cdr(l)) {
    Ref work = car(l);
    if (pname(work) != "WORK") continue;
    for (Ref m = atom::value(work); is_list_cell(m); m = cdr(m))
      if (pname(car(m)) == "TS") ts = sym_value(car(m));
  }
  ASSERT_NE(ts, NULLREF);
  EXPECT_EQ(pname(ts), "TYPE_SIZE");
  EXPECT_NE(ts, SD.sym.type_size);
}

TEST(SysAtoms, KeywordsEvaluateToThemselvesAndRefuseAssignment) {
  lisp_boot();
  std::string screen = lisp_run(":DIRECTION\n(SETQQ :DIRECTION 3)\n:DIRECTION\n");
  EXPECT_EQ(screen,
            "\n->:DIRECTION\n\n:DIRECTION \n"
            "->(SETQQ :DIRECTION 3)\n***> SETATOM(): formal param is a constant.\n\n3  \n"
            "->:DIRECTION\n\n:DIRECTION \n->");
}

TEST(SysAtoms, RootsSurviveCollection) {
  lisp_boot();
  // A fresh list kept only in a system variable.
  lisp_eval("(STATUS 12 '(KEPT ONLY HERE))\n");
  Ref kept = SD.sys.status[ST_COMMA_AT];
  lisp_call([](void*) { gc(); }, nullptr);
  ASSERT_EQ(tag(kept), TAG_NODE);
  EXPECT_EQ(pname(car(kept)), "KEPT");
  EXPECT_EQ(pname(car(cdr(cdr(kept)))), "HERE");
  for (int i = 0; i < KEYWORD_SLOTS; i++) EXPECT_EQ(pname(SD.sym.keywords[i]), KEYWORD_NAMES[i]);
  for (int i = 0; i < TYPE_SLOTS; i++) {
    if (TYPE_NAMES[i].name) {
      EXPECT_EQ(int_value(property(SD.sym.types[i], SD.sym.type_size)), TYPE_NAMES[i].size);
    }
  }
}

TEST(SysAtoms, TranslationCoversEveryRoot) {
  lisp_boot();
  SD.ev.mvcount = 3;
  constexpr Ref MARK = mkref(0x7777, 0x10);
  static int calls;
  calls = 0;
  XTLTROOTS([](Ref) { calls++; return MARK; });
  const SymbolState& s = SD.sym;
  std::set<const RefWord*> slots = {&s.root, &s.curdir, &s.keydir, &s.constmark, &s.type_size,
                                &s.searchlist, &SD.ev.topframe, &SD.ev.argtop};
  for (const RefWord& r : SD.sys.status) slots.insert(&r);
  for (const RefWord& r : s.other) slots.insert(&r);
  for (const RefWord& r : s.keywords) slots.insert(&r);
  for (const RefWord& r : s.llkeys) slots.insert(&r);
  for (const RefWord& r : s.types) slots.insert(&r);
  for (int i = 0; i < 3; i++) slots.insert(&SD.ev.mv[i]);
  for (const RefWord* p : slots) EXPECT_EQ(*p, MARK);
  EXPECT_EQ(calls, int(slots.size()));  // each root once
  EXPECT_NE(SD.ev.mv[3], MARK);
}

TEST(VkinitFile, BindsEveryEntryThenRunsTheInitializers) {
  std::string text = vkinit_text();
  for (int i = 0; i < builtin_count(); i++) {
    const BuiltinDef* d = builtin_at(i);
    std::string kind = d->kind == RS_CNSUBR ? "CNSUBR" : "CSUBR";
    std::string sym = plain_name(d->name) ? std::string("'") + d->name
                                          : "(STRING-TO-SYMBOL \"" + std::string(d->name) + "\")";
    std::string bind =
        "(PUTD " + sym + " '(" + kind + " . " + std::to_string(designator_of(i)) + "))\n";
    if (!plain_name(d->name) && !has(text, "(PUTD '" "STRING-TO-SYMBOL ")) {
      EXPECT_TRUE(has(text, std::string("; ") + d->name + " cannot be written")) << d->name;
      continue;
    }
    EXPECT_TRUE(has(text, bind)) << bind;
    EXPECT_TRUE(has(text, "(GLOBAL " + sym + ")\n")) << d->name;
  }
  std::string tail = std::string("(INITOTHR)\n(MCDQ ") + KEYWORD_DIR + ")\n(/INITKEYS)\n(CDQ /)\n" +
                     "(INITLKEY)\n(INITTYPE)\n(STATUS 400 '(/))\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// After the boot, every entry of the designator table is a global symbol of
// the root bound to its own designator with its own kind, and no root
// symbol is bound to a builtin that is not its table entry.
TEST(VkinitFile, BindsExactlyTheTableEntries) {
  lisp_boot();
  const Ref root = SD.sym.root;
  for (int i = 0; i < builtin_count(); i++) {
    const BuiltinDef* d = builtin_at(i);
    Ref s = NULLREF;
    ASSERT_EQ(FINDATOM(d->name, &s, root), 1) << d->name;
    EXPECT_TRUE(global(s)) << d->name;
    Ref def = atom::function(s);
    ASSERT_TRUE(is_list_cell(def)) << d->name;
    EXPECT_EQ(car(def), ressym(d->kind)) << d->name;
    ASSERT_EQ(tag(cdr(def)), TAG_INTEGER) << d->name;
    EXPECT_EQ(uint32_t(int_value(cdr(def))), designator_of(i)) << d->name;
  }
  for (Ref l = atom::value(root); is_list_cell(l); l = cdr(l)) {
    Ref s = car(l), def = atom::function(s);
    if (!is_list_cell(def) || (car(def) != ressym(RS_CSUBR) && car(def) != ressym(RS_CNSUBR)))
      continue;
    ASSERT_EQ(tag(cdr(def)), TAG_INTEGER) << pname(s);
    const BuiltinDef* d = builtin_at(int(uint32_t(int_value(cdr(def))) >> 16) - 1);
    ASSERT_NE(d, nullptr) << pname(s);
    EXPECT_EQ(pname(s), d->name);
  }
  // The file binds nothing twice.
  std::string text = vkinit_text();
  std::set<std::string> seen;
  for (size_t at = text.find("(PUTD "); at != std::string::npos; at = text.find("(PUTD ", at + 1)) {
    std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_TRUE(seen.insert(line).second) << line;
  }
}

TEST(VkinitFile, PlainNames) {
  struct Case {
    const char* name;
    int plain;
  } cases[] = {{"CAR", 1}, {"LET*", 1}, {"%", 1}, {"<=", 1}, {"MULTIPLE-VALUE-BIND", 1},
               {"/=", 0},  {"1+", 0},   {"-X", 0}, {":K", 0},  {"_P", 0},
               {"car", 0}, {"A;B", 0},  {"A B", 0}, {"", 0},   {"\"Q", 0}};
  for (const Case& c : cases) EXPECT_EQ(plain_name(c.name), c.plain) << c.name;
}
