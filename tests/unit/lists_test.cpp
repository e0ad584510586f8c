// List primitives and the list and symbol entries: CAR, CDR and the
// compositions with their messages, BOUNDP, FBOUNDP, PUTD, COPYLIST,
// TYPE-OF, and the C++ primitives (equality, searching, copying,
// concatenation), also on deep and long structures.
#include <gtest/gtest.h>

#include "core/catalogue.h"
#include "eval/control.h"
#include "eval/eval.h"
#include "eval/frames.h"
#include "support/evalharness.h"
#include "support/lisp.h"
#include "symbols/lists.h"
#include "core/staticdata.h"
#include "builtins/catalogue.h"

using evh::datum;
using evh::said;
using evh::val;

// GoogleTest builds a new fixture object for each TEST_F, so evh::boot() runs ahead of each test
// body. Inside one body, bindings and changed lists carry over from one expression to the next.
class Lists : public ::testing::Test {
 protected:
  void SetUp() override { evh::boot(); }
};

TEST_F(Lists, CompositionsAndTheirMessages) {
  // Texts are compared exactly, so the differences in case ("car" and "CAR") and in the closing
  // line end are part of what is checked; CAR and CDR themselves end without one.
  struct Case { const char* name; const char* msg; } cases[] = {
      {"CAR", "***> CAR: arg is atomic."},
      {"CDR", "***> CDR: argument is atomic."},
      {"CAAR", "***> CAAR: arg to CAR is atomic\n"},
      {"CDAR", "***> CDAR: arg to CDR is atomic\n"},
      {"CADR", "***> CADR: arg to CAR is atomic\n"},
      {"CDDR", "***> CDDR: arg to 1st CDR is atomic.\n"},
      {"CAAAR", "***> CAAAR: arg to 1st car is atomic.\n"},
      {"CAADR", "***> CAADR: arg to 1st car is atomic.\n"},
      {"CADAR", "***> CADAR: arg to 1st CAR is atomic\n"},
      {"CADDR", "***> CADDR: arg to 1st car is atomic.\n"},
      {"CDAAR", "***> CDAAR: arg to CDR is atomic.\n"},
      {"CDADR", "***> CDADR: arg to 1st CDR is atomic.\n"},
      {"CDDAR", "***> CDDAR: arg to 1st CDR is atomic.\n"},
      {"CDDDR", "***> CDDDR: arg to 1st CDR is atomic.\n"},
      {"CADDDR", "***> CADDDR: arg to CAR is atomic.\n"},
  };
  for (const Case& c : cases) {
    // Strips the leading C and the final R: "CADDR" has 5 characters, so substr(1, 3) leaves
    // "ADD". The rightmost letter is the step applied first, ops[0] the one applied last.
    std::string name = c.name, ops = name.substr(1, name.size() - 2);
    // A structure on which every step but the last succeeds and yields 5;
    // steps apply right to left.
    std::string x = "5";
    // Wraps from the inside out and leaves out ops[0], the step meant to fail. For "ADD" the 5
    // becomes (0 . 5), then (0 . (0 . 5)); two CDRs lead back to 5 and the final CAR finds an
    // atom. For CAR and CDR the loop does not run and the argument is plain 5.
    for (size_t i = 1; i < ops.size(); i++) x = ops[i] == 'D' ? "(0 . " + x + ")" : "(" + x + ")";
    EXPECT_EQ(val("(" + name + " (QUOTE " + x + "))"), datum("ERR")) << name << " " << x;
    EXPECT_EQ(evh::output(), c.msg) << name;
    // NIL is no error at any depth: CAR and CDR of NIL are NIL, so each composition runs through
    // to NIL.
    EXPECT_EQ(val("(" + name + " NIL)"), datum("NIL")) << name;
  }
  // Running off the end gives NIL, as for CADR of (1). CDADR of (1 (2 3)) goes through ((2 3)) and
  // (2 3) to (3).
  struct Value { const char* expr; const char* expect; } values[] = {
      {"(CADR (QUOTE (1)))", "NIL"},
      {"(CADDDR (QUOTE (1 2 3 4 5)))", "4"},
      {"(CDADR (QUOTE (1 (2 3))))", "(3)"},
      {"(CAR (QUOTE ((1) 2)))", "(1)"},
  };
  for (const Value& v : values) EXPECT_EQ(val(v.expr), datum(v.expect)) << v.expr;
  // The inner composition's message, not the outer one's.
  evh::value("(CADDR (QUOTE (1 . 2)))");
  // The first CDR of (1 . 2) yields 2 and the second one fails, inside the CDDR part. In the table
  // above CADDR fails only at its last CAR, and there the message carries its own name.
  EXPECT_EQ(evh::output(), "***> CDDR: arg to 1st CDR is atomic.\n");
}

TEST_F(Lists, SymbolEntries) {
  struct Case { const char* expr; const char* expect; } cases[] = {
      {"(BOUNDP (QUOTE NEVER-SET))", "NIL"},
      {"(BOUNDP (QUOTE KEYWORD))", "T"},
      {"(BOUNDP (QUOTE :TEST))", "T"},
      {"(FBOUNDP (QUOTE CAR))", "T"},
      {"(FBOUNDP (QUOTE NO-FUNCTION))", "NIL"},
      {"(COPYLIST NIL)", "NIL"},
      {"(COPYLIST (QUOTE (1 (2) 3)))", "(1 (2) 3)"},
      {"(TYPE-OF (QUOTE A))", "SYMBOL"},
      {"(TYPE-OF 1.5)", "SINGLE-FLOAT"},
      {"(TYPE-OF 1)", "FIXNUM"},
      {"(TYPE-OF \"S\")", "SIMPLE-STRING"},
      {"(TYPE-OF NIL)", "T"},
      {"(TYPE-OF T)", "T"},
      {"(TYPE-OF KEYWORD)", "T"},  // a directory's value: hanger nodes
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
  // Checked once after the loop: none of the lookups in the table may print, not even those for
  // unbound names.
  EXPECT_EQ(evh::output(), "");
  struct Err { const char* expr; const char* msg; } errs[] = {
      {"(BOUNDP 5)", "***> BOUNDP: arg must be a symbol.\n"},
      {"(FBOUNDP \"S\")", "***> FBOUNDP: arg not a symbol.\n"},
      {"(COPYLIST 5)", "***> COPYLIST: arg not valid list.\n"},
      {"(COPYLIST (QUOTE (1 . 2)))", "***> COPYLIST: arg not valid list.\n"},
      {"(PUTD 5 (QUOTE (LAMBDA () 1)))", "***> PUTD: 1st arg not a symbol.\n"},
  };
  for (const Err& e : errs) {
    EXPECT_EQ(val(e.expr), datum("ERR")) << e.expr;
    EXPECT_EQ(evh::output(), e.msg) << e.expr;
  }
  // The type name CONS lives in the keyword directory, beside the builtin
  // CONS of the root.
  EXPECT_EQ(evh::value("(TYPE-OF (QUOTE (1)))"), SD.sym.types[9]);
  // COPYLIST copies the top-level cells only.
  Ref l = evh::read("(1 (2) 3)");
  Ref c = COPYLIST(l);
  // The first two cells must be new, while the second element, the inner list (2), must be the
  // very same object in both lists.
  EXPECT_NE(c, l);
  EXPECT_NE(cdr(c), cdr(l));
  EXPECT_EQ(car(cdr(c)), car(cdr(l)));
}

TEST_F(Lists, EqualityAndSearch) {
  // The two lists differ only in which number is the float and in holding separate string objects,
  // so each comparison below can be traced to one kind of element.
  Kept a(evh::read("(1 2.0 \"S\" (X . 3))"));
  Kept b(evh::read("(1.0 2 \"S\" (X . 3))"));
  Kept two(evh::value("2")), sym_a(evh::read("A"));
  EXPECT_EQ(EQUAL(car(a), car(b)), T);
  // Three CDRs skip the numbers and the string, leaving ((X . 3)) on both sides; pairs are
  // compared by structure.
  EXPECT_EQ(EQUAL(cdr(cdr(cdr(a))), cdr(cdr(cdr(b)))), T);
  EXPECT_EQ(EQUAL(a, b), NIL) << "distinct strings of the same text";
  EXPECT_EQ(EQUAL(NIL, evh::read("(NIL)")), NIL);
  // Integer 2 and float 2.0 count as the same number; a symbol on either side simply gives NIL.
  EXPECT_EQ(EQLNUM(two, car(cdr(a))), T);
  EXPECT_EQ(EQLNUM(two, sym_a), NIL);
  // The answer is the rest of the list from the match on, not T. MEMBER finds 2.0 for 2 by numeric
  // value, whereas MEMQ below wants the same object and misses it.
  EXPECT_EQ(evh::show(MEMBER(two, a)), datum("(2.0 \"S\" (X . 3))"));
  EXPECT_EQ(MEMQ(two, a), NIL);
  // With the element's own reference MEMQ succeeds and returns the original cell, not a copy.
  EXPECT_EQ(MEMQ(car(cdr(a)), a), cdr(a));
  EXPECT_EQ(MEMBER(sym_a, NIL), NIL);
  Ref pair = evh::read("(1 . 2)");
  EXPECT_EQ(MEMBER(two, pair), NIL) << "a dotted tail is not an element";
  Kept dotted(evh::read("(A B . C)"));
  // Cells are counted, not the atom in the tail: (A B . C) has two. A non-list counts as 0, just
  // as NIL does.
  EXPECT_EQ(LISTLEN(dotted), 2);
  EXPECT_EQ(LISTLEN(NIL), 0);
  EXPECT_EQ(LISTLEN(two), 0);
  // TRUELISTP answers with the C++ values 1 and 0, whereas KINDP further down answers with the
  // Lisp values T and NIL.
  EXPECT_EQ(TRUELISTP(NIL), 1);
  EXPECT_EQ(TRUELISTP(a), 1);
  EXPECT_EQ(TRUELISTP(dotted), 0);
  EXPECT_EQ(TRUELISTP(two), 0);
  EXPECT_EQ(KINDP(evh::sym("KEYWORD"), RS_DEXPR), T);
  EXPECT_EQ(KINDP(evh::sym("NEVER-SET"), 0), NIL);
}

TEST_F(Lists, ConstructionAndConcatenation) {
  Kept l(evh::read("(1 2 3)"));  // SYSNCONC's warnings below may move memory
  Ref r = REVERSE(l);
  EXPECT_EQ(evh::show(r), datum("(3 2 1)"));
  EXPECT_EQ(evh::show(l), datum("(1 2 3)"));
  // The atom ending a dotted first list becomes an ordinary element: (1 . 2) contributes 1 and 2.
  EXPECT_EQ(evh::show(APPEND2(evh::read("(1 . 2)"), l)), datum("(1 2 1 2 3)"));
  EXPECT_EQ(APPEND2(NIL, l), l);
  Ref x = evh::read("(A)");
  EXPECT_EQ(cdr(APPEND2(x, l)) == l && car(APPEND2(x, l)) == car(x), true) << "y is shared";
  EXPECT_EQ(evh::show(QUOTED(l)), datum("(QUOTE (1 2 3))"));
  EXPECT_EQ(evh::show(LIST2(l, NIL)), datum("((1 2 3) NIL)"));

  Kept one(evh::read("(1)"));
  // NIL on either side gives back the other argument itself, with no warning; the empty output is
  // checked before the refused calls.
  EXPECT_EQ(SYSNCONC(NIL, l), l);
  EXPECT_EQ(SYSNCONC(one, NIL), one);
  EXPECT_EQ(evh::output(), "");
  EXPECT_EQ(SYSNCONC(evh::read("(1 . 2)"), l), NIL);
  EXPECT_EQ(evh::output(), "***> SYSNCONC(): 1st arg not a true list.\n");
  // A refused call must leave its first argument alone. Had (1 . 2) been attached to one, one
  // would now be dotted and the join that follows would be refused as well.
  EXPECT_EQ(SYSNCONC(one, evh::read("(1 . 2)")), NIL);
  EXPECT_EQ(evh::output(), "***> SYSNCONC(): 2nd arg not a true list.\n");
  EXPECT_EQ(SYSNCONC(one, l), one);
  // The join is destructive: the only cell of one now points straight at l. It comes last because
  // the checks before it need one to be still (1).
  EXPECT_EQ(cdr(one), l);

  Ref tree = evh::read("((A 1) (B (C . 2)) . D)");
  Ref copy = COPYTREE(tree);
  EXPECT_EQ(EQUAL(copy, tree), T);
  EXPECT_NE(car(copy), car(tree));
  // Follows the second element (B (C . 2)) down to its pair (C . 2), to show that cells deep in
  // the tree are copied too and not only the top level.
  EXPECT_NE(car(cdr(car(cdr(copy)))), car(cdr(car(cdr(tree)))));
  EXPECT_EQ(car(car(copy)), car(car(tree))) << "atoms are shared";
}

// Deep and long structures: built and compared on the interpreter's stack.
struct Deep {
  // Carries references from the code run by lisp_call to the checks made after it returns.
  Ref deep, deep2, longl, copy, equal, longequal;
};

TEST_F(Lists, DeepAndLongStructures) {
  // Static because the lambda captures nothing, yet has to reach these fields.
  static Deep d;
  lisp_call(
      [](void*) {
        const int depth = 8000, length = 5000;
        // ((((...)))) nested in car, and a long flat list; the newest cell
        // stays active and keeps the rest alive.
        d.deep = NIL;
        // Each pass wraps the previous structure in the car of a new cell; three passes would give
        // (((NIL))). The old cell is deactivated only once the new one refers to it, so it is
        // reachable throughout. On the first pass there is only NIL and no cell to deactivate.
        for (int i = 0; i < depth; i++) {
          Ref n = RAWCONS(d.deep, NIL);
          if (d.deep != NIL) clear_active(d.deep);
          d.deep = n;
        }
        d.longl = NIL;
        // Same order of steps as above, but chained through the cdr, giving 5000 elements that are
        // all T.
        for (int i = 0; i < length; i++) {
          Ref n = RAWCONS(T, d.longl);
          if (d.longl != NIL) clear_active(d.longl);
          d.longl = n;
        }
        protect(d.deep);
        protect(d.longl);
        d.copy = COPYTREE(d.deep);
        d.equal = EQUAL(d.copy, d.deep);
        // Since all elements are T, the reversed list equals the original, and EQUAL has to walk
        // the full length before it can answer T.
        d.longequal = EQUAL(COPYTREE(d.longl), REVERSE(d.longl));
      },
      nullptr);
  EXPECT_EQ(d.equal, T);
  EXPECT_EQ(d.longequal, T);
  // Compares the references only; a COPYTREE that handed back its argument would pass the EQUAL
  // check but fail here.
  EXPECT_NE(d.copy, d.deep);
}

TEST_F(Lists, SetAssignsThroughSetatom) {
  EXPECT_EQ(val("(SETQQ X 5)"), datum("5"));
  // Assigning to a fresh symbol makes it a variable; its kind is read directly from the symbol.
  EXPECT_EQ(atom::kind(evh::sym("X")), ressym(RS_VARSYM));
  EXPECT_EQ(val("(SETQQ :TEST 5)"), datum("5")) << "SET returns the value even when refused";
  EXPECT_EQ(evh::output(), "***> SETATOM(): formal param is a constant.\n");
  // The refused assignment left the constant evaluating to itself, although the call returned 5.
  EXPECT_EQ(val(":TEST"), datum(":TEST"));
}

TEST_F(Lists, ListBuildersAndAssignment) {
  // The order of rows matters: S1 is read after SET stores it, and (LIST A B) uses the SETQ before
  // it. SETQ assigns from left to right, so B is computed from the new A: 1 + 1 = 2.
  struct Case { const char* expr; const char* expect; } cases[] = {
      {"(CONS 1 (QUOTE (2)))", "(1 2)"},
      {"(CONS 1 2)", "(1 . 2)"},
      {"(LIST 1 (QUOTE A) 2.5)", "(1 A 2.5)"},
      {"(LIST)", "NIL"},
      {"(REVERSE (QUOTE (1 (2) 3)))", "(3 (2) 1)"},
      {"(REVERSE NIL)", "NIL"},
      {"(NULL NIL)", "T"},
      {"(NULL 0)", "NIL"},
      {"(SET (QUOTE S1) 4)", "4"},
      {"S1", "4"},
      {"(SETQ A 1 B (+ A 1))", "2"},
      {"(LIST A B)", "(1 2)"},
      {"(SETQ)", "NIL"},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
  EXPECT_EQ(evh::output(), "");
  for (const char* e : {"(CONS 1)", "(CONS 1 2 3)", "(CONS)"}) {
    EXPECT_EQ(val(e), datum("ERR")) << e;
    EXPECT_EQ(evh::output(), "***> CONS: incorrect number of arguments.\n") << e;
  }
}

TEST_F(Lists, AppendNconcAndTheListSearches) {
  // In APPEND a dotted tail turns into an element unless it belongs to the last argument, which is
  // used as it stands, atom or not. MEMBER matches numbers by value but not a list by structure,
  // and REMOVE drops a dotted tail.
  struct Case { const char* expr; const char* expect; } cases[] = {
      {"(APPEND (QUOTE (A)) (QUOTE B))", "(A . B)"},
      {"(APPEND NIL (QUOTE (B)))", "(B)"},
      {"(APPEND)", "NIL"},
      {"(APPEND (QUOTE (1 2)) NIL (QUOTE (3)) (QUOTE (4 5)))", "(1 2 3 4 5)"},
      {"(APPEND NIL NIL)", "NIL"},
      {"(APPEND 5)", "5"},
      {"(APPEND (QUOTE (1 . 2)) (QUOTE (3)))", "(1 2 3)"},
      {"(APPEND (QUOTE (A B . C)) NIL (QUOTE (D . E)) (QUOTE F))", "(A B C D E . F)"},
      {"(NCONC)", "NIL"},
      {"(NCONC (LIST 1) NIL (LIST 2 3) (LIST 4))", "(1 2 3 4)"},
      {"(NCONC NIL (LIST 1))", "(1)"},
      {"(LAST (QUOTE (A B C)))", "(C)"},
      {"(LAST (QUOTE (A B . C)))", "(B . C)"},
      {"(LAST NIL)", "NIL"},
      {"(LAST 5)", "NIL"},
      {"(LENGTH (QUOTE (A (B C) D)))", "3"},
      {"(LENGTH (QUOTE (A . B)))", "1"},
      {"(LENGTH NIL)", "0"},
      {"(MEMBER 2 (QUOTE (1 2.0 3)))", "(2.0 3)"},
      {"(MEMBER (QUOTE (A)) (QUOTE ((A) B)))", "NIL"},
      {"(MEMBER 1 5)", "NIL"},
      {"(MEMQ (QUOTE B) (QUOTE (A B C)))", "(B C)"},
      {"(MEMQ 2 (QUOTE (1 2)))", "NIL"},
      {"(MEMQ (QUOTE A) (QUOTE B))", "NIL"},
      {"(REMOVE 2 (QUOTE (1 2 3 2)))", "(1 3)"},
      {"(REMOVE 2.0 (QUOTE (1 2)))", "(1)"},
      {"(REMOVE (QUOTE A) (QUOTE (A B . C)))", "(B)"},
      {"(REMOVE 1 5)", "NIL"},
      {"(COPY-TREE (QUOTE (1 (2 . 3) 4)))", "(1 (2 . 3) 4)"},
      {"(COPY-TREE 5)", "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
  EXPECT_EQ(evh::output(), "");
  // An atom other than NIL is refused in any place but the last; (APPEND 5) in the table passes
  // because 5 is the last argument there.
  for (const char* e : {"(APPEND (QUOTE A) (QUOTE (B)))", "(APPEND NIL 5 NIL)"}) {
    EXPECT_EQ(val(e), datum("ERR")) << e;
    EXPECT_EQ(evh::output(), "***> APPEND: non-NIL atomic arg.\n") << e;
  }
  // NCONC folds from the right: a dotted middle list is refused with its
  // warning and drops out, what lies right of it is lost too.
  EXPECT_EQ(val("(NCONC (LIST 1) (CONS 2 3) (LIST 4))"), datum("(1)"));
  EXPECT_EQ(evh::output(), "***> SYSNCONC(): 1st arg not a true list.\n");
}

TEST_F(Lists, WhatTheListBuiltinsShareAndCopy) {
  // LIST returns the argument list's own nodes, which hold its values.
  Ref args = evh::read("(1 2 3)");
  const BuiltinDef* list = nullptr;
  // The entry is found by name in the catalogue so that it can be called directly with a list of
  // our own; through the evaluator the argument list would be out of reach.
  for (int i = 0; i < builtin_count(); i++)
    if (std::string(builtin_at(i)->name) == "LIST") list = builtin_at(i);
  // Stops the test here if the name is not found, since the next line dereferences the pointer.
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->entry(args), args);
  EXPECT_EQ(val("(LIST 1 (QUOTE A) 2.5)"), datum("(1 A 2.5)"));
  // Identities are compared by EQ, inside one evaluation: a reference
  // kept here across an evaluation would go stale under the drill.
  evh::value("(SETQ X (QUOTE (A B)) Y (QUOTE (C)))");
  // APPEND copies every list but the last, which it shares; one argument
  // comes back as it is.
  EXPECT_EQ(val("(EQ (APPEND X Y) X)"), datum("NIL"));
  // Two new cells for A and B, then Y itself, so the second CDR of the result is EQ to Y.
  EXPECT_EQ(val("(EQ (CDR (CDR (APPEND X Y))) Y)"), datum("T"));
  EXPECT_EQ(val("(EQ (APPEND X) X)"), datum("T"));
  EXPECT_EQ(val("X"), datum("(A B)"));
  // LAST is the last node itself; NCONC changes its first list.
  EXPECT_EQ(val("(EQ (LAST X) (CDR X))"), datum("T"));
  // Must follow the APPEND and LAST checks, which rely on X still being (A B).
  EXPECT_EQ(val("(EQ (NCONC X Y) X)"), datum("T"));
  EXPECT_EQ(val("X"), datum("(A B C)"));
  // REMOVE and COPY-TREE make new cells, the atoms stay shared.
  evh::value("(SETQ T1 (QUOTE ((1) 2)))");
  evh::value("(SETQ COPY1 (COPY-TREE T1))");
  EXPECT_EQ(val("(EQ (CAR COPY1) (CAR T1))"), datum("NIL"));
  EXPECT_EQ(val("(EQ (CAR (CAR COPY1)) (CAR (CAR T1)))"), datum("T"));
  // Even with nothing to remove, the result is a new list and not the argument.
  EXPECT_EQ(val("(EQ (REMOVE 9 T1) T1)"), datum("NIL"));
}

TEST_F(Lists, RplacaAndRplacd) {
  evh::value("(SETQ Q (LIST 1 2))");
  EXPECT_EQ(val("(EQ (RPLACA Q (QUOTE A)) Q)"), datum("T"));
  EXPECT_EQ(val("(RPLACD Q (QUOTE (B C)))"), datum("(A B C)"));
  // Changes the second cell of Q, so the next check sees the change through Q: (A B C) has become
  // (A B . 5).
  EXPECT_EQ(val("(RPLACD (CDR Q) 5)"), datum("(B . 5)"));
  EXPECT_EQ(val("Q"), datum("(A B . 5)"));
  EXPECT_EQ(evh::output(), "");
  // Their messages end without a line end; atoms, NIL and the hanger
  // nodes of a directory's chain are refused alike.
  struct Err { const char* expr; const char* msg; } errs[] = {
      {"(RPLACA 5 1)", "***> RPLACA: 1st arg must not be atomic."},
      {"(RPLACA NIL 1)", "***> RPLACA: 1st arg must not be atomic."},
      {"(RPLACA KEYWORD 1)", "***> RPLACA: 1st arg must not be atomic."},
      {"(RPLACD (QUOTE A) 1)", "***> RPLACD: 1st arg is atomic."},
      {"(RPLACD KEYWORD NIL)", "***> RPLACD: 1st arg is atomic."},
  };
  for (const Err& e : errs) {
    EXPECT_EQ(val(e.expr), datum("ERR")) << e.expr;
    EXPECT_EQ(evh::output(), e.msg) << e.expr;
  }
  // Both lengths are taken from the same chain, so no fixed count of the directory's entries is
  // needed; LENGTH and COPYLIST must agree on where it ends.
  EXPECT_EQ(val("(LENGTH KEYWORD)"), val("(LENGTH (COPYLIST KEYWORD))"));
}

TEST_F(Lists, FunctionCells) {
  EXPECT_EQ(val("(CAR (GETD (QUOTE CAR)))"), datum("CSUBR"));
  EXPECT_EQ(val("(CAR (GETD (QUOTE SETQ)))"), datum("CNSUBR"));
  // Compared by reference, because a symbol without a function gives the UNBOUND marker; arguments
  // that are no symbols give NIL below, without a message.
  EXPECT_EQ(evh::value("(GETD (QUOTE NO-FUNCTION))"), UNBOUND);
  EXPECT_EQ(val("(GETD 5)"), datum("NIL"));
  EXPECT_EQ(val("(GETD (QUOTE (CAR)))"), datum("NIL"));
  // SETDIRFN defines the current directory as a function.
  EXPECT_EQ(val("(EQ (MCDQ FDIR) (QUOTE FDIR))"), datum("T"));
  EXPECT_EQ(val("(SETDIRFN (QUOTE (LAMBDA (X) (LIST X X))))"), datum("T"));
  EXPECT_EQ(val("(CDQ /)"), datum("/"));
  EXPECT_EQ(val("(FDIR 4)"), datum("(4 4)"));
  // Having a function does not cost FDIR its standing as a directory.
  EXPECT_EQ(val("(DIRECTORYP (QUOTE FDIR))"), datum("T"));
  EXPECT_EQ(evh::output(), "");
}
