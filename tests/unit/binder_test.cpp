// The lambda-list binder and the binding primitives under it: required,
// &OPTIONAL, &REST, &KEY and &AUX parameters, default forms, every binder
// warning, and binding, unbinding and assignment of variables and
// constants.
#include <gtest/gtest.h>

#include <string>

#include "eval/eval.h"
#include "eval/frames.h"
#include "support/evalharness.h"
#include "core/staticdata.h"

using evh::datum;
using evh::said;
using evh::val;

class Binder : public ::testing::Test {
 protected:
  void SetUp() override { evh::boot(); }
};

TEST_F(Binder, LambdaListForms) {
  // Keywords read with a colon live in the keyword directory, private and
  // not constants: as arguments they are quoted.
  struct Case { const char* expr; const char* expect; } cases[] = {
      {"((LAMBDA (A &OPTIONAL B (C 5) (D 6 DP)) (EVALUATED-LIST A B C D DP)) 1 2)",
       "(1 2 5 6 NIL)"},
      {"((LAMBDA (A &OPTIONAL B (C 5) (D 6 DP)) (EVALUATED-LIST A B C D DP)) 1 2 3 4)",
       "(1 2 3 4 T)"},
      {"((LAMBDA (A &OPTIONAL B) (EVALUATED-LIST A B)) 1)", "(1 NIL)"},
      {"((LAMBDA (&OPTIONAL A B C) (EVALUATED-LIST A B C)) 1)", "(1 NIL NIL)"},
      {"((LAMBDA (A &OPTIONAL (B A)) B) 7)", "7"},
      {"((LAMBDA (A &REST R) R) 1 2 3)", "(2 3)"},
      {"((LAMBDA (&REST R &KEY X) (EVALUATED-LIST R X)) (QUOTE :X) 5)", "((:X 5) 5)"},
      {"((LAMBDA (&KEY X) X) (QUOTE :Y) 1 (QUOTE :X) 2)", "2"},
      {"((LAMBDA (&KEY (X 9 XP)) (EVALUATED-LIST X XP)) (QUOTE :X))", "(NIL T)"},
      {"((LAMBDA (&KEY (X 9 XP)) (EVALUATED-LIST X XP)))", "(9 NIL)"},
      {"((LAMBDA (A &KEY (X A)) X) 4)", "4"},
      {"((LAMBDA (&KEY ((:FOO V) 3 VP)) (EVALUATED-LIST V VP)))", "(3 NIL)"},
      {"((LAMBDA (&KEY ((:FOO V) 3 VP)) (EVALUATED-LIST V VP)) (QUOTE :FOO) 4)", "(4 T)"},
      {"((LAMBDA (&KEY B) B) (QUOTE :A) (QUOTE :B) (QUOTE :B) 1)", ":B"},
      {"((LAMBDA (&KEY X &AUX (Y 2)) (EVALUATED-LIST X Y)) (QUOTE :X) 1)", "(1 2)"},
      {"((LAMBDA (&AUX (X (CAR Y)) Z) (EVALUATED-LIST X Z)))", "((CAR Y) NIL)"},
      {"((LAMBDA (A &BODY B) (EVALUATED-LIST A &BODY B)) 1 2 3)", "(1 2 3)"},
      {"((NLAMBDA (A B) (EVALUATED-LIST A B)) (CAR X) Y)", "((CAR X) Y)"},
      {"((LAMBDA (A) A) 1 . 2)", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
  EXPECT_EQ(evh::output(), "");
}

TEST_F(Binder, RestIsTheArgumentListItself) {
  Kept form(evh::read("((NLAMBDA (A &REST R) R) 1 2 3)"));
  Ref r = eval(form);
  EXPECT_EQ(r, cdr(cdr(form)));
}

TEST_F(Binder, Failures) {
  struct Case { const char* expr; const char* msg; } cases[] = {
      {"((LAMBDA (A B) A) 1)", "***> BINDER(): too few arguments.\n"},
      {"((LAMBDA (A B) A) 1 2 3)", "***> BINDER(): too many arguments.\n"},
      {"((LAMBDA ((A 1)) A))", "***> BINDER(): initialization of non-&optional param.\n"},
      {"((LAMBDA (&REST) 1))", "***> BINDER(): missing &rest formal parameter.\n"},
      {"((LAMBDA (&REST A B) 1))", "***> BINDER(): more than 1 &rest formal param.\n"},
      {"((LAMBDA (&OPTIONAL) 1))", "***> BINDER(): missing &optional formal param.\n"},
      {"((LAMBDA (&OPTIONAL &REST X) 1))", "***> BINDER(): missing &optional formal param.\n"},
      {"((LAMBDA (A &AUX) 1) 1)", "***> BINDER(): missing &aux parameter(s).\n"},
      {"((LAMBDA (5) 1) 1)", "***> BINDER(): bad formal parameter.\n"},
      {"((LAMBDA (A . B) 1) 1)", "***> BINDER(): bad formal parameter.\n"},
      {"((LAMBDA (&OPTIONAL (5 1)) 1))", "***> SETATOM(): formal parameter is not a symbol.\n"},
      {"((LAMBDA (&KEY :START) 1))", "***> BINDER(): illegal keyword spec.\n"},
      {"((LAMBDA (&KEY ((:START &AUX))) 1))", "***> BINDER: bad keyword variable.\n"},
      {"((LAMBDA (&KEY ((Y V))) 1))", "***> BINDER: missing keyword parameter.\n"},
      {"((LAMBDA (&KEY (5 1)) 1))", "***> BINDER(): illegal keyword var.\n"},
      {"((LAMBDA (&KEY NO-SUCH-KEYWORD) 1))", "***> BINDER(): no corresponding keyword.\n"},
      {"((LAMBDA (&KEY \"S\") 1))", "***> BINDER(): illegal keyword spec.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(val(c.expr), datum("ERR")) << c.expr;
    std::string out = evh::output();
    EXPECT_NE(out.find(c.msg), std::string::npos) << c.expr << "\n" << out;
    EXPECT_NE(out.find("***> EVAL: binding error in lambda named: ANONYMOUS\n"), std::string::npos)
        << c.expr;
  }
  // A keyword specifier failure says so twice, and nothing creates the keyword.
  evh::value("((LAMBDA (&KEY ZZZ) 1))");
  EXPECT_TRUE(said("***> BINDER(): no corresponding keyword.\n"
                   "***> BINDER(): error in keyword specification.\n"));
  // Named functions are named; NLAMBDA says so.
  evh::value("(PUTD (QUOTE F2) (QUOTE (LAMBDA (A B) A)))");
  evh::value("(PUTD (QUOTE N2) (QUOTE (NLAMBDA (A B) A)))");
  EXPECT_EQ(val("(F2 1)"), datum("ERR"));
  EXPECT_TRUE(said("***> BINDER(): too few arguments.\n***> EVAL: binding error in lambda named: F2\n"));
  EXPECT_EQ(val("(N2 1)"), datum("ERR"));
  EXPECT_TRUE(said("***> EVAL: binding error in nlambda named: N2\n"));
}

TEST_F(Binder, BindingsAreUndoneWithTheirFrame) {
  evh::value("(SETQQ X OUTER)");
  EXPECT_EQ(val("((LAMBDA (X X) X) 1 2)"), datum("2"));
  EXPECT_EQ(val("X"), datum("OUTER")) << "double binding restores the first saved value";
  // Bindings made before a failure are undone as well.
  evh::value("((LAMBDA (X Y) X) 1)");
  EXPECT_EQ(val("X"), datum("OUTER"));
  // A variable bound once stays a variable after its value goes back to
  // UNBOUND.
  Kept v(evh::sym("FRESH-VAR"));
  EXPECT_EQ(val("(BOUNDP (QUOTE FRESH-VAR))"), datum("NIL"));
  evh::value("((LAMBDA (FRESH-VAR) 1) 2)");
  EXPECT_EQ(sym_value(v), UNBOUND);
  EXPECT_EQ(atom::kind(v), ressym(RS_VARSYM));
  EXPECT_EQ(val("(BOUNDP (QUOTE FRESH-VAR))"), datum("T"));
}

TEST_F(Binder, VariablesBoundInPlaceStopAtTheFirstParameterThatIsNot) {
  // Symbols that are variables already are bound in place; the lambda-list
  // keywords are keywords still when they are variables too, a symbol
  // that is none yet takes the checked path midway, and a failure after
  // bindings made in place undoes them with the frame.
  for (const char* v : {"P1", "P2", "&OPTIONAL", "&REST", "&KEY", "&AUX"})
    evh::value(std::string("(SETQQ ") + v + " OUT)");
  std::string twenty = "((LAMBDA (";
  for (int i = 0; i < 20; i++) twenty += " V" + std::to_string(i);
  twenty += ") (EVALUATED-LIST V0 V14 V15 V16 V19))";
  for (int i = 0; i < 20; i++) twenty += " " + std::to_string(i);
  twenty += ")";
  const evh::ValueCase cases[] = {
      {"((LAMBDA (P1 &OPTIONAL P2) (EVALUATED-LIST P1 P2)) 1)", "(1 NIL)"},
      {"((LAMBDA (P1 &REST P2) P2) 1 2 3)", "(2 3)"},
      {"((LAMBDA (P1 &KEY P2) P2) 1 (QUOTE :P2) 5)", "5"},
      {"((LAMBDA (P1 &AUX (P2 7)) (EVALUATED-LIST P1 P2)) 1)", "(1 7)"},
      {"((LAMBDA (P1 FRESH-A P2) (EVALUATED-LIST P1 FRESH-A P2)) 1 2 3)", "(1 2 3)"},
      {twenty.c_str(), "(0 14 15 16 19)"},  // the room test's turn on the way
      {twenty.c_str(), "(0 14 15 16 19)"},  // every one a variable now
      {"(EVALUATED-LIST P1 P2 &OPTIONAL &REST &KEY &AUX)", "(OUT OUT OUT OUT OUT OUT)"},
  };
  evh::expect_quiet_values(cases);
  EXPECT_EQ(sym_value(evh::sym("V19")), UNBOUND);
  struct Case { const char* expr; const char* msg; } failures[] = {
      {"((LAMBDA (P1 P2) P1) 1)", "***> BINDER(): too few arguments.\n"},
      {"((LAMBDA (P1 P2) P1) 1 2 3)", "***> BINDER(): too many arguments.\n"},
      {"((LAMBDA (P1 :TEST P2) P1) 1 2 3)", "***> SETATOM(): formal param is a constant.\n"},
  };
  for (const Case& c : failures) {
    EXPECT_EQ(val(c.expr), datum("ERR")) << c.expr;
    EXPECT_TRUE(said(c.msg)) << c.expr;
    EXPECT_EQ(val("(EVALUATED-LIST P1 P2)"), datum("(OUT OUT)")) << c.expr;
  }
}

TEST_F(Binder, FreshValuesBoundInPlaceAreDeactivatedThrough) {
  // Values still active as a builtin leaves them (a list of a fresh
  // number, a fresh number), between NIL, which stays active for good:
  // each bound in place is deactivated through, and the binding goes on
  // in place after it; with 18 parameters past the room test's turn (the
  // 16th), after which the whole walk binds the rest.
  constexpr int MAX = 18;
  std::string names;
  for (int i = 0; i < MAX; i++) {
    names += " W" + std::to_string(i);
    evh::value("(SETQQ W" + std::to_string(i) + " OUT)");
  }
  Kept all(evh::read("(" + names + ")"));
  struct Case { int n, bound; } cases[] = {{12, BOUND_IN_PLACE}, {MAX, 1}};
  for (const Case& c : cases) {
    Kept formals(NIL), actuals(NIL);
    for (int i = c.n - 1; i >= 0; i--) {
      Ref v = i % 3 == 0 ? RAWCONS(mkinteger(i), NIL) : i % 3 == 1 ? NIL : mkinteger(i);
      actuals = RAWCONS(v, actuals);
    }
    formals = Ref(all);
    for (int i = MAX; i > c.n; i--) formals = cdr(formals);  // the last n names
    PUSHFRAME(frame::LET, NIL, nullptr);
    EXPECT_EQ(BINDER(formals, actuals), c.bound) << c.n;
    EXPECT_EQ(frame::nbind(SD.ev.topframe), c.n);
    Ref a = actuals;
    for (Ref p = formals; p != NIL; p = cdr(p), a = cdr(a)) {
      Ref v = car(a);
      EXPECT_EQ(sym_value(car(p)), v);
      EXPECT_EQ(is_active(v), v == NIL);
      if (is_list_cell(v)) {
        EXPECT_FALSE(is_active(car(v)));
      }
    }
    EXPECT_EQ(POPFRAME(), 1);
    EXPECT_EQ(val("(EVALUATED-LIST W0 W6 W7 W17)"), datum("(OUT OUT OUT OUT)"));
  }
  EXPECT_EQ(evh::output(), "");
}

TEST_F(Binder, ALambdasFreshArgumentsAreGarbageAfterItsCall) {
  // Arguments evaluated to fresh structures and numbers (some of them
  // made active, which eval's protect clears), bound in place and their
  // bindings undone, leave nothing active: a collection right after keeps
  // none of them.
  evh::run("(SETQQ A 0)");
  evh::run("(SETQQ B 0)");
  evh::run("(SETQQ C 0)");
  evh::run("(PUTD 'TAKE '(LAMBDA (A B C) 0))");
  evh::run(
      "(PUTD 'RUN '(LAMBDA () (TAKE (LIST 1 (LIST 2 3)) (CONS 4 (- 9 4)) (- 10 3))"
      " (TAKE (REVERSE '(6 (7))) (COPYLIST '(8 9)) (APPEND '(10) '(11))) (GC)))");
  evh::expect_runs_leave_garbage("RUN");
  EXPECT_EQ(val("(LIST A B C)"), datum("(0 0 0)"));
}

TEST_F(Binder, TheBodyWalkedIsTheOneInPlaceAfterTheBinding) {
  // An argument or a default form may replace the tail of the function's
  // own definition: the lambda list is read after the arguments, the body
  // after the binding, whether the parameters were bound in place (PV is a
  // variable already) or by the whole walk (a default form evaluated).
  evh::value("(SETQQ PV OUT)");
  const evh::ValueCase cases[] = {
      {"(PUTD (QUOTE REDEF) (QUOTE (LAMBDA (PV) (QUOTE OLD))))", "(LAMBDA (PV) (QUOTE OLD))"},
      {"(REDEF (RPLACD (GETD (QUOTE REDEF)) (QUOTE ((PV) (QUOTE NEW)))))", "NEW"},
      {"(REDEF 1)", "NEW"},
      {"(CAR (PUTD (QUOTE REDEF) (QUOTE (LAMBDA (PV &OPTIONAL (B (RPLACD (GETD (QUOTE REDEF)) "
       "(QUOTE ((PV) (QUOTE NEW)))))) (QUOTE OLD)))))", "LAMBDA"},
      {"(REDEF 1)", "NEW"},
      {"(REDEF 1)", "NEW"},
      {"PV", "OUT"},
  };
  evh::expect_quiet_values(cases);
}

TEST_F(Binder, ConstantsAreRefused) {
  // :TEST is a keyword constant whose value is itself.
  Kept k(evh::read(":TEST"));
  EXPECT_EQ(val("((LAMBDA (A) (SETQQ :TEST 5)) 1)"), datum("5"));
  EXPECT_TRUE(said("***> SETATOM(): formal param is a constant.\n"));
  EXPECT_EQ(sym_value(k), k.get());
  EXPECT_EQ(val("((LAMBDA (:TEST) 1) 2)"), datum("ERR"));
  EXPECT_TRUE(said("***> SETATOM(): formal param is a constant.\n"));
  EXPECT_EQ(sym_value(k), k) << "the pair pushed for it restores the same value";
  evh::value("(SETQQ P 1)");  // a variable bound beside it, in place
  EXPECT_EQ(val("(LET ((P 2) (:TEST 3)) P)"), datum("ERR"));
  EXPECT_TRUE(said("***> SETATOM(): formal param is a constant.\n***> LET or LET*: bad param list.\n"));
  EXPECT_EQ(sym_value(k), k);
  EXPECT_EQ(val("P"), datum("1"));
}

TEST_F(Binder, DirectoriesAreNotBound) {
  // The end of a binding would give a directory its chain back but not its
  // kind: every symbol in it and every path through it would be lost.
  evh::value("(MCDQ DIR)");
  evh::value("(SETQQ INSIDE 7)");
  evh::value("(GLOBAL (QUOTE INSIDE))");
  evh::value("(CDQ /)");
  const char* uses[] = {"(LET ((DIR 1)) 2)", "(LET* ((DIR 1)) 2)", "((LAMBDA (DIR) 2) 1)",
                        "(MULTIPLE-VALUE-BIND (DIR) 1 2)", "(TAGBODY DIR)",
                        "((LAMBDA (&OPTIONAL (DIR 1)) 2))", "((LAMBDA (&AUX (DIR 1)) 2))"};
  for (const char* u : uses) {
    evh::value(u);
    EXPECT_TRUE(said("***> SETATOM(): formal param is a directory.\n")) << u;
    EXPECT_EQ(val("/DIR/INSIDE"), datum("7")) << u;
  }
  // A keyword still reads after the keyword directory's name was bound.
  evh::value("(LET ((KEYWORD 1)) 2)");
  EXPECT_EQ(val("(QUOTE :OUTPUT)"), evh::show(SD.sym.keywords[47]));
}

TEST_F(Binder, AssigningADirectoryMakesItAVariable) {
  // Every assignment replaces the chain as asked; the root alone is kept,
  // or no name could be read or made again.
  const char* assigns[] = {"(SETQQ D 5)", "(SET (QUOTE D) 5)", "(SETQ D 5)",
                           "(MULTIPLE-VALUE-SETQ (D) (VALUES-LIST (QUOTE (5))))"};
  for (const char* a : assigns) {
    evh::value("(SETQQ D NIL)");
    evh::value("(RMQ D)");
    evh::value("(MD (QUOTE D))");
    ASSERT_EQ(atom::kind(evh::sym("D")), ressym(RS_DEXPR)) << a;
    evh::value(a);
    EXPECT_EQ(evh::output().find("directory"), std::string::npos) << a;
    EXPECT_EQ(val("D"), datum("5")) << a;
    EXPECT_EQ(atom::kind(evh::sym("D")), ressym(RS_VARSYM)) << a;
    EXPECT_EQ(val("(CD (QUOTE D))"), datum("NIL")) << a;
    EXPECT_TRUE(said("***> CD: the symbol D is not a directory.\n")) << a;
  }
  Kept root(SD.sym.root);
  evh::value("(SETQQ / 5)");
  EXPECT_TRUE(said("***> SETATOM(): formal param is a directory.\n"));
  EXPECT_EQ(atom::kind(root), ressym(RS_DEXPR));
  EXPECT_EQ(val("(CAR (QUOTE (1)))"), datum("1")) << "names still read";
}

TEST_F(Binder, SetconstAndSetatom) {
  Kept fresh(evh::sym("C1")), var(evh::sym("V1"));
  Kept one(evh::value("1"));
  EXPECT_EQ(SETCONST(fresh, one), 1);
  EXPECT_EQ(atom::kind(fresh), SD.sym.constmark);
  EXPECT_EQ(SETCONST(fresh, NIL), 1) << "a constant may be set again as a constant";
  EXPECT_EQ(SETATOM(fresh, one), 0);
  EXPECT_EQ(sym_value(fresh), NIL);
  EXPECT_EQ(SETATOM(var, one), 1);
  EXPECT_EQ(SETCONST(var, one), 0);
  EXPECT_EQ(SETCONST(one, one), 0);
  EXPECT_EQ(SETATOM(one, one), 0);
  EXPECT_EQ(evh::output(),
            "***> SETATOM(): formal param is a constant.\n"
            "***> SETCONST(): formal param is not a constant.\n"
            "***> SETCONST(): formal parameter is not a symbol.\n"
            "***> SETATOM(): formal parameter is not a symbol.\n");
}

TEST_F(Binder, FrameStackWarnings) {
  ASSERT_EQ(SD.ev.topframe, NULLREF);
  uint16_t count = SD.ev.framecount;
  EXPECT_EQ(POPFRAME(), 0);
  EXPECT_EQ(evh::output(), "***> POPFRAME(): empty environment stack.\n");
  Ref f = PUSHFRAME(frame::LET, NIL, nullptr);
  wr16(f, 0, TAG_NODE);  // bash it
  EXPECT_EQ(POPFRAME(), 0);
  EXPECT_EQ(evh::output(), "***> POPFRAME(): stack probably bashed.\n");
  EXPECT_EQ(SD.ev.topframe, f) << "nothing popped";
  MARKESTK();
  EXPECT_EQ(evh::output(), "***> MARKESTK(): environment stack probably bashed.\n");
  wr16(f, 0, TAG_FRAME);
  EXPECT_EQ(POPFRAME(), 1);
  EXPECT_EQ(SD.ev.framecount, count);
  // A number bound as a variable: its pair writes nothing back.
  Kept n(evh::value("42"));
  Ref mark = SD.ev.argtop;
  PUSHFRAME(frame::LET, NIL, nullptr);
  EXPECT_EQ(BINDATOM(n, NIL), 0);
  EXPECT_EQ(POPFRAME(), 1);
  EXPECT_EQ(int_value(n), 42);
  EXPECT_EQ(SD.ev.argtop, mark);
}

TEST_F(Binder, UnbindingPairsBelowTheArgumentStackEndsTheProgram) {
  // A frame's pairs must all lie between argbase and its bindtop: as many
  // as fit are restored, one more, or a bindtop outside the stack region,
  // ends the program.
  Ref f = PUSHFRAME(frame::LET, NIL, nullptr);
  const uint32_t slots = (refoff(SD.ev.argtop) - refoff(SD.ev.argbase)) / 4;
  frame::set_bindtop(f, SD.ev.argtop);
  frame::set_nbind(f, uint16_t(slots / 2));
  EXPECT_EXIT((UNBIND(f), std::exit(0)), ::testing::ExitedWithCode(0), "");
  frame::set_nbind(f, uint16_t(slots / 2 + 1));
  EXPECT_EXIT(UNBIND(f), ::testing::ExitedWithCode(1), "");
  frame::set_nbind(f, 1);
  frame::set_bindtop(f, mkref(uint16_t(SS_PARA + 1), refoff(SD.ev.argtop)));
  EXPECT_EXIT(UNBIND(f), ::testing::ExitedWithCode(1), "");
  frame::set_nbind(f, 0);
  EXPECT_EQ(POPFRAME(), 1);
}

TEST_F(Binder, LetVariableLists) {
  evh::value("(SETQQ X 10)");
  struct Case { const char* expr; const char* expect; } cases[] = {
      {"(LET ((X 1) (Y X)) Y)", "10"},
      {"(LET* ((X 1) (Y X)) Y)", "1"},
      {"(LET (X) X)", "NIL"},
      {"X", "10"},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
  EXPECT_EQ(val("(LET ((5 1)) 2)"), datum("ERR"));
  EXPECT_TRUE(said("***> BINDER: bad local variable list.\n***> LET or LET*: bad param list.\n"));
  EXPECT_EQ(val("(LET ((X 1) . 5) X)"), datum("ERR"));
  EXPECT_EQ(val("X"), datum("10"));
  std::string many = "(LET (";
  for (int i = 0; i < 300; i++) many += (i % 16 ? " V" : "\nV") + std::to_string(i);
  EXPECT_EQ(val(many + ") 1)"), datum("ERR")) << "more variables than the LET arrays hold";
  EXPECT_TRUE(said("***> LET or LET*: bad param list.\n"));
}

TEST_F(Binder, SavedValuesSurviveACollection) {
  // The old value of X lives only in its binding pair while the lambda
  // runs; many fresh cells force collections meanwhile.
  evh::value("(SETQQ X (1 (2 3) \"S\"))");
  evh::value("(PUTD (QUOTE CHURN) (QUOTE (LAMBDA (N) (TAGBODY L (COND ((= N 0) (GO E)))"
             " (SETQ N (- N 1)) (COPYLIST (QUOTE (A B C D E F G H))) (GO L) E))))");
  EXPECT_EQ(val("((LAMBDA (X) (GC) (CHURN 20000) X) 5)"), datum("5"));
  EXPECT_EQ(val("X"), datum("(1 (2 3) \"S\")"));
}

// Pointer translation after a restore: every slot and frame field passes
// through the translator; here it moves one segment paragraph.
Ref move_segment(Ref r) { return refseg(r) == 0x1234 ? mkref(0x4321, refoff(r)) : r; }

TEST_F(Binder, XtltestkTranslatesBothStacks) {
  Ref old = mkref(0x1234, 0x10);
  Ref base = SD.ev.argtop;
  argpush(old);
  Ref f = PUSHFRAME(frame::LET, old, nullptr);
  frame::set_label(f, old);
  XTLTESTK(move_segment);
  Ref moved = mkref(0x4321, 0x10);
  EXPECT_EQ(rd32(base, 0), moved);
  EXPECT_EQ(frame::object(f), moved);
  EXPECT_EQ(frame::label(f), moved);
  EXPECT_EQ(frame::argmark(f), base + 4) << "stack-region references are left alone";
  EXPECT_EQ(POPFRAME(), 1);
}
