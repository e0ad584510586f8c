// The mapping functions: how many calls the lists give, what each call
// receives (elements or tails, NIL for a list that has run out or is no
// list), what each returns, that every argument list is built before the
// first call, and that an error inside a mapping leaves no frame behind.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/catalogue.h"
#include "core/staticdata.h"
#include "support/evalharness.h"
#include "support/lisp.h"
#include "builtins/catalogue.h"

using evh::datum;
using evh::val;

class Mapping : public ::testing::Test {
 protected:
  void SetUp() override {
    evh::boot();
    // NOTE records its arguments in SEEN, newest first, and returns them.
    evh::run("(PUTD (QUOTE NOTE) (QUOTE (LAMBDA (&REST A) (SETQ SEEN (CONS A SEEN)) A)))\n"
             "(PUTD (QUOTE NL) (QUOTE (NLAMBDA (&REST A) A)))\n");
    evh::output();
  }
};

TEST_F(Mapping, CallsAndResults) {
  struct Case { const char* expr; const char* expect; const char* seen; } cases[] = {
      {"(MAPCAR (QUOTE +) (QUOTE (1 2)) (QUOTE (10 20 30)))", "(11 22)", "NIL"},
      {"(MAPCAR (QUOTE NOTE) (QUOTE (1 2)))", "((1) (2))", "((2) (1))"},
      {"(MAPCAR (QUOTE NOTE) (QUOTE (1 2 3)) (QUOTE (A)))", "((1 A) (2 NIL) (3 NIL))",
       "((3 NIL) (2 NIL) (1 A))"},
      {"(MAPCAR (QUOTE NOTE) NIL)", "NIL", "NIL"},
      {"(MAPCAR (QUOTE NOTE) 5)", "NIL", "NIL"},
      {"(MAPCAR (QUOTE NOTE))", "NIL", "NIL"},
      // A later argument that is no list, or ends in an atom, gives NIL.
      {"(MAPCAR (QUOTE NOTE) (QUOTE (1 2)) 5)", "((1 NIL) (2 NIL))", "((2 NIL) (1 NIL))"},
      {"(MAPCAR (QUOTE LIST) (QUOTE (1 2 3)) (QUOTE (A . B)))", "((1 A) (2 NIL) (3 NIL))", "NIL"},
      {"(MAPCAR (QUOTE LIST) (QUOTE (1 2 . 3)))", "((1) (2))", "NIL"},
      {"(MAPLIST (QUOTE NOTE) (QUOTE (1 2 3)))", "(((1 2 3)) ((2 3)) ((3)))",
       "(((3)) ((2 3)) ((1 2 3)))"},
      {"(MAPLIST (QUOTE LIST) (QUOTE (1 2)) (QUOTE (A)))", "(((1 2) (A)) ((2) NIL))", "NIL"},
      {"(MAPCAN (QUOTE LIST) (QUOTE (1 2)) (QUOTE (A B)))", "(1 A 2 B)", "NIL"},
      {"(MAPCAN (QUOTE (LAMBDA (X) NIL)) (QUOTE (1 2)))", "NIL", "NIL"},
      {"(MAPCAN (QUOTE (LAMBDA (X) (IF (NUMBERP X) (LIST X)))) (QUOTE (1 A 2 B)))", "(1 2)", "NIL"},
      {"(MAPCON (QUOTE COPYLIST) (QUOTE (1 2 3)))", "(1 2 3 2 3 3)", "NIL"},
      {"(MAPC (QUOTE NOTE) (QUOTE (1 2)) (QUOTE (A)))", "(1 2)", "((2 NIL) (1 A))"},
      {"(MAPL (QUOTE NOTE) (QUOTE (1 2)))", "(1 2)", "(((2)) ((1 2)))"},
      {"(MAPC (QUOTE NOTE) 5)", "5", "NIL"},
      // The function may be a definition list; an NLAMBDA gets the
      // (QUOTE x) forms themselves.
      {"(MAPCAR (QUOTE (LAMBDA (X Y) (CONS Y X))) (QUOTE (1 2)) (QUOTE (A B)))", "((A . 1) (B . 2))",
       "NIL"},
      {"(MAPCAR (QUOTE NL) (QUOTE (1)) (QUOTE (A)))", "(((QUOTE 1) (QUOTE A)))", "NIL"},
  };
  for (const Case& c : cases) {
    evh::value("(SETQ SEEN NIL)");
    EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
    EXPECT_EQ(val("SEEN"), datum(c.seen)) << c.expr;
  }
  EXPECT_EQ(evh::output(), "");
  // MAPC and MAPL return their first list itself.
  evh::value("(SETQ L (QUOTE (1 2)))");
  EXPECT_EQ(val("(EQ (MAPC (QUOTE LIST) L) L)"), datum("T"));
  EXPECT_EQ(val("(EQ (MAPL (QUOTE LIST) L) L)"), datum("T"));
}

TEST_F(Mapping, AShorterLaterListSuppliesNil) {
  // The third call gets NIL as second argument, which + reports; the
  // error hook's value takes the place of that call's result.
  EXPECT_EQ(val("(MAPCAR (QUOTE +) (QUOTE (1 2 3)) (QUOTE (10 20)))"), datum("(11 22 ERR)"));
  EXPECT_EQ(evh::output(), "***> +: 2nd arg is not a number.\n");
}

TEST_F(Mapping, ResultsJoinedDestructively) {
  // MAPCAN joins the very lists the calls return; a result that is no
  // true list is refused with SYSNCONC's warning, which drops what was
  // joined so far.
  evh::value("(SETQ A (LIST 1) B (LIST 2))");
  EXPECT_EQ(val("(MAPCAN (QUOTE EVAL) (QUOTE (A B)))"), datum("(1 2)"));
  EXPECT_EQ(val("A"), datum("(1 2)"));
  EXPECT_EQ(evh::output(), "");
  EXPECT_EQ(val("(MAPCAN (QUOTE (LAMBDA (X) X)) (QUOTE ((1) 5 (2))))"), datum("(2)"));
  EXPECT_EQ(evh::output(), "***> SYSNCONC(): 2nd arg not a true list.\n");
}

TEST_F(Mapping, ArgumentListsAreBuiltBeforeTheFirstCall) {
  // Pushing onto the front of the mapped list, or growing it at its end,
  // while mapping does not change which elements the calls receive.
  evh::value("(SETQ L (LIST 1 2 3))");
  EXPECT_EQ(val("(MAPCAR (QUOTE (LAMBDA (X) (SETQ L (CONS 0 L)) X)) L)"), datum("(1 2 3)"));
  EXPECT_EQ(val("L"), datum("(0 0 0 1 2 3)"));
  evh::value("(SETQ L (LIST 1 2))");
  EXPECT_EQ(val("(MAPCAR (QUOTE (LAMBDA (X) (NCONC L (LIST 9)) X)) L)"), datum("(1 2)"));
  EXPECT_EQ(val("L"), datum("(1 2 9 9)"));
  // Cutting it short does not either.
  evh::value("(SETQ L (LIST 1 2 3))");
  EXPECT_EQ(val("(MAPCAR (QUOTE (LAMBDA (X) (RPLACD L NIL) X)) L)"), datum("(1 2 3)"));
  EXPECT_EQ(evh::output(), "");
}

TEST_F(Mapping, ArgumentsThatAreNoTrueList) {
  // Only an entry bound to take its arguments unevaluated can see a dotted
  // argument list: mapper reports it, the hook's value (the symbol ERR)
  // stands for the argument lists, and NMAPPER refuses that with its
  // warning.
  for (const char* name : {"MAPCAR", "MAPC"})
    for (int i = 0; i < builtin_count(); i++)
      if (std::string(builtin_at(i)->name) == name)
        evh::value(std::string("(PUTD (QUOTE N") + name + ") (QUOTE (CNSUBR . " +
                   std::to_string(designator_of(i)) + ")))");
  EXPECT_EQ(val("(NMAPCAR LIST (1 2) . 5)"), datum("NIL"));
  EXPECT_EQ(evh::output(), "***> mapper(): arg not a true list.\n");
  EXPECT_EQ(val("(NMAPC LIST (1 2) . 5)"), datum("(1 2)"));
  EXPECT_EQ(evh::output(),
            "***> mapper(): arg not a true list.\n***> NMAPPER(): arguments not a true list.\n");
}

TEST_F(Mapping, AnErrorInsideLeavesNoFrameBehind) {
  uint16_t frames = SD.ev.framecount;
  evh::value("(STATUS 3 NIL)");
  evh::value("(STATUS 13 (QUOTE LBL))");
  for (const char* m : {"MAPCAR", "MAPLIST", "MAPCAN", "MAPCON", "MAPC", "MAPL"}) {
    std::string e = std::string("(CATCH (QUOTE LBL) (") + m + " (QUOTE (LAMBDA (X) (CAR 5))) (QUOTE (5 6))))";
    EXPECT_EQ(val(e), datum("NIL")) << e;
    EXPECT_EQ(SD.ev.framecount, frames) << e;
  }
}

TEST(MappingLoop, BreakLevelAndThrowToTheTopAfterAnErrorInside) {
  lisp_boot();
  std::string screen = lisp_run(
      "(STATUS 9 'BRK)\n"
      "(CATCH 'TOP (MAPCAR 'CAR '((A) 5)))\n"
      "(MAPC 'CDR '(6))\n"
      "(THROW TOP 7)\n"
      "(MAPCAR 'CAR '((A) (B)))\n");
  EXPECT_NE(screen.find("<1 >: (MAPC 'CDR '(6))\n\n\"***> CDR: argument is atomic.\" \n<2 >: "
                        "(THROW TOP 7)\n\n7  \n->(MAPCAR 'CAR '((A) (B)))\n\n(A B ) \n->"),
            std::string::npos)
      << screen;
}

TEST_F(Mapping, WhatAMappingBuildsIsGarbageOnceItReturns) {
  // The argument lists, the (QUOTE x) cells and the forms of the calls
  // are deactivated as they are made: a collection right after a mapping
  // keeps only its result. Three runs in one evaluation: each later count
  // is one node lower, the integer cell of the count before it.
  evh::run("(PUTD 'RUN '(LAMBDA (F) (FUNCALL F 'CONS '(1 2 3 4) '(A B C D)) (GC)))");
  for (const char* f : {"MAPCAR", "MAPC", "MAPLIST", "MAPCAN"}) {
    std::string counts = val(std::string("(LIST (RUN '") + f + ") (RUN '" + f + ") (RUN '" + f + "))");
    long a = 0, b = 0, c = 0;
    ASSERT_EQ(std::sscanf(counts.c_str(), "(%ld %ld %ld", &a, &b, &c), 3) << counts;
    EXPECT_EQ(b, a - 1) << f << " " << counts;
    EXPECT_EQ(c, b - 1) << f << " " << counts;
  }
}
