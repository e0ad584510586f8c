// Non-local control: CATCH and THROW with label matching, BLOCK and
// RETURN, TAGBODY and GO, unwinding of bindings and macro frames, the
// keyboard-interrupt poll, and DEACTIVE.
#include <gtest/gtest.h>

#include <string>

#include "core/attention.h"
#include "dos/dos.h"
#include "eval/control.h"
#include "eval/eval.h"
#include "eval/frames.h"
#include "memory/cells.h"
#include "support/evalharness.h"
#include "support/lisp.h"
#include "symbols/lists.h"
#include "core/staticdata.h"

using evh::datum;
using evh::said;
using evh::val;

class Control : public ::testing::Test {
 protected:
  void SetUp() override { evh::boot(); }
};

// (SETV var form): var set to the value of form, through the
// multiple-value register (SETQQ assigns its argument as written).
const char* SETV =
    "(PUTD (QUOTE SETV) (QUOTE (MACRO (V F) (EVALUATED-LIST (QUOTE MULTIPLE-VALUE-SETQ)"
    " (EVALUATED-LIST V) (EVALUATED-LIST (QUOTE VALUES-LIST)"
    " (EVALUATED-LIST (QUOTE EVALUATED-LIST) F))))))";

TEST_F(Control, CatchAndThrow) {
  struct Case { const char* expr; const char* expect; } cases[] = {
      {"(CATCH (QUOTE A) (THROW A 5) 6)", "5"},
      {"(CATCH (QUOTE A) 6)", "6"},
      {"(CATCH NIL (THROW ANYTHING 3))", "3"},
      {"(CATCH (QUOTE (A B)) (THROW B 4))", "4"},
      {"(CATCH (QUOTE (1 2.0)) (THROW 2 7))", "7"},
      {"(CATCH (QUOTE A) (CATCH (QUOTE B) (THROW A 1)) 2)", "1"},
      {"(CATCH (QUOTE A) (CATCH (QUOTE A) (THROW A 1)) 2)", "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
  EXPECT_EQ(evh::output(), "");

  evh::value("(SETQQ W 0)");
  EXPECT_EQ(val("(CATCH (QUOTE B) (THROW A (SETQQ W 1)))"), datum("ERR"));
  EXPECT_TRUE(said("***> THROW: unable to match throw label.\n"));
  EXPECT_EQ(val("W"), datum("0")) << "no catcher: the value form is not evaluated";
}

TEST_F(Control, ThrowUnwindsBindingsAndSeesThem) {
  evh::value("(SETQQ V OUT)");
  EXPECT_EQ(val("(CATCH (QUOTE A) ((LAMBDA (V) (LET ((V (QUOTE INNER))) (THROW A V))) IN))"),
            datum("INNER"));
  EXPECT_EQ(val("V"), datum("OUT"));
  EXPECT_EQ(SD.ev.topframe, NULLREF);
}

TEST_F(Control, ThrowOutOfMacroExpansionLeavesMacro) {
  evh::value("(PUTD (QUOTE MT) (QUOTE (MACRO (X) (THROW OUT X))))");
  EXPECT_EQ(val("(CATCH (QUOTE OUT) (MT 2))"), datum("2"));
  EXPECT_EQ(evh::show(atom::function(evh::sym("MT"))), datum("(MACRO (X) (THROW OUT X))"));
  // Read before RT is a read macro, or the reader would expand it.
  Kept form(evh::read("(CATCH (QUOTE OUT) (RT 3))"));
  evh::value("(PUTD (QUOTE RT) (QUOTE (RMACRO (X) (THROW OUT X))))");
  EXPECT_EQ(evh::show(eval(form)), datum("3"));
  EXPECT_EQ(car(atom::function(evh::sym("RT"))), ressym(RS_RMACRO));
}

TEST_F(Control, BlockAndReturn) {
  struct Case { const char* expr; const char* expect; } cases[] = {
      {"(BLOCK X (RETURN 7) 8)", "7"},
      {"(BLOCK X 8)", "8"},
      {"(BLOCK X (BLOCK Y (RETURN 1)) 2)", "2"},
      {"(BLOCK X ((LAMBDA (A) (RETURN A)) 5) 6)", "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
  EXPECT_EQ(val("(RETURN 1)"), datum("ERR"));
  EXPECT_TRUE(said("***> RETURN: unable to find enclosing block.\n"));
  EXPECT_EQ(SD.ev.transval, NIL);
}

TEST_F(Control, Tagbody) {
  evh::value(SETV);
  evh::value("(SETQQ N 0)");
  EXPECT_EQ(val("(TAGBODY A (SETQQ N 1) B)"), datum("NIL"));
  EXPECT_EQ(val("N"), datum("1"));
  // A loop of GOs keeps its tag bindings and runs in constant stack (more
  // turns than the argument stack has slots).
  evh::value("(SETQQ N 20000)");
  EXPECT_EQ(val("(TAGBODY L (COND ((= N 0) (GO E))) (SETV N (- N 1)) (GO L) E)"), datum("NIL"));
  EXPECT_EQ(val("N"), datum("0"));
  EXPECT_EQ(evh::output(), "");
  // GO out of a LET undoes its bindings before the statements after the tag.
  evh::value("(SETQQ X OUT)");
  EXPECT_EQ(val("(TAGBODY (LET ((X IN)) (GO E)) (SETQQ R WRONG) E (SETV R X))"), datum("NIL"));
  EXPECT_EQ(val("R"), datum("OUT"));
  EXPECT_EQ(val("X"), datum("OUT"));
  // The tags are unbound again afterwards.
  EXPECT_EQ(sym_value(evh::sym("L")), UNBOUND);
}

TEST_F(Control, TagbodyAndGoErrors) {
  evh::value("(SETQQ Z 3)");
  struct Case { const char* expr; const char* msgs; } cases[] = {
      {"(GO 5)", "***> GO: attempted jump to non-atomic label.\n"},
      {"(GO Z)", "***> GO: unable to match go label.\n"},
      {"(GO NOWHERE)", "***> EVAL: variable  NOWHERE  is unbound )***> GO: unable to match go label.\n"},
      {"(TAGBODY 10 (GO 10))", "***> BINDER(): bad formal parameter.\n***> TAGBODY: binding error.\n"},
      {"(TAGBODY A . 5)", "***> TAGBODY(): tag body corrupted.\n***> TAGBODY: pc is atomic.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(val(c.expr), datum("ERR")) << c.expr;
    EXPECT_TRUE(said(c.msgs)) << c.expr;
  }
}

// State of the interrupt run below: globals, since locals of the
// activation that records a context are not to be trusted after a resume.
Ref g_form;
uint16_t g_code;
Ref g_thrown;

// Pushes a catch-all frame, raises the interrupt flag and evaluates g_form.
void interrupt_inside_catch(void*) {
  NativeCtx ctx;
  Ref f = PUSHFRAME(frame::CATCH, NIL, &ctx);
  frame::set_resumable(f, 1);
  if (CTX_RECORD(&ctx)) {
    g_code = SD.ev.resume_code;
    g_thrown = SD.ev.throwval;
    return;
  }
  dos::get_vector(0x23)();  // Ctrl-Break
  eval(g_form);
  POPFRAME();
}

TEST_F(Control, KeyboardInterrupt) {
  // No receiver: the flag is cleared and evaluation goes on.
  dos::get_vector(0x23)();  // Ctrl-Break
  EXPECT_EQ(val("(CAR (QUOTE (1)))"), datum("1"));
  EXPECT_EQ(SD.sys.kbdflag, 0);
  // A catch-all frame receives the break label with the value T.
  g_form = evh::read("(CAR (QUOTE (1)))");
  Ref mark = SD.ev.argtop;
  lisp_call(interrupt_inside_catch, nullptr);
  EXPECT_EQ(g_code, RESUME_CATCH);
  EXPECT_EQ(g_thrown, T);
  EXPECT_EQ(SD.ev.topframe, NULLREF);
  EXPECT_EQ(SD.ev.argtop, mark);
}

TEST_F(Control, WhatATagbodyDropsAndASetqReplacesIsGarbage) {
  // A statement's value is dropped, and a variable's old value replaced
  // (by a pair of a SETQ whose value is another's), with nothing left
  // active: a collection right after keeps neither.
  evh::run(
      "(PUTD 'RUN '(LAMBDA (N) (LET ((X NIL)) (TAGBODY L (LIST 1 (LIST 2 3))"
      " (SETQ X (LIST N (LIST N)) N (- N 1)) (COND ((> N 0) (GO L)))) (SETQ X NIL)) (GC)))");
  evh::expect_runs_leave_garbage("RUN 3");
}

TEST_F(Control, DeactiveClearsOnlyFreshStructure) {
  struct Run { Ref head; } r{NIL};
  lisp_call(
      [](void* p) {
        Run* r = static_cast<Run*>(p);
        for (int i = 0; i < 5000; i++) r->head = RAWCONS(mkinteger(i), r->head);
        DEACTIVE(r->head);
      },
      &r);
  int active = 0, n = 0;
  for (Ref p = r.head; p != NIL; p = cdr(p), n++) active += is_active(p) + is_active(car(p));
  EXPECT_EQ(n, 5000);
  EXPECT_EQ(active, 0);
  // Below an inactive first cell nothing is visited.
  Ref fresh = RAWCONS(NIL, NIL);
  Ref top = RAWCONS(NIL, fresh);
  clear_active(top);
  DEACTIVE(top);
  EXPECT_TRUE(is_active(fresh));
}

// Every kind of fresh cell the walk meets, in the places it takes apart
// differently: reserved symbols in cars (they keep their bits), a fresh
// list, symbol, string and dotted pair in cars, a number ending a chain.
TEST_F(Control, DeactiveReachesEveryKindOfFreshCell) {
  struct Run { Ref head; } r{NIL};
  lisp_call(
      [](void* p) {
        Ref l = NIL;
        for (int i = 0; i < 3000; i++) l = RAWCONS(i % 3 == 0 ? NIL : i % 3 == 1 ? T : mkinteger(i), l);
        l = RAWCONS(RAWCONS(mkinteger(1), mkfloat(2.5)), RAWCONS(mkstring(3), RAWCONS(popatom(), l)));
        static_cast<Run*>(p)->head = RAWCONS(l, mkinteger(7));
        DEACTIVE(static_cast<Run*>(p)->head);
      },
      &r);
  int cells = 0, active = 0;
  auto visit = [&](auto& self, Ref x) -> void {
    for (; tag(x) >= TAG_SYMBOL; x = cdr(x)) {
      cells++;
      active += is_active(x);
      if (tag(x) != TAG_NODE) return;
      self(self, car(x));
    }
  };
  visit(visit, r.head);
  EXPECT_EQ(cells, 2 + 3 + 3 + 2 + 3000 + 1000);  // head and 7, the cells holding the pair, the string and the symbol, what they hold
  EXPECT_EQ(active, 0);
  EXPECT_EQ(tagword(NIL), MARKED_BIT | ACTIVE_BIT | RS_NIL);
  EXPECT_EQ(tagword(T), MARKED_BIT | ACTIVE_BIT | RS_T);
  DEACTIVE(NIL);
  EXPECT_EQ(tagword(NIL), MARKED_BIT | ACTIVE_BIT | RS_NIL);
}

// Damaged memory: an active cell with an unassigned tag as a variable's
// value. Every DEACTIVE that meets it reports it and leaves it as it was:
// the protect of each eval that returns it, and again the assignment, the
// dropped statement and the body's value that keep it. The forms allocate
// nothing, so no collection meets the cell; the drill is paused, as it
// would translate it.
TEST_F(Control, ACellDeactiveLeavesActiveIsReportedByEveryDeactivation) {
  struct Case {
    const char* form;
    int reports;
  };
  static const Case cases[] = {
      {"(SETQ Z Y)", 3},             // Y's eval, the assignment, the SETQ's eval
      {"(TAGBODY (SETQ Z Y))", 4},   // and the dropped statement
      {"(COND (T Y))", 3},           // Y's eval, the body's value, the COND's eval
  };
  evh::run("(SETQ Z NIL)");  // Z a plain variable, assigned in place
  const uint16_t drill = SD.mem.drill_every;
  SD.mem.drill_every = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    deactive_left_active = false;  // as the top level leaves it between forms
    struct Run { Ref form; } r{evh::read(c.form)};
    evh::output();
    lisp_call(
        [](void* p) {
          Ref bad = RAWCONS(NIL, NIL);
          set_tag(bad, 26);
          set_sym_value(evh::sym("Y"), bad);
          eval(static_cast<Run*>(p)->form);
          bad = sym_value(evh::sym("Y"));  // the local is stale after an evaluation
          set_tag(bad, TAG_NODE);          // repaired before anything allocates
          clear_active(bad);
          set_sym_value(evh::sym("Y"), NIL);
          set_sym_value(evh::sym("Z"), NIL);
        },
        &r);
    std::string out = evh::output();
    int reports = 0;
    for (size_t at = 0; (at = out.find("***> DEACTIVE(): illegal tag.()", at)) != std::string::npos; at++)
      reports++;
    EXPECT_EQ(reports, c.reports) << out;
  }
  SD.mem.drill_every = drill;
  raise_eval_attention();
}

TEST_F(Control, PopupToAFrameThatCannotResumeEndsTheProgram) {
  Ref f = PUSHFRAME(frame::LET, NIL, nullptr);
  EXPECT_EXIT(POPUP(f, RESUME_CATCH), ::testing::ExitedWithCode(1), "");
}

// A transfer out of a print into a string (here from the print hook) gives
// the output back to where it went when the receiving form was entered,
// and the abandoned capture buffer does not stay alive.
TEST_F(Control, TransfersOutOfAPrintIntoAStringRestoreTheOutput) {
  evh::run("(PUTD (QUOTE G) (QUOTE (LAMBDA (X) (THROW K 1))))");
  evh::run("(STATUS 1 (QUOTE G))");
  for (const char* form : {"(CATCH (QUOTE K) (PRNTSTR (QUOTE (A))))",
                           "(BLOCK B (CATCH (QUOTE K) (PRNTSTR (QUOTE (A)))))"}) {
    SCOPED_TRACE(form);
    evh::output();
    evh::value(form);
    EXPECT_EQ(SD.pr.capture, 0);
  }
  evh::run("(STATUS 1 NIL)");
  evh::output();
  EXPECT_EQ(evh::run("(QUOTE SEEN)"), "SEEN\n");
  // Each abandoned 4 KB buffer is garbage: many of them fit in hunk space.
  evh::run("(STATUS 1 (QUOTE G))");
  for (int i = 0; i < 300; i++) evh::value("(CATCH (QUOTE K) (PRNTSTR (QUOTE (A))))");
  evh::run("(STATUS 1 NIL)");
  EXPECT_FALSE(evh::said("out of string space"));
}

// protect's sentinel: its quick compare sees a change of any bit of any of
// the area's bytes, and the checksum it then takes decides.
TEST_F(Control, ProtectSeesEveryChangeOfTheCommunicationArea) {
  ASSERT_TRUE(commarea_recheck());
  ASSERT_TRUE(commarea_unchanged());
  for (uint32_t i = 0; i < comm::BYTES; i++)
    for (uint8_t bit : {0x01, 0x10, 0x80}) {
      wr8(comm::AREA, i, uint8_t(rd8(comm::AREA, i) ^ bit));
      EXPECT_FALSE(commarea_unchanged()) << "byte " << i << " bit " << int(bit);
      wr8(comm::AREA, i, uint8_t(rd8(comm::AREA, i) ^ bit));
      EXPECT_TRUE(commarea_unchanged()) << "byte " << i << " bit " << int(bit);
    }
  // Changed with the checksum still holding: protect goes on and takes the
  // new bytes as seen.
  uint16_t low = rd16(comm::AREA, comm::LOW_SEGS), sum = rd16(comm::AREA, comm::CHECKSUM);
  wr16(comm::AREA, comm::LOW_SEGS, uint16_t(low + 1));
  wr16(comm::AREA, comm::CHECKSUM, uint16_t(sum + 1));
  EXPECT_FALSE(commarea_unchanged());
  EXPECT_EQ(protect(T), T);
  EXPECT_TRUE(commarea_unchanged());
  wr16(comm::AREA, comm::LOW_SEGS, low);
  wr16(comm::AREA, comm::CHECKSUM, sum);
  EXPECT_EQ(protect(T), T);
  // A change that breaks it, even in the last byte, ends the program there.
  wr8(comm::AREA, comm::BYTES - 1, uint8_t(rd8(comm::AREA, comm::BYTES - 1) ^ 0x01));
  EXPECT_EXIT(protect(T), ::testing::ExitedWithCode(1), "");
}
