// The control forms IF, AND, OR and SETQ (what they evaluate and what they
// skip), and the builtins that evaluate or apply for their caller: EVAL,
// EVLIS, FUNCALL and APPLY with each kind of function.
#include <gtest/gtest.h>

#include "core/staticdata.h"
#include "support/evalharness.h"

using evh::datum;
using evh::val;

class Calls : public ::testing::Test {
 protected:
  void SetUp() override {
    evh::boot();
    evh::run("(PUTD (QUOTE NL) (QUOTE (NLAMBDA (X) X)))\n"
             "(PUTD (QUOTE M) (QUOTE (MACRO (X) X)))\n"
             "(PUTD (QUOTE SWAP) (QUOTE (LAMBDA (X Y) (LIST Y X))))\n"
             "(PUTD (QUOTE NOTE) (QUOTE (LAMBDA (X) (SETQ SEEN (CONS X SEEN)) X)))\n");
    evh::output();
  }
};

TEST_F(Calls, ControlFormsSkipWhatTheyDoNotNeed) {
  // NOTE records every form it is called for in SEEN.
  struct Case { const char* expr; const char* expect; const char* seen; } cases[] = {
      {"(IF NIL 1)", "NIL", "NIL"},
      {"(IF NIL (NOTE 1) (NOTE 2))", "2", "(2)"},
      {"(IF 0 (NOTE 1) (NOTE 2))", "1", "(1)"},
      {"(IF (NOTE NIL) 1 2)", "2", "(NIL)"},
      {"(AND)", "NIL", "NIL"},
      {"(AND 1 NIL (NOTE 3))", "NIL", "NIL"},
      {"(AND (NOTE 1) (NOTE 2))", "2", "(2 1)"},
      {"(OR)", "NIL", "NIL"},
      {"(OR NIL 2 (NOTE 3))", "2", "NIL"},
      {"(OR (NOTE NIL) (NOTE NIL))", "NIL", "(NIL NIL)"},
      {"(SETQ)", "NIL", "NIL"},
      {"(SETQ A (NOTE 1) B (NOTE 2))", "2", "(2 1)"},
  };
  for (const Case& c : cases) {
    evh::value("(SETQ SEEN NIL)");
    EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
    EXPECT_EQ(val("SEEN"), datum(c.seen)) << c.expr;
  }
  EXPECT_EQ(val("(LIST A B)"), datum("(1 2)"));
  // A SETQ's later forms see the earlier assignments; a form left without
  // a pair assigns NIL.
  EXPECT_EQ(val("(SETQ A 5 B (+ A 1) C)"), datum("NIL"));
  EXPECT_EQ(val("(LIST A B C)"), datum("(5 6 NIL)"));
  // The pairs after a value are read once it is evaluated: a form that
  // adds a pair to its own SETQ has it assigned, one that cuts the rest
  // off ends the walk.
  evh::run("(SETQ F (QUOTE (SETQ V1 (RPLACD (CDDR F) (QUOTE (V2 7))))))");
  EXPECT_EQ(val("(EVAL F)"), datum("7"));
  EXPECT_EQ(val("(LIST (CAR V1) V2)"), datum("((RPLACD (CDDR F) (QUOTE (V2 7))) 7)"));
  evh::run("(SETQ F (QUOTE (SETQ V3 (EVPROGN (RPLACD (CDDR F) NIL) 1) V4 2)))");
  EXPECT_EQ(val("(EVAL F)"), datum("1"));
  EXPECT_EQ(val("(BOUNDP (QUOTE V4))"), datum("NIL"));
  EXPECT_EQ(evh::output(), "");
  // A constant is refused with SETATOM's warning; the value is still SETQ's.
  EXPECT_EQ(val("(SETQ :TEST 3)"), datum("3"));
  EXPECT_EQ(evh::output(), "***> SETATOM(): formal param is a constant.\n");
  // A warning hook runs (and may move memory) in the middle of a SETQ: the
  // refused pair's fresh value is still the value, the walk goes on.
  evh::run("(PUTD 'WH '(LAMBDA (M) (SETQ SEEN M) 7))\n(STATUS 7 'WH)");
  EXPECT_EQ(val("(SETQ :TEST (LIST 1 2))"), datum("(1 2)"));
  EXPECT_EQ(val("(SETQ A (LIST 4) 5 (LIST 1 2) B (CONS A (LIST 3)))"), datum("((4) 3)"));
  EXPECT_EQ(val("(LIST A B (STRINGP SEEN))"), datum("((4) ((4) 3) T)"));
  evh::run("(STATUS 7 NIL)");
  EXPECT_EQ(evh::output(), "");
}

TEST_F(Calls, LongFormsKeepTheirValuesAndAreRefusedBeforeTheFrames) {
  // Every value AND passes stays protected until the enclosing eval sets
  // argtop back: 18000 of them would not fit in the stack region, and the
  // form is refused with the out-of-stack error; 1000 of them run.
  evh::value("(SETQ X 1)");
  for (int n : {1000, 18000}) {
    std::string a = "(AND";
    for (int i = 0; i < n; i++) a += i % 100 ? " X" : "\n X";
    EXPECT_EQ(val(a + ")"), datum(n == 1000 ? "1" : "ERR")) << n;
    std::string out = evh::output();
    EXPECT_EQ(out.find("***> EVAL: out of stack space.") != std::string::npos, n != 1000) << out;
  }
}

TEST_F(Calls, EvalEvlisAndFuncall) {
  evh::run("(SETQ F (QUOTE SWAP) X 10)");
  struct Case { const char* expr; const char* expect; } cases[] = {
      {"(EVAL (QUOTE (+ 1 2)))", "3"},
      {"(EVAL (QUOTE X))", "10"},
      {"(EVAL (LIST (QUOTE QUOTE) (QUOTE Y)))", "Y"},
      {"(EVLIS (QUOTE ((+ 1 2) (QUOTE A) X)))", "(3 A 10)"},
      {"(EVLIS NIL)", "NIL"},
      {"(FUNCALL (QUOTE CONS) 1 2)", "(1 . 2)"},
      {"(FUNCALL F X (+ X 1))", "(11 10)"},
      {"(FUNCALL (QUOTE (LAMBDA (N) (+ N N))) 4)", "8"},
      // An NLAMBDA or CNSUBR receives the forms unevaluated.
      {"(FUNCALL (QUOTE NL) (+ 1 2))", "(+ 1 2)"},
      {"(FUNCALL (QUOTE QUOTE) (+ 1 2))", "(+ 1 2)"},
      {"(FUNCALL (QUOTE +) 1 X)", "11"},
      {"(FUNCALL (QUOTE COND) (NIL 1) (T 2))", "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
  EXPECT_EQ(evh::output(), "");
  EXPECT_EQ(val("(FUNCALL (QUOTE NO-SUCH-FUNCTION) 1)"), datum("ERR"));
  EXPECT_TRUE(evh::said("***> APPLY: function "));
}

TEST_F(Calls, Apply) {
  // B and C are unbound: the arguments must not be evaluated again.
  struct Case { const char* expr; const char* expect; } cases[] = {
      {"(APPLY (QUOTE SWAP) (QUOTE (B C)))", "(C B)"},
      {"(APPLY (QUOTE (LAMBDA (X Y) (LIST Y X))) (QUOTE (1 2)))", "(2 1)"},
      {"(APPLY (QUOTE LIST) (QUOTE ((+ 1 2) B)))", "((+ 1 2) B)"},
      {"(APPLY (QUOTE CAR) (QUOTE ((B C))))", "B"},
      {"(APPLY (QUOTE LIST) NIL)", "NIL"},
      // NLAMBDA and CNSUBR get the list as it is.
      {"(APPLY (QUOTE NL) (QUOTE ((+ 1 2))))", "(+ 1 2)"},
      {"(APPLY (QUOTE COND) (QUOTE ((NIL 1) (T 2))))", "2"},
      {"(APPLY (QUOTE (NLAMBDA (A) A)) (QUOTE (B)))", "B"},
      {"(APPLY (QUOTE APPLY) (QUOTE (SWAP (1 2))))", "(2 1)"},
      // The apply frame records the call as (f . args), the arguments as
      // given; FUNCALL records f and the argument forms.
      {"(APPLY (QUOTE BAK_N) (QUOTE (0)))", "(BAK_N 0)"},
      {"(APPLY (QUOTE (LAMBDA (X) (BAK_N 1))) (QUOTE (7)))", "((LAMBDA (X) (BAK_N 1)) 7)"},
      {"(FUNCALL (QUOTE BAK_N) (- 1 1))", "(BAK_N (- 1 1))"},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
  EXPECT_EQ(evh::output(), "");
  struct Err { const char* expr; const char* msg; } errs[] = {
      {"(APPLY (QUOTE LIST) 5)", "***> APPLY: parameters not a list.\n"},
      {"(APPLY (QUOTE M) (QUOTE (1)))", "***> APPLY: macros not a legal function arg.\n"},
      {"(APPLY (QUOTE (MACRO (X) X)) NIL)", "***> APPLY: macros not a legal function arg.\n"},
      {"(APPLY (QUOTE NO-SUCH-FUNCTION) NIL)", "***> APPLY: illegal function arg.\n"},
      {"(APPLY 5 NIL)", "***> APPLY: illegal function arg.\n"},
      // The reserved operators have no function cell.
      {"(APPLY (QUOTE +) (QUOTE (1 2)))", "***> APPLY: illegal function arg.\n"},
      {"(APPLY (QUOTE KEYWORD) NIL)", "***> APPLY: illegal function arg.\n"},
  };
  for (const Err& e : errs) {
    EXPECT_EQ(val(e.expr), datum("ERR")) << e.expr;
    EXPECT_EQ(evh::output(), e.msg) << e.expr;
  }
  // A LAMBDA called with too few arguments reports its binding error
  // under its own name.
  EXPECT_EQ(val("(APPLY (QUOTE SWAP) (QUOTE (1)))"), datum("ERR"));
  EXPECT_EQ(evh::output(),
            "***> BINDER(): too few arguments.\n***> EVAL: binding error in lambda named: SWAP\n");
}

TEST_F(Calls, ApplyAndFuncallLeaveNoFrameBehind) {
  // Without the error hook, an error throws to the error label.
  uint16_t frames = SD.ev.framecount;
  evh::value("(STATUS 3 NIL)");
  EXPECT_EQ(val("(STATUS 13 (QUOTE LBL))"), datum("LBL"));
  EXPECT_EQ(val("(CATCH (QUOTE LBL) (APPLY (QUOTE SWAP) (QUOTE (1))))"), datum("NIL"));
  EXPECT_EQ(val("(CATCH (QUOTE LBL) (FUNCALL (QUOTE CAR) 5))"), datum("NIL"));
  EXPECT_TRUE(evh::said("***> CAR: arg is atomic."));
  EXPECT_EQ(SD.ev.framecount, frames);
}
