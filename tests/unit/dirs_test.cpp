// The directory tree: MD, CD, LN, RM, RMQ, SRMDIR, the path operations,
// GLOBAL and the mode word, run as the user types them, and path walks over
// parent chains that never reach the root.
#include "support/kept.h"
#include "support/lisp.h"
#include "symtab_fixture.h"

using namespace stest;

namespace {

bool has(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// The tests feed input lines to the interpreter and search the screen text, in which each prompt
// and echoed input is followed by its answer. Expected strings include the echo, which ties an
// answer to its own command.
class Dirs : public ::testing::Test {
 protected:
  void SetUp() override { lisp_boot(); }
  // Symbol named n in directory d (found whether global or not).
  static Ref sym_in(Ref d, const char* n) {
    // Walks the entries directly, so private symbols are found too. A missing name gives NIL,
    // which callers must rule out before using the result as a symbol.
    for (Ref h = atom::value(d); is_list_cell(h); h = cdr(h))
      if (name(car(h)) == n) return car(h);
    return NIL;
  }
};

TEST_F(Dirs, MdMakesAGlobalDirectoryWithDollarEntries) {
  // "$" gives the directory itself and "$$" its parent. The last CD goes back to the root, where
  // the search for FOO below has to start.
  std::string s = lisp_run("(MD 'FOO)\nFOO\n(GETMODE 'FOO)\n(CD 'FOO)\n$\n$$\n(CD $$)\n");
  EXPECT_TRUE(has(s, "->(MD 'FOO)\n\nFOO/ ")) << s;
  EXPECT_TRUE(has(s, "->FOO\n\n($ $$ ) ")) << s;
  EXPECT_TRUE(has(s, "->(GETMODE 'FOO)\n\n32768  ")) << s;
  EXPECT_TRUE(has(s, "->$\n\nFOO/ ")) << s;
  EXPECT_TRUE(has(s, "->$$\n\n/ ")) << s;
  Ref foo = sym_in(SD.sym.curdir, "FOO");
  ASSERT_NE(foo, NIL);
  EXPECT_TRUE(is_directory(foo));
  // "$" and "$$" are private variables of the new directory.
  for (const char* n : {"$", "$$"}) {
    Ref d = sym_in(foo, n);
    EXPECT_EQ(atom::kind(d), ressym(RS_VARSYM)) << n;
    EXPECT_EQ(atom::mode(d) & atom::MODE_GLOBAL, 0) << n;
  }
}

TEST_F(Dirs, MdAndCdRefuseWhatIsNotADirectory) {
  std::string s = lisp_run("(MD 'FOO)\n(MD 'FOO)\nFOO\n(SETQQ V 5)\n(MD 'V)\n");
  // A second MD of the same name returns the existing directory without complaint; only a symbol
  // that is something else, like V, is refused.
  EXPECT_TRUE(has(s, "->(MD 'FOO)\n\nFOO/ \n->(MD 'FOO)\n\nFOO/ \n->FOO\n\n($ $$ ) ")) << s;
  EXPECT_TRUE(has(s, "\"***> MD: arg not a directory.\n\"")) << s;
  EXPECT_TRUE(has(lisp_run("(MD 5)\n"), "\"***> MD: arg not a symbol.\n\""));

  Kept before(SD.sym.curdir);
  s = lisp_run("(CD 'V)\n(CD 5)\n");
  // MD's refusals appear as a quoted string, while CD prints its message and then returns NIL, so
  // the two need different expected texts.
  EXPECT_TRUE(has(s, "->(CD 'V)\n***> CD: the symbol V is not a directory.\n\nNIL  ")) << s;
  EXPECT_TRUE(has(s, "->(CD 5)\n***> CD: arg not a symbol.\n\nNIL  ")) << s;
  // A refused CD must leave the current directory where it was.
  EXPECT_EQ(SD.sym.curdir, before.get());
}

TEST_F(Dirs, PathTexts) {
  std::string s = lisp_run("(MCD 'A)\n(SETQQ X 1)\n(PATHSTR 'X)\n(PATHNME 'X)\n(PATHLST 'X)\n(PATHLST '/)\n"
                           "(PATHSTR '/)\n(DIROF 'X)\n(DIROF 5)\n");
  EXPECT_TRUE(has(s, "->(PATHSTR 'X)\n\n\"/A/X\" ")) << s;
  EXPECT_TRUE(has(s, "->(PATHNME 'X)\n\n\"/A/X\" ")) << s;
  EXPECT_TRUE(has(s, "->(PATHLST 'X)\n\n(/ A/ X ) ")) << s;
  EXPECT_TRUE(has(s, "->(PATHLST '/)\n\n(/ ) ")) << s;
  EXPECT_TRUE(has(s, "->(PATHSTR '/)\n\n\"/\" ")) << s;
  EXPECT_TRUE(has(s, "->(DIROF 'X)\n\nA/ ")) << s;
  // DIROF answers NIL for a non-symbol, unlike the path functions below, which raise a message.
  EXPECT_TRUE(has(s, "->(DIROF 5)\n\nNIL  ")) << s;
  Ref x = sym_in(SD.sym.curdir, "X");
  // RPATHNME of a symbol of the root is (symbol root).
  Ref r = RPATHNME(SD.sym.root);
  EXPECT_EQ(car(r), SD.sym.root);
  EXPECT_EQ(cdr(r), NIL);
  // The list runs upwards, from the symbol to its directory, the reverse of the order PATHLST
  // shows.
  Ref up = RPATHNME(x);
  EXPECT_EQ(car(up), x);
  EXPECT_EQ(car(cdr(up)), SD.sym.curdir);
  struct { const char* in; const char* msg; } errors[] = {
      {"(PATHSTR 5)\n", "\"***> PATHSTR: arg is not a legal symbol.\n\""},
      {"(PATHNME 5)\n", "\"***> PATHNME: arg not a legal symbol.\n\""},
      {"(PATHLST 5)\n", "\"***> PATHLST: arg not a legal symbol.\n\""},
  };
  for (auto& e : errors) EXPECT_TRUE(has(lisp_run(e.in), e.msg)) << e.in;
}

TEST_F(Dirs, PrivateSymbolsAreReachedThroughPathsOnlyWhenGlobal) {
  std::string s = lisp_run("(MCD 'A)\n(SETQQ X 1)\n(CD $$)\n/A/X\n(CD 'A)\n(GLOBAL 'X)\n(CD $$)\n/A/X\n");
  // The same /A/X input occurs before and after GLOBAL, so the screen is cut here to judge each
  // half alone.
  size_t global = s.find("(GLOBAL 'X)");
  // Must come before the cuts: substr throws when its start is npos.
  ASSERT_NE(global, std::string::npos) << s;
  EXPECT_FALSE(has(s.substr(0, global), "->/A/X\n\n1  ")) << s;
  EXPECT_TRUE(has(s.substr(global), "->/A/X\n\n1  ")) << s;
  EXPECT_TRUE(has(lisp_run("(GLOBAL 5)\n"), "\"***> GLOBAL: arg not a symbol.\n\""));
}

TEST_F(Dirs, LinkMakesTheSymbolAnEntryOfTheCurrentDirectory) {
  // X is made global first because a path from another directory does not reach a private symbol.
  std::string s = lisp_run("(MCD 'A)\n(SETQQ X 1)\n(GLOBAL 'X)\n(CD $$)\n(MCD 'D)\n(LN '/A/X)\n(PATHSTR 'X)\nX\n");
  EXPECT_TRUE(has(s, "->(LN '/A/X)\nentering makelink()\n\nX ")) << s;
  EXPECT_TRUE(has(s, "->(PATHSTR 'X)\n\n\"/D/X\" ")) << s;
  Ref d = SD.sym.curdir;
  Ref x = sym_in(d, "X");
  ASSERT_NE(x, NIL);
  // The link makes D the parent of X, which is why its path changed from /A/X to /D/X. D leads the
  // dirs list and A follows it as a dynamic reference.
  EXPECT_EQ(atom::parent(x), d);
  EXPECT_EQ(car(atom::dirs(x)), d);
  EXPECT_EQ(car(cdr(atom::dirs(x))), dynamic_of(sym_in(atom::parent(d), "A")));

  struct { const char* in; const char* msg; } errors[] = {
      {"(LN)\n", "\"***> LN: no argument.\n\""},
      {"(LN 5)\n", "\"***> LN: arg not a symbol.\n\""},
      {"(LN 'X 5)\n", "\"***> LN: 2nd arg not a symbol.\n\""},
      {"(LN 'Y 'Z)\n", "\"***> LN: case of 2 args not implemented yet.\n\""},
      {"(LN 'X)\n", "\"***> LN: symbol already in directory.\n\""},
  };
  // These still run in D, where X is now an entry, so (LN 'X) is refused as already there.
  for (auto& e : errors) EXPECT_TRUE(has(lisp_run(e.in), e.msg)) << e.in;
  // Another X of its own in directory E: linking A's X there is refused.
  s = lisp_run("(CD $$)\n(MCD 'E)\n(SETQQ X 2)\n(LN '/A/X)\n");
  // Here E has a different symbol of the same name, hence another message than for linking the
  // same symbol twice.
  EXPECT_TRUE(has(s, "\"***> LN: symbol already exists.\n\"")) << s;
}

TEST_F(Dirs, RmRemovesEntriesUntilTheFirstStranger) {
  // RM works from left to right: X is already gone when /O/Y, which is not in H, stops it with
  // NIL.
  std::string s = lisp_run("(MCD 'O)\n(SETQQ Y 1)\n(GLOBAL 'Y)\n(CD $$)\n(MCD 'H)\n(SETQQ X 1)\n(MD 'SUB)\n"
                           "(RM 'X '/O/Y)\n(RMQ SUB)\n(RM 5)\n");
  EXPECT_TRUE(has(s, "->(RM 'X '/O/Y)\n***> RM or RMQ: Ynot in current directory.\n\nNIL  ")) << s;
  // A directory is only reported and skipped: the answer is still T, and SUB remains in the chain
  // below.
  EXPECT_TRUE(has(s, "->(RMQ SUB)\nRM or RMQ: SUB/is a directory.\n\nT  ")) << s;
  EXPECT_TRUE(has(s, "->(RM 5)\n***> RM or RMQ: bad argument.\n\nNIL  ")) << s;
  EXPECT_EQ(chain(SD.sym.curdir), (std::vector<std::string>{"$", "$$", "SUB"}));
  // A NIL argument ends the work, so the 5 after it is never examined.
  EXPECT_EQ(lisp_run("(RM NIL 5)\n").find("bad argument"), std::string::npos);
}

TEST_F(Dirs, RmOfALinkedSymbolUnhooksItFromItsParentOnly) {
  // LN has made D the parent of X. RM goes by that parent, so although it runs in A, the entry in
  // D goes and the one in A stays.
  lisp_run("(MCD 'A)\n(SETQQ X 1)\n(GLOBAL 'X)\n(CD $$)\n(MCD 'D)\n(LN '/A/X)\n(CD '/A)\n(RM 'X)\n");
  Ref a = SD.sym.curdir;
  Ref d = sym_in(atom::parent(a), "D");
  EXPECT_NE(sym_in(a, "X"), NIL);
  EXPECT_EQ(sym_in(d, "X"), NIL);
}

TEST_F(Dirs, SrmdirRemovesDirectoriesOfTheCurrentOne) {
  std::string s = lisp_run("(MD 'O)\n(MCD 'H)\n(MD 'SUB)\n(SETQQ V 1)\n(SRMDIR 'SUB)\n(SRMDIR '/)\n(SRMDIR 5)\n"
                           "(SRMDIR 'V)\n(SRMDIR '/O)\n");
  EXPECT_TRUE(has(s, "->(SRMDIR 'SUB)\n\nT  ")) << s;
  EXPECT_TRUE(has(s, "->(SRMDIR '/)\n***> SRMDIR: can't remove root.\n\nNIL  ")) << s;
  EXPECT_TRUE(has(s, "->(SRMDIR 5)\n***> SRMDIR: argument not a symbol.\n\nNIL  ")) << s;
  EXPECT_TRUE(has(s, "->(SRMDIR 'V)\n***> SRMDIR: the symbol V is not a directory.\n\nNIL  ")) << s;
  // A directory from elsewhere brings a message, yet the answer is T, unlike the other refusals,
  // which give NIL.
  EXPECT_TRUE(has(s, "->(SRMDIR '/O)\n***> SRMDIR: symbol O/not in current directory.\n\nT  ")) << s;
  EXPECT_EQ(chain(SD.sym.curdir), (std::vector<std::string>{"$", "$$", "V"}));
}

TEST_F(Dirs, ModeWord) {
  std::string s = lisp_run("(SETQQ M 1)\n(SETMODE 'M 65541)\n(GETMODE 'M)\n(SETMODE 5 1)\n(SETMODE 'M 'A)\n"
                           "(GETMODE 5)\n(GETMODE 'M)\n");
  // Only the low 16 bits are kept: 65541 is 65536 + 5, so 5 is read back.
  EXPECT_TRUE(has(s, "->(SETMODE 'M 65541)\n\nT  \n->(GETMODE 'M)\n\n5  ")) << s;
  EXPECT_TRUE(has(s, "\"***> SETMODE: 1st arg not a symbol.\n\"")) << s;
  EXPECT_TRUE(has(s, "\"***> SETMODE: 2nd arg not an integer.\n\"")) << s;
  EXPECT_TRUE(has(s, "\"***> GETMODE: arg not a symbol.\n\"")) << s;
  // The 3 in the prompt matches the three refused calls before this one.
  EXPECT_TRUE(has(s, "<3 >: (GETMODE 'M)\n\n5  ")) << s;  // unchanged by the refusals
}

TEST_F(Dirs, UmdTracesItsArguments) {
  std::string s = lisp_run("(UMD 'U)\n");
  // The trace shows the evaluated argument, U without its quote, ahead of the new directory.
  EXPECT_TRUE(has(s, "->(UMD 'U)\nentering umd, arglist = (U )\n\nU/ ")) << s;
}

TEST_F(Dirs, EntriesAndRemovedSymbolsFareWellThroughCollections) {
  std::string s = lisp_run("(MCD 'A)\n(SETQQ X 1)\n(SETQQ Y 2)\n(MD 'SUB)\n(GC)\nA\n(RM 'X)\n(GC)\nA\nY\n"
                           "(CD 'SUB)\n(GC)\n$$\n(CD $$)\n(PATHSTR 'Y)\n");
  // Entries are listed in name order, not in order of creation: SUB was made last but comes before
  // X and Y.
  EXPECT_TRUE(has(s, "->A\n\n($ $$ SUB/ X Y ) ")) << s;
  EXPECT_TRUE(has(s, "->A\n\n($ $$ SUB/ Y ) \n->Y\n\n2  ")) << s;
  EXPECT_TRUE(has(s, "->$$\n\nA/ ")) << s;
  EXPECT_TRUE(has(s, "\"/A/Y\" ")) << s;
  // The index's complaints about damaged blocks start with this mark too, so its absence also
  // covers the directory blocks after each collection.
  EXPECT_FALSE(has(s, "***>")) << s;
}

TEST_F(Dirs, CircularAndBrokenParentChainsEnd) {
  // A directory linked into itself, and one linked into its subdirectory.
  std::string s = lisp_run("(MCD 'A)\n(LN '/A)\n(PATHSTR 'A)\n(PATHLST 'A)\n(MD 'B)\n(CD 'B)\n"
                           "(LN '/A/A)\n(PATHSTR 'A)\n(PRNTFLP 'A)\n");
  // A is now its own parent, so a walk that waited for the root would never end; it stops at the
  // first repeat, and the root is missing from the PATHLST result.
  EXPECT_TRUE(has(s, "->(PATHSTR 'A)\n\n\"/A\" ")) << s;
  EXPECT_TRUE(has(s, "->(PATHLST 'A)\n\n(A/ ) ")) << s;
  // Now A's parent is B and B's parent is A. The walk from A takes B, meets A again and stops,
  // giving /B/A.
  EXPECT_TRUE(has(s, "->(PATHSTR 'A)\n\n\"/B/A\" ")) << s;
  EXPECT_TRUE(has(s, "->(PRNTFLP 'A)\nB/A\nT ")) << s;
  // An uninterned symbol has no parent at all.
  Ref u = NEWSYM("U");
  // With no parent to climb to, the path is the name after a slash, and RPATHNME's list holds
  // nothing but the symbol.
  EXPECT_STREQ(host_ptr(str::chars(PATHSTR(u))), "/U");
  EXPECT_EQ(cdr(RPATHNME(u)), NIL);
  EXPECT_EQ(DIROF(u), NIL);
  SD.sys.status[ST_FULLPATH] = T;
  // Even with ST_FULLPATH set, a symbol without a parent prints as its bare name, without the
  // slash PATHSTR puts before it.
  EXPECT_EQ(printed(u), "U");
}

}  // namespace
