// Property lists: PUTPROP replacing a value, PUSHPROP and POPPROP order,
// REMPROP of the first, a middle and a missing property, list indicators,
// PLIST and SETPLIST, the type sizes read through SYSGPROP, lists that hold
// more than pairs, and every message.
#include <gtest/gtest.h>

#include "core/attention.h"
#include "core/stack.h"
#include "support/evalharness.h"
#include "support/lisp.h"
#include "symbols/plist.h"
#include "core/staticdata.h"

using evh::datum;
using evh::said;
using evh::val;

namespace {

class Plist : public ::testing::Test {
 protected:
  void SetUp() override { evh::boot(); }
};

using Case = evh::ValueCase;

TEST_F(Plist, PutPushPopAndRemove) {
  const Case cases[] = {
      {"(PLIST 'A)", "NIL"},
      {"(PUTPROP 'A 1 'COLOR)", "1"},
      {"(SYSGPROP 'A 'COLOR)", "1"},
      {"(PLIST 'A)", "((COLOR . 1))"},
      {"(PUTPROP 'A 2 'COLOR)", "2"},
      {"(PLIST 'A)", "((COLOR . 2))"},
      {"(PUSHPROP 'A 3 'COLOR)", "3"},
      {"(PLIST 'A)", "((COLOR . 3) (COLOR . 2))"},
      {"(SYSGPROP 'A 'COLOR)", "3"},
      {"(POPPROP 'A 'COLOR)", "T"},
      {"(SYSGPROP 'A 'COLOR)", "2"},
      {"(POPPROP 'A 'SIZE)", "NIL"},
      {"(PUTPROP 'A 'BIG 'SIZE)", "BIG"},
      {"(PUTPROP 'A 'ROUND 'SHAPE)", "ROUND"},
      {"(PLIST 'A)", "((SHAPE . ROUND) (SIZE . BIG) (COLOR . 2))"},
      // REMPROP of a middle, the first and a missing property: each leaves
      // (indicator . NIL) in front.
      {"(REMPROP 'A 'SIZE)", "T"},
      {"(PLIST 'A)", "((SIZE) (SHAPE . ROUND) (COLOR . 2))"},
      {"(REMPROP 'A 'SIZE)", "T"},
      {"(PLIST 'A)", "((SIZE) (SHAPE . ROUND) (COLOR . 2))"},
      {"(REMPROP 'A 'WEIGHT)", "T"},
      {"(PLIST 'A)", "((WEIGHT) (SIZE) (SHAPE . ROUND) (COLOR . 2))"},
      {"(SYSGPROP 'A 'WEIGHT)", "NIL"},
      {"(SYSGPROP 'A 'NEVER)", "NIL"},
      // POPPROP of the first element, of one further on and of the last.
      {"(POPPROP 'A 'WEIGHT)", "T"},
      {"(POPPROP 'A 'SHAPE)", "T"},
      {"(POPPROP 'A 'COLOR)", "T"},
      {"(PLIST 'A)", "((SIZE))"},
      // An older pair with the same indicator reappears; PUTPROP drops only
      // the first.
      {"(PUSHPROP 'B 1 'K)", "1"},
      {"(PUSHPROP 'B 2 'K)", "2"},
      {"(PUTPROP 'B 3 'K)", "3"},
      {"(PLIST 'B)", "((K . 3) (K . 1))"},
  };
  evh::expect_quiet_values(cases);
}

TEST_F(Plist, IndicatorsAndPlistRoundTrip) {
  const Case cases[] = {
      // A list indicator matches an EQUAL list; an atom the same object.
      {"(PUTPROP 'A 1 '(X Y))", "1"},
      {"(SYSGPROP 'A '(X Y))", "1"},
      {"(SYSGPROP 'A '(X Z))", "NIL"},
      {"(PUTPROP 'A 2 '(X Y))", "2"},
      {"(PLIST 'A)", "(((X Y) . 2))"},
      {"(PUTPROP 'A 5 5)", "5"},
      {"(SYSGPROP 'A 5)", "NIL"},  // another integer object
      {"(PUTPROP 'A 'V \"S\")", "V"},
      {"(SYSGPROP 'A \"S\")", "NIL"},
      // Reserved symbols other than DEXPR to VARSYM may be written.
      {"(PUTPROP 'A 'Q 'QUOTE)", "Q"},
      {"(PUTPROP 'A 'N NIL)", "N"},
      // SETPLIST stores the list itself; PLIST gives it back.
      {"(SETPLIST 'B '((P . 1) (Q . 2)))", "((P . 1) (Q . 2))"},
      {"(SYSGPROP 'B 'Q)", "2"},
      {"(PLIST 'B)", "((P . 1) (Q . 2))"},
      {"(SETPLIST 'B NIL)", "NIL"},
      {"(PLIST 'B)", "NIL"},
      // A list of other things than pairs: elements that are not pairs are
      // passed over, never read as list cells.
      {"(SETPLIST 'C '(1 X (K . V) . 7))", "(1 X (K . V) . 7)"},
      {"(SYSGPROP 'C 'K)", "V"},
      {"(SYSGPROP 'C 'Z)", "NIL"},
      {"(PUTPROP 'C 'W 'K)", "W"},
      {"(PLIST 'C)", "((K . W) 1 X . 7)"},
      {"(POPPROP 'C 'Z)", "NIL"},
      {"(SETPLIST 'D 5)", "5"},
      {"(SYSGPROP 'D 'K)", "NIL"},
      {"(PUSHPROP 'D 1 'K)", "1"},
      {"(PLIST 'D)", "((K . 1) . 5)"},
  };
  evh::expect_quiet_values(cases);
  evh::value("(SETQQ L ((P . 1)))");
  EXPECT_EQ(val("(EQ (SETPLIST 'E L) L)"), datum("T"));
  EXPECT_EQ(val("(EQ (PLIST 'E) L)"), datum("T"));
}

TEST_F(Plist, TypeSizesThroughSysgprop) {
  const Case cases[] = {
      {"(SYSGPROP 'COMPLEX 'TYPE_SIZE)", "16"}, {"(SYSGPROP 'STREAM 'TYPE_SIZE)", "4"},
      {"(SYSGPROP 'ATOM 'TYPE_SIZE)", "4"},     {"(SYSGPROP 'NULL 'TYPE_SIZE)", "0"},
      {"(SYSGPROP 'BIT 'TYPE_SIZE)", "1"},      {"(SYSGPROP 'FLOAT 'TYPE_SIZE)", "8"},
      {"(PLIST 'COMPLEX)", "((TYPE_SIZE . 16))"},
  };
  evh::expect_quiet_values(cases);
  // The TYPE_SIZE of a type name is a property like any other.
  EXPECT_EQ(SYSGPROP(evh::sym("ARRAY"), SD.sym.type_size), evh::value("(SYSGPROP 'ARRAY 'TYPE_SIZE)"));
  EXPECT_EQ(val("(PUTPROP 'ATOM 6 'TYPE_SIZE)"), datum("6"));
  EXPECT_EQ(val("(PLIST 'ATOM)"), datum("((TYPE_SIZE . 6))"));
}

TEST_F(Plist, MessagesChangeNothing) {
  evh::value("(PUTPROP 'A 1 'COLOR)");
  const Case cases[] = {
      {"(SYSGPROP 5 'COLOR)", "***> SYSGPROP(): 1st arg must be a symbol."},
      {"(SYSGPROP NIL 'COLOR)", "***> SYSGPROP(): 1st arg must be a symbol."},
      {"(SYSGPROP 'A NIL)", "invalid indicator for gprop"},
      {"(SYSGPROP 'A T)", "invalid indicator for gprop"},
      {"(SYSGPROP 'A 'LAMBDA)", "invalid indicator for gprop"},
      {"(PUTPROP \"S\" 1 'COLOR)", "***> SYSPPROP(): 1st arg must be a symbol."},
      {"(PUSHPROP 5 1 'COLOR)", "***> SYSPPROP(): 1st arg must be a symbol."},
      {"(PUTPROP 'A 1 'LAMBDA)", "***> PUTPROP or REMPROP: invalid indicator."},
      {"(PUSHPROP 'A 1 'DEXPR)", "***> PUTPROP or REMPROP: invalid indicator."},
      {"(PUTPROP 'A 1 'VARSYM)", "***> PUTPROP or REMPROP: invalid indicator."},
      {"(REMPROP 'A 'MACRO)", "***> PUTPROP or REMPROP: invalid indicator."},
      {"(REMPROP 5 'COLOR)", "***> REMPROP: 1st arg must be a symbol.\n"},
      {"(POPPROP 5 'COLOR)", "***> POPPROP: 1st arg must be a user-defined atom.\n"},
      {"(PLIST 5)", "***> PLIST: argument must be a symbol.\n"},
      {"(PLIST T)", "***> PLIST: argument must be a symbol.\n"},
      {"(SETPLIST \"S\" NIL)", "***> SETPLIST: argument must be a symbol.\n"},
  };
  for (const Case& c : cases) {
    Ref v = evh::value(c.expr);
    // REMPROP answers NIL when the error path gave a value (the hook's).
    EXPECT_EQ(evh::show(v), datum(std::string(c.expr).rfind("(REMPROP 'A", 0) == 0 ? "NIL" : "ERR"))
        << c.expr;
    EXPECT_EQ(evh::output(), c.expect) << c.expr;
    EXPECT_EQ(val("(PLIST 'A)"), datum("((COLOR . 1))")) << c.expr;
  }
  // POPPROP accepts any indicator.
  EXPECT_EQ(val("(POPPROP 'A NIL)"), datum("NIL"));
  EXPECT_EQ(evh::output(), "");
}

// Comparing a list indicator with too little stack left is reported once,
// through the error path, and changes nothing: the walk itself evaluates
// nothing, so it never resumes with a stale reference.
TEST_F(Plist, ListIndicatorOutOfStack) {
  evh::value("(PUTPROP 'A 1 '(X Y))");
  // Kept: the first error's hook may move memory before the second call.
  struct Refs {
    Kept s, ind, got, put;
  } r{Kept(evh::sym("A")), Kept(evh::read("(X Y)")), Kept(NIL), Kept(NIL)};
  lisp_call(
      [](void* p) {
        Refs& r = *static_cast<Refs*>(p);
        // Hold back all but the margin, as a deep evaluation would leave it.
        uint16_t saved = SD.ev.reserve;
        SD.ev.reserve = uint16_t(machine_sp() - refoff(SD.ev.argtop) - STACK_MARGIN);
        raise_eval_attention();
        r.got = SYSGPROP(r.s, r.ind);
        r.put = SYSPPROP(r.s, T, r.ind, 0);
        SD.ev.reserve = saved;
      },
      &r);
  EXPECT_EQ(evh::show(r.got), datum("ERR"));
  EXPECT_EQ(evh::show(r.put), datum("ERR"));
  EXPECT_EQ(evh::output(), "***> EQUAL(): out of stack space.\n***> EQUAL(): out of stack space.\n");
  EXPECT_EQ(val("(PLIST 'A)"), datum("(((X Y) . 1))"));
  EXPECT_EQ(val("(SYSGPROP 'A '(X Y))"), datum("1"));
}

}  // namespace
