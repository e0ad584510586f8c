// eval and apply: evaluation by tag, the reserved operators, definitions
// by kind, builtin designators, protection on the argument stack, the
// eval hook, macros and displacement, and the stack limits.
#include <gtest/gtest.h>

#include "core/attention.h"
#include "eval/eval.h"
#include "eval/forms.h"
#include "eval/frames.h"
#include "support/evalharness.h"
#include "support/lisp.h"
#include "dos/nativestack.h"
#include "dos/testhooks.h"
#include "toplevel/startup.h"
#include "symbols/lists.h"
#include "memory/cells.h"
#include "core/staticdata.h"
#include "streams/streams.h"

using evh::datum;
using evh::said;
using evh::val;

class Eval : public ::testing::Test {
 protected:
  void SetUp() override { evh::boot(); }
};

TEST_F(Eval, ReservedOperatorsAndForms) {
  struct Case { const char* expr; const char* expect; } cases[] = {
      {"(QUOTE)", "NIL"},
      {"(QUOTE A B)", "A"},
      {"NIL", "NIL"},
      {"T", "T"},
      {"UNBOUND", "UNBOUND"},
      {"(SETQQ X (A B))", "(A B)"},
      {"((LAMBDA (X) X) 3)", "3"},
      {"((NLAMBDA (X) X) (CAR 5))", "(CAR 5)"},
      {"(+ 1 2)", "3"},
      {"(- 5 3)", "2"},
      {"(PUTD (QUOTE F1) (QUOTE (LAMBDA (A) (CDR A))))", "(LAMBDA (A) (CDR A))"},
      {"(F1 (QUOTE (1 2)))", "(2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
  EXPECT_EQ(evh::show(eval(evh::value("(QUOTE (FIN (CAR 5)))"))), datum("FIN"));
  EXPECT_EQ(evh::output(), "") << "(FIN ...) evaluates nothing";
}

TEST_F(Eval, NumberInFunctionPositionEvaluatesEveryElement) {
  evh::value("(SETQQ X 0)");
  EXPECT_EQ(val("(5 (SETQQ X 1) 2)"), datum("2"));
  EXPECT_EQ(val("X"), datum("1"));
  // A SUBR-headed definition takes the same path; the symbol's value is
  // evaluated, not its function.
  evh::value("(PUTD (QUOTE G) (QUOTE (SUBR . 1)))");
  evh::value("(SETQQ G 7)");
  EXPECT_EQ(val("(G)"), datum("7"));
  EXPECT_EQ(val("(G 8 9)"), datum("9"));
}

TEST_F(Eval, ApplyErrors) {
  struct Case { const char* expr; const char* msg; } cases[] = {
      {"(T 1)", "***> APPLY: attempted to apply built-in symbol named: "},
      {"(NIL)", "***> APPLY: attempted to apply built-in symbol named: "},
      {"(UNDEFINED-FN 1)", "***> APPLY: function "},
      {"(KEYWORD)", "***> APPLY: function "},
      {"NO-SUCH-VARIABLE", "***> EVAL: variable "},
      {"((LEXPR (X) X) 1)", "***> EVAL: lexprs not implemented yet."},
      {"((CSUBR . 77777) 1)", "***> APPLY: bad builtin designator: "},
      {"((CNSUBR . \"X\") 1)", "***> APPLY: bad builtin designator: "},
      {"((CSUBR . 1.5) 1)", "***> APPLY: bad builtin designator: "},
      // Past the table, the table's end, below it, with a zero offset.
      {"((CSUBR . 67174400) 1)", "***> APPLY: bad builtin designator: "},
      {"((CNSUBR . 67108864) 1)", "***> APPLY: bad builtin designator: "},
      {"((CSUBR . -65536) 1)", "***> APPLY: bad builtin designator: "},
      {"((CSUBR . 0) 1)", "***> APPLY: bad builtin designator: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(val(c.expr), datum("ERR")) << c.expr;  // the hook's value
    EXPECT_TRUE(said(c.msg)) << c.expr;
  }
  evh::value("(UNDEFINED-FN 1)");
  EXPECT_TRUE(said("UNDEFINED-FN")) << "the function is named";
  // An unbound variable among the arguments: the error's value stands for
  // it, the other arguments as evaluated.
  EXPECT_EQ(val("(LIST 1 NO-SUCH-VARIABLE (QUOTE Q))"), datum("(1 ERR Q)"));
  EXPECT_TRUE(said("***> EVAL: variable "));
}

// A lexical atom in function position applies the definition of its
// dynamic atom, and names itself when that has none.
TEST_F(Eval, ALexicalAtomAppliesItsDynamicAtomsDefinition) {
  evh::value("(PUTD (QUOTE LEXF) (QUOTE (LAMBDA (A) (CONS A A))))");
  Kept l(poplatm());
  latom::set_dynamic(l, evh::sym("LEXF"));
  Kept form(CONS(l, evh::read("(7)")));
  EXPECT_EQ(evh::show(eval(form)), datum("(7 . 7)"));
  latom::set_dynamic(l, evh::sym("NO-SUCH-FN"));
  EXPECT_EQ(evh::show(eval(form)), "ERR");
  EXPECT_TRUE(said("***> APPLY: function "));
}

// eval's own push of the frame around a list form writes, byte for byte,
// what PUSHFRAME of an eval frame marked resumable writes, over leftover
// bytes, with and without a frame below, the frame count and argtop
// having bytes of both halves set.
TEST_F(Eval, TheEvalFrameIsPushframesFrameMarkedResumable) {
  Kept form(evh::read("(CAR X)"));
  const Ref argtop = SD.ev.argtop;
  const uint16_t count = SD.ev.framecount;
  ASSERT_EQ(SD.ev.topframe, NULLREF);
  for (bool below : {false, true}) {
    if (below) PUSHFRAME(frame::LET, NIL, nullptr);
    SD.ev.argtop = argtop + 0x104;
    SD.ev.framecount = 0x1203;
    const Ref top = SD.ev.topframe;
    const Ref a = PUSHFRAME(frame::EVAL, form, nullptr);
    frame::set_resumable(a, 1);
    uint8_t want[frame::SIZE];
    std::memcpy(want, stack_at(a), frame::SIZE);
    ASSERT_EQ(POPFRAME(), 1);
    std::memset(stack_at(a), 0xA5, frame::SIZE);
    const Ref b = push_eval_frame(form, machine_sp());
    EXPECT_EQ(b, a) << below;
    EXPECT_EQ(std::memcmp(stack_at(b), want, frame::SIZE), 0) << below;
    EXPECT_EQ(SD.ev.topframe, b);
    EXPECT_EQ(frame::link(b), top);
    EXPECT_EQ(SD.ev.framecount, 0x1204);
    ASSERT_EQ(POPFRAME(), 1);
    if (below) {
      ASSERT_EQ(POPFRAME(), 1);
    }
  }
  SD.ev.argtop = argtop;
  SD.ev.framecount = count;
}

// A list form whose eval frame owns a stream when its application returns
// (as a form whose application opened a file for its frame would) has its
// frame popped the whole way: the stream is closed with it, and argtop,
// the frames and the value are as for any form. With a frame below and
// without, so that both of eval's ways pop it.
TEST_F(Eval, AnEvalFrameThatOwnsAStreamClosesItAtItsPop) {
  Kept form(evh::read("(CAR (QUOTE (7 8)))"));
  for (bool below : {false, true}) {
    if (below) PUSHFRAME(frame::LET, NIL, nullptr);
    const int n = makestrm("CONSOLE");
    ASSERT_NE(n, 0);
    const uint16_t at = uint16_t(machine_sp() - frame::SIZE);  // where the form's frame goes
    wr16(streamref(n), fcb::OWNER, at);
    SD.st.owner = at;
    const Ref top = SD.ev.topframe, argtop = SD.ev.argtop;
    const uint16_t count = SD.ev.framecount;
    const Ref v = eval(form);
    EXPECT_EQ(SD.ev.argtop, argtop + 4) << "the value protected, " << below;
    EXPECT_EQ(evh::show(v), datum("7")) << below;
    EXPECT_EQ(streamref(n), NULLREF) << "closed with the frame, " << below;
    EXPECT_EQ(SD.st.owner, 0) << below;
    EXPECT_EQ(SD.ev.topframe, top) << below;
    EXPECT_EQ(SD.ev.framecount, count) << below;
    EXPECT_EQ(evh::output(), "") << below;
    if (below) {
      ASSERT_EQ(POPFRAME(), 1);
    }
  }
}

TEST_F(Eval, BadTagAndBadBody) {
  // A directory's value is its chain of hanger nodes: not a form.
  struct Arg { Ref x, r; } a{atom::value(evh::sym("KEYWORD")), NULLREF};
  ASSERT_EQ(tag(a.x), TAG_HANGER);
  EXPECT_EQ(evh::show(a.r = eval(a.x)), "ERR");
  EXPECT_TRUE(said("***> EVAL: expression has bad tag."));
  // A lambda's body that is no proper list, after a binding in place and
  // after the whole walk's.
  for (const char* call : {"((LAMBDA (X) X . 5) 1)", "((LAMBDA (X) . 5) 1)",
                           "((LAMBDA (X &OPTIONAL Y) . 5) 1)", "((LAMBDA (X &OPTIONAL Y) X . 5) 1)"}) {
    EXPECT_EQ(val(call), datum("ERR")) << call;
    EXPECT_TRUE(said("***> EVPROGN(): arg not a legal list.\n")) << call;
  }
}

TEST_F(Eval, LambdaBodiesOfEveryShape) {
  // Walked after a binding in place and after the whole walk's (&OPTIONAL):
  // no statement, one, several, the last a list form, a symbol or a number.
  const evh::ValueCase cases[] = {
      {"((LAMBDA (X)) 1)", "NIL"},
      {"((LAMBDA (X &OPTIONAL Y)) 1)", "NIL"},
      {"((LAMBDA (X) X) 1)", "1"},
      {"((LAMBDA (X &OPTIONAL Y) X) 1)", "1"},
      {"((LAMBDA (X) (CAR X) (CDR X)) (QUOTE (1 2)))", "(2)"},
      {"((LAMBDA (X &OPTIONAL Y) (CAR X) (CDR X)) (QUOTE (1 2)))", "(2)"},
      {"((LAMBDA (X) (CDR X) 7) (QUOTE (1 2)))", "7"},
      {"((LAMBDA (X) 7 X) (QUOTE (1 2)))", "(1 2)"},
  };
  evh::expect_quiet_values(cases);
}

TEST_F(Eval, ArgumentStackAfterEvaluation) {
  Kept form(evh::read("(CAR (QUOTE (1 2)))"));
  Ref start = SD.ev.argtop;
  eval(form);
  EXPECT_EQ(SD.ev.argtop, start + 4) << "one slot: the protected result";
  start = SD.ev.argtop;
  for (Ref r : {NIL, T, UNBOUND}) {
    eval(r);
    protect(r);
  }
  EXPECT_EQ(SD.ev.argtop, start) << "reserved symbols are never pushed";
  protect(car(cdr(car(cdr(form)))));  // a number
  EXPECT_EQ(SD.ev.argtop, start + 4);
  // A lambda call returning a reserved symbol leaves nothing behind, its
  // bindings included.
  start = SD.ev.argtop;
  eval(evh::read("((LAMBDA (A B) NIL) 1 2)"));
  EXPECT_EQ(SD.ev.argtop, start + 4) << "the quoted form read above";
}

TEST_F(Eval, ACondBodyOfOneFormProtectsItsValueAsEvalAndTheBodyDo) {
  // eval protects the value once and the body's end once more, whatever
  // the form: a symbol's value, a constant or a list form's value takes
  // two slots, a reserved symbol none (a test's value takes its own
  // slot); an unbound variable is reported.
  evh::run("(SETQ X 7)");
  evh::run("(SETQ Y NIL)");
  evh::run("(SETQ L (QUOTE (1 2)))");
  struct Case { const char* expr; const char* value; uint32_t slots; } cases[] = {
      {"(COND (T X))", "7", 2},
      {"(COND (T Y))", "NIL", 0},
      {"(COND ((CDR L) X))", "7", 3},  // and the test's value
      {"(COND (NIL 1) (T 5))", "5", 2},
      {"(COND (T NIL))", "NIL", 0},
      {"(COND (T (CAR L)))", "1", 2},
      {"(COND ((CAR L) (CAR L)))", "1", 3},
      {"(COND (X))", "7", 1},  // the test's value, protected by its eval
      {"(COND (T 1 X))", "7", 3},
  };
  for (const Case& c : cases) {
    Kept form(evh::read(c.expr));
    const Ref start = SD.ev.argtop;
    const Ref r = COND(cdr(form));  // without the eval frame, which drops what COND pushed
    EXPECT_EQ(SD.ev.argtop, start + 4 * c.slots) << c.expr;
    EXPECT_EQ(evh::show(r), datum(c.value)) << c.expr;
    SD.ev.argtop = start;
  }
  EXPECT_EQ(val("(COND (T UNSET-VARIABLE))"), datum("ERR"));
  EXPECT_TRUE(said("***> EVAL: variable  UNSET-VARIABLE  is unbound"));
}

TEST_F(Eval, EvalHookReceivesFormsUnevaluated) {
  evh::value("(PUTD (QUOTE HK) (QUOTE (NLAMBDA (F) (CDR F))))");
  std::string e1 = datum("((QUOTE (1 2)))"), e2 = datum("(5)");
  SD.sys.status[ST_EVAL_HOOK] = evh::sym("HK");
  raise_eval_attention();
  EXPECT_EQ(val("(CAR (QUOTE (1 2)))"), e1);
  EXPECT_EQ(val("(UNDEFINED-FN 5)"), e2);
  EXPECT_EQ(SD.sys.status[ST_EVAL_HOOK], evh::sym("HK")) << "the hook stays set";
  SD.sys.status[ST_EVAL_HOOK] = NIL;
  EXPECT_EQ(val("(CAR (QUOTE (1 2)))"), datum("1"));
  // Set by STATUS in the middle of a form: the next list form reaches it.
  EXPECT_EQ(val("(LET () (STATUS 4 (QUOTE HK)) (CAR (QUOTE (1 2))))"), e1);
  SD.sys.status[ST_EVAL_HOOK] = NIL;
}

TEST_F(Eval, AHookThatSetsTheEvalHookKeepsWhatItSet) {
  // The hook switches itself off for good: the form after the first goes
  // its normal way. A hook that leaves the setting alone stays on.
  evh::run("(PUTD (QUOTE H) (QUOTE (NLAMBDA (F) (STATUS 4 NIL) (PRINC F) 7)))");
  evh::output();
  EXPECT_EQ(val("(EVPROGN (STATUS 4 (QUOTE H)) (CAR (QUOTE (1 2))) (CDR (QUOTE (1 2))))"), datum("(2)"));
  EXPECT_EQ(evh::output(), "(CAR (QUOTE  (1  2  )))");
  evh::run("(PUTD (QUOTE H2) (QUOTE (NLAMBDA (F) (PRINC F) 7)))");
  evh::output();
  EXPECT_EQ(val("(EVPROGN (STATUS 4 (QUOTE H2)) (CAR (QUOTE (1 2))) (CDR (QUOTE (1 2))))"), datum("7"));
  EXPECT_EQ(evh::output(), "(CAR (QUOTE  (1  2  )))(CDR (QUOTE  (1  2  )))");
  SD.sys.status[ST_EVAL_HOOK] = NIL;
}

namespace {

// The argtop and sp offsets MEMREPORT shows while expr runs, relative to
// what it shows at the level of expr itself (MEMREPORT's T leaves nothing
// on the argument stack).
struct StackSeen {
  uint32_t top, argtop, sp;
};
StackSeen stack_seen(const std::string& expr) {
  evh::output();
  evh::value("(EVPROGN (MEMREPORT) " + expr + ")");
  std::string out = evh::output();
  auto field = [&out](const char* name, int nth) {
    size_t at = out.find(name);
    if (nth == 2 && at != std::string::npos) at = out.find(name, at + 1);
    if (nth == 1) {
      EXPECT_NE(at, std::string::npos) << out;
    }
    return at == std::string::npos ? 0u : uint32_t(std::stoul(out.substr(at + 27, 8), nullptr, 16) & 0xFFFF);
  };
  return StackSeen{field("argtop currently at:", 1), field("argtop currently at:", 2),
                   field("sp currently at:", 1)};
}

}  // namespace

TEST_F(Eval, ArgumentStackUseIsEvlistsProtectsAndBindatoms) {
  // evlist evaluates every element first (each value protected unless it
  // is NIL, T or another reserved symbol), then builds the list from its
  // end, protecting each node; BINDATOM pushes two slots per parameter;
  // a body's values stay protected. So a call with n arguments takes 4n
  // slots, whatever the C++ code holds meanwhile.
  evh::run("(PUTD (QUOTE G1) (QUOTE (LAMBDA (A) (MEMREPORT))))");
  struct Case { const char* expr; uint32_t slots; } cases[] = {
      {"((LAMBDA () (MEMREPORT)))", 0},
      {"((LAMBDA (A) (MEMREPORT)) 1)", 4},
      {"((LAMBDA (A B) (MEMREPORT)) 1 2)", 8},
      {"((LAMBDA (A B C) (MEMREPORT)) 1 2 3)", 12},
      {"(G1 (+ 1 2))", 4},
      {"((LAMBDA (A B C D) (MEMREPORT)) 1 NIL 3 (+ 2 2))", 15},  // values, then a form
      {"((LAMBDA (A B C D) (MEMREPORT)) (+ 0 1) 2 3 4)", 16},
      {"((LAMBDA (A B) (MEMREPORT)) NIL T)", 6},  // no value slots for NIL and T
      {"((LAMBDA (A) 1 2 (MEMREPORT)) 1)", 6},   // two statements' values
      {"(LIST 1 2 (MEMREPORT))", 2},             // no node before the last value
      {"(LET ((A 1)) (MEMREPORT))", 3},          // the pair and the value
  };
  for (const Case& c : cases) {
    StackSeen at = stack_seen(c.expr);
    EXPECT_EQ(at.argtop, at.top + 4 * c.slots) << c.expr;
  }
}

TEST_F(Eval, RecursionDepthFollowsFrameAndSlotSizes) {
  // Each level of (F1 (+ A 1)) holds its eval frame and 4 slots (value,
  // node, binding pair), and 1 more for the value of (SETQ N A); the
  // recursion stops where less than the margin and the reserve is left.
  const StackSeen at = stack_seen("NIL");  // sp includes the frame of (MEMREPORT)
  const uint32_t room = at.sp + frame::SIZE - at.top - STACK_MARGIN - STACK_RESERVE;
  const uint32_t per_level = frame::SIZE + 4 * 5;
  evh::run("(PUTD (QUOTE F1) (QUOTE (LAMBDA (A) (SETQ N A) (F1 (+ A 1)))))");
  evh::value("(F1 1)");
  EXPECT_TRUE(said("***> EVAL: out of stack space."));
  const int32_t depth = int32_t(int_value(evh::value("N")));
  EXPECT_NEAR(depth, int32_t(room / per_level), 1) << room;
}

TEST_F(Eval, CollectionsSeeTheValuesBodiesKeep) {
  // A body's earlier values stay live: Q - X counts the nodes the form
  // keeps while its collection runs (1 of them the argument list of EVAL).
  evh::run("(PUTD 'Z '(LAMBDA (X) (SETQ P (GC)) (SETQ Q (GC)) (SETQ X (EVAL X)) (- Q X)))");
  evh::value("(Z '(GC))");
  struct Case { const char* form; const char* nodes; } cases[] = {
      {"(Z '((LAMBDA (A) (LIST 1 2) (GC)) 1))", "4"},
      {"(Z '(LET () (LIST 1 2) (GC)))", "3"},
      {"(Z '(EVPROGN (LIST 1 2) (GC)))", "3"},
      {"(Z '(BLOCK B (LIST 1 2) (GC)))", "3"},
      {"(Z '(CATCH 'C (LIST 1 2) (GC)))", "3"},
      {"(Z '(PROG1 (GC) (LIST 1 2) (GC)))", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.form), datum(c.nodes)) << c.form;
}

TEST_F(Eval, MacroExpansionAndDisplacement) {
  evh::value("(PUTD (QUOTE M) (QUOTE (MACRO (X) (CAR X))))");
  evh::value("(PUTD (QUOTE F) (QUOTE (LAMBDA (A) A)))");
  Kept form(evh::read("(F (M ((QUOTE 7))))"));
  EXPECT_EQ(evh::show(eval(form)), "7 ");
  EXPECT_EQ(evh::show(form), evh::datum("(F (QUOTE 7))")) << "the call was displaced";
  EXPECT_EQ(evh::show(atom::function(evh::sym("M"))), datum("(MACRO (X) (CAR X))"));

  SD.sys.status[ST_DISPLACE] = NIL;
  form = evh::read("(F (M ((QUOTE 8))))");
  EXPECT_EQ(evh::show(eval(form)), "8 ");
  EXPECT_EQ(evh::show(form), datum("(F (M ((QUOTE 8))))")) << "no displacement when the flag is NIL";
}

TEST_F(Eval, ReadMacroExpansionIsNotEvaluated) {
  // Read before R is a read macro, or the reader would expand it.
  Kept form(evh::read("(R (CAR 5) 2)"));
  std::string expect = datum("(2)");
  evh::value("(PUTD (QUOTE R) (QUOTE (RMACRO (&REST X) (CDR X))))");
  EXPECT_EQ(evh::show(eval(form)), expect);
  EXPECT_EQ(evh::show(atom::function(evh::sym("R"))), datum("(RMACRO (&REST X) (CDR X))"));
  EXPECT_EQ(evh::output(), "");
}

TEST_F(Eval, AWarningWhileAnArgumentListTakesItsNodesFindsEveryValueHeld) {
  // A free node with a stray car is handed out with a warning. The hook
  // runs while the list still waits for the rest of its nodes; it
  // collects, and under the drill memory moves at its return, so the
  // values not yet in a node must be held, whichever node it is and
  // however the list's values were taken; and the argument stack holds
  // the same, whichever node it is (F shows argtop; the forms among the
  // elements take no nodes).
  evh::run("(SETQ A (LIST 1 2) B (QUOTE BEE) C 3 SEEN 0)\n"
           "(PUTD (QUOTE WH) (QUOTE (LAMBDA (M) (SETQ SEEN (+ SEEN 1)) (GC) M)))\n"
           "(PUTD (QUOTE F) (QUOTE (LAMBDA (&REST R) (MEMREPORT) R)))");
  struct Case { const char* form; int length; const char* expect; } cases[] = {
      {"(F A)", 1, "((1 2))"},
      {"(F A B)", 2, "((1 2) BEE)"},
      {"(F A 7 C)", 3, "((1 2) 7 3)"},
      {"(F A NIL B C (QUOTE X))", 5, "((1 2) NIL BEE 3 X)"},
      {"(F (QUOTE X) A B)", 3, "(X (1 2) BEE)"},
      {"(F A (QUOTE (Y)))", 2, "((1 2) (Y))"},
      {"(F A B (QUOTE (Y)) C)", 4, "((1 2) BEE (Y) 3)"},
      {"(F (QUOTE X) A B C (QUOTE (Y)))", 5, "(X (1 2) BEE 3 (Y))"},
  };
  // The value of form, and how far argtop stood above its place before
  // the call when F showed it.
  auto call = [](const Kept& form) {
    const uint32_t before = refoff(SD.ev.argtop);
    evh::output();
    Ref r = eval(form);
    const std::string out = evh::output();
    const size_t at = out.find("argtop currently at:");
    EXPECT_NE(at, std::string::npos) << out;
    const uint32_t shown =
        at == std::string::npos ? 0u : uint32_t(std::stoul(out.substr(at + 27, 8), nullptr, 16) & 0xFFFF);
    return std::make_pair(r, shown - before);
  };
  for (const Case& c : cases) {
    uint32_t slots = 0;  // as with the first node
    for (int k = 0; k < c.length; k++) {
      SCOPED_TRACE(std::string(c.form) + " node " + std::to_string(k));
      evh::run("(SETQ SEEN 0)\n(STATUS 7 (QUOTE WH))");
      Kept form(evh::read(c.form));
      Ref n = SD.mem.node_head;  // the list takes its nodes from the head, the last value's first
      for (int i = 0; i < k; i++) n = cdr(n);
      set_car(n, T);
      auto [r, pushed] = call(form);
      EXPECT_EQ(evh::show(r), datum(c.expect));
      if (k == 0) slots = pushed;
      EXPECT_EQ(pushed, slots);
      evh::run("(STATUS 7 NIL)");
      // A collection before every node (the collect-always build) puts
      // the free list together again first and repairs the node.
      if (!NODES_THE_SLOW_WAY) {
        EXPECT_EQ(val("SEEN"), datum("1"));
      }
      EXPECT_EQ(evh::output(), "");
    }
    // The same node taken the slow way because the free list's count
    // runs out there (a collection, then the rest of the nodes): argtop
    // as when every node comes the common way.
    Kept form(evh::read(c.form));
    const uint32_t common = call(form).second;
    for (int k = 0; k < c.length; k++) {
      SCOPED_TRACE(std::string(c.form) + " counted out at node " + std::to_string(k));
      SD.mem.node_count = k;
      auto [r, pushed] = call(form);
      EXPECT_EQ(evh::show(r), datum(c.expect));
      EXPECT_EQ(pushed, common);
      EXPECT_EQ(evh::output(), "");
      int32_t listed = 0;  // the count as the collection left it, less the nodes taken since
      for (Ref f = SD.mem.node_head; f != NULLREF; f = cdr(f)) listed++;
      EXPECT_EQ(SD.mem.node_count, listed);
    }
  }
}

TEST_F(Eval, ManyArgumentsKeepOrder) {
  std::string expr = "((LAMBDA (&REST R) R)";
  const int n = 3000;
  for (int i = 0; i < n; i++) expr += (i % 16 ? " " : "\n") + std::to_string(i);
  Ref l = evh::value(expr + ")");
  int i = 0;
  for (; is_list_cell(l) && tag(car(l)) == TAG_INTEGER && int_value(car(l)) == i; l = cdr(l)) i++;
  EXPECT_EQ(i, n);
  EXPECT_EQ(l, NIL);
}

TEST_F(Eval, DeepRecursionIsAnError) {
  evh::value("(PUTD (QUOTE DEEP) (QUOTE (LAMBDA (N) (DEEP (+ N 1)))))");
  EXPECT_EQ(val("(DEEP 0)"), datum("ERR"));
  std::string out = evh::output();
  EXPECT_NE(out.find("***> EVAL: out of stack space."), std::string::npos);
  // The stacks are whole again: a further evaluation works.
  EXPECT_EQ(val("(+ 1 2)"), datum("3"));
}

TEST_F(Eval, ProtectEndsTheProgramOnAStrayWrite) {
  Ref x = evh::read("(A B)");
  wr8(comm::AREA, 3, uint8_t(rd8(comm::AREA, 3) ^ 0x40));
  EXPECT_EXIT(protect(x), ::testing::ExitedWithCode(1), "");
}

TEST_F(Eval, ProtectChecksTheAreaAgainAfterEveryChange) {
  Ref x = evh::read("(A B)");
  for (int i = 0; i < 3; i++) protect(x);
  // The program itself changes the area and keeps its checksum: accepted.
  wr8(comm::AREA, 5, uint8_t(rd8(comm::AREA, 5) + 1));
  integset(comm::AREA, comm::BYTES);
  protect(x);
  protect(x);
  // A stray write after that is caught by the next protect, whichever byte.
  for (uint32_t at : {0u, 11u, 23u}) {
    wr8(comm::AREA, at, uint8_t(rd8(comm::AREA, at) ^ 0x01));
    EXPECT_EXIT(protect(x), ::testing::ExitedWithCode(1), "") << "byte " << at;
    wr8(comm::AREA, at, uint8_t(rd8(comm::AREA, at) ^ 0x01));
  }
  protect(x);
}

TEST_F(Eval, ARunOfProtectsChecksTheAreaWheneverMoreThanTheStacksWasWritten) {
  // A run (evlist's arguments) checks at its first value, after an
  // evaluation, and after a value it had to deactivate: those wrote
  // memory that a stray write could have come from.
  Ref x = evh::read("(A B)");
  auto damage = [] { wr8(comm::AREA, 7, uint8_t(rd8(comm::AREA, 7) ^ 0x10)); };
  EXPECT_EXIT((damage(), ProtectRun().value(x)), ::testing::ExitedWithCode(1), "") << "first";
  EXPECT_EXIT(
      {
        ProtectRun run;
        run.value(x);
        run.evaluated();
        damage();
        run.value(x);
      },
      ::testing::ExitedWithCode(1), "")
      << "after an evaluation";
  EXPECT_EXIT(
      {
        ProtectRun run;
        run.value(mkinteger(5));  // active: deactivated
        damage();
        run.value(x);
      },
      ::testing::ExitedWithCode(1), "")
      << "after a deactivation";
  ProtectRun run;
  const Ref start = SD.ev.argtop;
  EXPECT_EQ(run.value(NIL), NIL);
  EXPECT_EQ(run.value(x), x);
  EXPECT_EQ(SD.ev.argtop, start + 4) << "pushed as protect pushes";
}

TEST_F(Eval, BreakLoopAfterDeepRecursionStillWorks) {
  std::string screen = lisp_run(
      "(PUTD 'D '(LAMBDA (N) (D (+ N 1))))\n"
      "(STATUS 3 NIL)\n"  // no error hook: the error path enters the break loop
      "(D 0)\n"
      "(+ 1 2)\n"
      "(D 0)\n"
      "'ATOM\n");
  const std::string msg = "\"***> EVAL: out of stack space.\" \n<1 >: ";
  size_t at = screen.find(msg);
  ASSERT_NE(at, std::string::npos) << screen;
  EXPECT_NE(screen.find("(+ 1 2)\n\n3  ", at), std::string::npos) << screen;
  EXPECT_NE(screen.find("\"***> EVAL: out of stack space.\" \n<2 >: '", at), std::string::npos)
      << "a second overflow inside the break loop is reported again\n" << screen;
  EXPECT_NE(screen.find("ATOM \n"), std::string::npos) << screen;
  // Back at the top level the whole reserve is there again, and a new
  // overflow is reported as the first one was.
  EXPECT_NE(lisp_run("(+ 2 2)\n").find("4 "), std::string::npos);
  EXPECT_EQ(SD.ev.reserve, STACK_RESERVE);
  EXPECT_NE(lisp_run("(D 0)\n").find("\"***> EVAL: out of stack space.\" \n<"), std::string::npos);
}

TEST_F(Eval, SpecialForms) {
  evh::value("(PUTD (QUOTE M) (QUOTE (MACRO (X) (CAR X))))");
  struct Case { const char* expr; const char* expect; } cases[] = {
      {"(COND)", "NIL"},
      {"(COND (5))", "5"},
      {"(COND (NIL 1) (T 2 3))", "3"},
      {"(COND (T 1) . 5)", "1"},
      {"(COND (NIL 1) (T))", "T"},
      {"(COND ((CDR (QUOTE (1))) 1) (T (+ 1 2)) (T 4))", "3"},
      {"(PROG1 1 2 3)", "1"},
      {"(VALUES-LIST (QUOTE (1 2 3)))", "1"},
      {"(MULTIPLE-VALUE-LIST 7)", "(1 2 3)"},
      {"(PROG1 7)", "7"},
      {"(MULTIPLE-VALUE-LIST 7)", "7"},
      {"(VALUES-LIST NIL)", "NIL"},
      {"(MULTIPLE-VALUE-BIND (A B) 9 (EVALUATED-LIST A B))", "(NIL NIL)"},
      {"(MULTIPLE-VALUE-BIND (A B) (VALUES-LIST (QUOTE (4 5 6))) (EVALUATED-LIST B A))", "(5 4)"},
      {"(MULTIPLE-VALUE-SETQ (P Q) (VALUES-LIST (QUOTE (8))))", "8"},
      {"(EVALUATED-LIST P Q)", "(8 NIL)"},
      {"(MULTIPLE-VALUE-PROG1 (VALUES-LIST (QUOTE (1 2))) (VALUES-LIST (QUOTE (3))))", "1"},
      {"(MULTIPLE-VALUE-LIST 0)", "(1 2)"},
      {"(MULTIPLE-VALUE-CALL (QUOTE (LAMBDA (&REST R) R)) (VALUES-LIST (QUOTE (A (B))))"
       " (VALUES-LIST (QUOTE (C))))", "(A (B) C)"},
      {"(MACROEXPAND (QUOTE (M ((QUOTE (CAR 5))))))", "(QUOTE (CAR 5))"},
      {"(BLOCK B (LOOP (RETURN 3)))", "3"},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
  EXPECT_EQ(evh::output(), "");
  // Fifty values: the register keeps forty.
  std::string fifty = "(MULTIPLE-VALUE-LIST (VALUES-LIST (QUOTE (";
  for (int i = 0; i < 50; i++) fifty += (i % 16 ? " " : "\n") + std::to_string(i);
  Ref l = evh::value(fifty + "))))");
  EXPECT_EQ(LISTLEN(l), MV_SLOTS);
  struct Err { const char* expr; const char* msg; } errs[] = {
      {"(COND A)", "***> COND: illegal form\n"},
      {"(COND (NIL 1) . 5)", "***> COND: illegal form\n"},
      {"(MULTIPLE-VALUE-BIND X 1 2)", "***> MULTIPLE-VALUE-BIND: 1st arg must be a list of variables.\n"},
      {"(MULTIPLE-VALUE-SETQ X 1)", "***> MULTIPLE-VALUE-SETQ: 1st arg must be a list of variables.\n"},
      {"(MACROEXPAND (QUOTE (CAR A)))", "***> MACXPND: arg not a macro.\n"},
      {"(MACROEXPAND 5)", "***> MACXPND: arg not a cons.\n"},
      {"(MACROEXPAND (QUOTE (T 1)))",
       "***> MACXPND: attempted to access functional value of built-in symbol named: "},
  };
  for (const Err& e : errs) {
    EXPECT_EQ(val(e.expr), datum("ERR")) << e.expr;
    EXPECT_TRUE(said(e.msg)) << e.expr;
  }
}

int run_toplevel(void*) { toplevel(); }

TEST_F(Eval, EndOfInputAfterAnOverflowEndsTheProgramCleanly) {
  auto session = [] {
    dos::test::on_keys_exhausted(nullptr);  // end of keys ends the program, as a pipe does
    dos::test::feed_keys("(PUTD 'D '(LAMBDA (N) (D (+ N 1))))\n(STATUS 3 NIL)\n(D 0)\n'ATOM\n");
    nstack_run(run_toplevel, nullptr);
  };
  // Input that ends in the break loop of the overflow ends with 2.
  EXPECT_EXIT(session(), ::testing::ExitedWithCode(2), "");
}

// n copies of piece, a line break now and then (console lines are short).
std::string repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += (i % 20 ? " " : "\n") + piece;
  return s;
}

TEST_F(Eval, LongBodiesRunAndHugeCallsAreRefusedBeforeTheFrames) {
  // More slots than the stack region holds: bodies keep every value, as
  // argument lists and bindings do, so all of these are refused with the
  // out-of-stack error before they reach the frames, and the frames below
  // stay whole. A tagbody drops each statement's value and runs.
  const int n = 16500;
  evh::value("(SETQQ X 5)");
  struct Case { std::string setup, call, expect; } cases[] = {
      {"(PUTD (QUOTE P) (QUOTE (LAMBDA () " + repeat("X", n) + " 7)))", "(P)", "ERR"},
      {"(PUTD (QUOTE P) (QUOTE (LAMBDA () (PROG1 8 " + repeat("X", n) + "))))", "(P)", "ERR"},
      {"(PUTD (QUOTE P) (QUOTE (LAMBDA () (AND " + repeat("X", n) + "))))", "(P)", "ERR"},
      {"(PUTD (QUOTE P) (QUOTE (LAMBDA () (LET () " + repeat("X", n) + " 9))))", "(P)", "ERR"},
      {"(PUTD (QUOTE P) (QUOTE (LAMBDA () (LET ((N 0)) (TAGBODY A (SETQ N (+ N 1)) "
       "(IF (< N 20000) (GO A))) N))))", "(P)", "20000"},
      {"(PUTD (QUOTE P) (QUOTE (LAMBDA () (LET ((N 0)) (CATCH (QUOTE E) (LOOP (SETQ N (+ N 1)) "
       "(IF (= N 20000) (THROW E N))))))))", "(P)", "20000"},
      {"(PUTD (QUOTE P) (QUOTE (LAMBDA () (LIST " + repeat("X", n) + "))))", "(P)", "ERR"},
      // EVLIS answers the refusal's value, as a builtin's call does.
      {"(PUTD (QUOTE P) (QUOTE (LAMBDA () (EVLIS (QUOTE (" + repeat("X", n) + "))))))", "(P)", "ERR"},
      {"(PUTD (QUOTE P) (QUOTE (LAMBDA () (MULTIPLE-VALUE-BIND (" + repeat("A", n) + ") 1 2))))",
       "(P)", "ERR"},
      {"(PUTD (QUOTE P) (QUOTE (LAMBDA (&OPTIONAL " + repeat("A", n) + ") 3)))", "(P)", "ERR"},
      {"(PUTD (QUOTE P) (QUOTE (LAMBDA () (TAGBODY " + repeat("A", n / 4) + "))))", "(P)", "ERR"},
  };
  for (const Case& c : cases) {
    evh::value(c.setup);
    evh::output();
    // Inside a LET, whose binding of X the frame must still undo.
    EXPECT_EQ(val("(LET ((X 6)) (EVALUATED-LIST " + c.call + " X))"), datum("(" + c.expect + " 6)"))
        << c.call;
    std::string out = evh::output();
    if (c.expect == "ERR") {
      EXPECT_NE(out.find("***> EVAL: out of stack space."), std::string::npos) << c.setup.substr(0, 60);
    }
    EXPECT_EQ(out.find("bashed"), std::string::npos) << out.substr(0, 300);
    EXPECT_EQ(val("X"), datum("5"));
  }
}

TEST(EvalTopLevel, NoNodeOfAnArgumentListExistsBeforeItsLastValue) {
  // evlist evaluates every element before it makes the first node, so a
  // collection in the first element and one in the last see the same
  // live set.
  lisp_boot();
  std::string out = lisp_run(
      "(PUTD 'H0 '(LAMBDA () (GC) (LIST (GC) 'A 'B 'C)))\n"
      "(PUTD 'H3 '(LAMBDA () (GC) (LIST 'A 'B 'C (GC))))\n(H0)\n(H3)\n");
  size_t h0 = out.find("\n(", out.find("->(H0)"));
  size_t h3 = out.find("\n(A B C ", out.find("->(H3)"));
  ASSERT_NE(h0, std::string::npos) << out;
  ASSERT_NE(h3, std::string::npos) << out;
  EXPECT_EQ(std::stol(out.substr(h0 + 2)), std::stol(out.substr(h3 + 8))) << out;
}
