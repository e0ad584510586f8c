// Arithmetic: contagion between integers and floats, wrap-around, the
// argument diagnostics of + - * %, the comparison driver and the number
// workers.
#include <gtest/gtest.h>

#include <climits>

#include "eval/arith.h"
#include "memory/cells.h"
#include "support/evalharness.h"
#include "support/kept.h"
#include "core/staticdata.h"

using evh::datum;
using evh::said;
using evh::val;

class Arith : public ::testing::Test {
 protected:
  void SetUp() override { evh::boot(); }
};

TEST_F(Arith, ValuesAndContagion) {
  struct Case { const char* expr; const char* expect; const char* type; } cases[] = {
      {"(+)", "0", "FIXNUM"},
      {"(+ 1.5)", "1.5", "SINGLE-FLOAT"},
      {"(+ 1 2)", "3", "FIXNUM"},
      {"(+ 1 2.0)", "3.0", "SINGLE-FLOAT"},
      {"(+ 1.0 2)", "3.0", "SINGLE-FLOAT"},
      {"(+ 1 2 3 4)", "10", "FIXNUM"},
      {"(- 5)", "-5", "FIXNUM"},
      {"(- 2.5)", "-2.5", "SINGLE-FLOAT"},
      {"(- 5 3 1)", "1", "FIXNUM"},
      {"(- 5 0.5)", "4.5", "SINGLE-FLOAT"},
      {"(+ 2147483647 1)", "-2147483648", "FIXNUM"},
      {"(- -2147483648)", "-2147483648", "FIXNUM"},
      {"(- -2147483648 1)", "2147483647", "FIXNUM"},
      {"(* 2 3 4)", "6", "FIXNUM"},
      {"(* 65536 65536)", "0", "FIXNUM"},
      {"(* -3 5)", "-15", "FIXNUM"},
      {"(* 2 1.5)", "3.0", "SINGLE-FLOAT"},
      {"(* 0.5 4)", "2.0", "SINGLE-FLOAT"},
      {"(% 7 2)", "3.5", "SINGLE-FLOAT"},
      {"(% 6 3)", "2.0", "SINGLE-FLOAT"},
      {"(% 1.0 4)", "0.25", "SINGLE-FLOAT"},
  };
  for (const Case& c : cases) {
    std::string e = c.expr;
    EXPECT_EQ(val(e), datum(c.expect)) << e;
    EXPECT_EQ(val("(TYPE-OF " + e + ")"), datum(c.type)) << e;
  }
  EXPECT_EQ(evh::output(), "");
}

TEST_F(Arith, ArgumentDiagnostics) {
  struct Case { const char* expr; const char* msg; } cases[] = {
      {"(-)", "***> -: bad 2nd arg.\n"},
      {"(- (QUOTE A))", "***> -: bad 2nd arg.\n"},
      {"(- 1 (QUOTE A))", "***> -: bad 2nd arg.\n"},
      {"(- (QUOTE A) 1)", "***> +: 1st arg is not a number.\n"},
      {"(+ 1 (QUOTE A))", "***> +: 2nd arg is not a number.\n"},
      {"(+ 1.5 \"S\")", "***> +: 2nd arg is not a number.\n"},
      {"(* 3)", "***> *: 2nd arg is not a number.\n"},
      {"(* (QUOTE A) 3)", "***> *: 1st arg is not a number.\n"},
      {"(* 1.5 NIL)", "***> *: 2nd arg is not a number.\n"},
      {"(% (QUOTE A) 3)", "***> %: 1st arg is not a number.\n"},
      {"(% 3 (QUOTE A))", "***> %: 2nd arg is not a number.\n"},
  };
  for (const Case& c : cases) {
    evh::value(c.expr);
    EXPECT_TRUE(said(c.msg)) << c.expr;
  }
  // The hook's value takes the failed step's place and the sum goes on:
  // ERR is not a number either, so the next step reports it as 1st arg.
  evh::value("(+ 1 (QUOTE A) 2)");
  EXPECT_TRUE(said("***> +: 2nd arg is not a number.\n***> +: 1st arg is not a number.\n"));
}

TEST_F(Arith, Comparisons) {
  struct Case { const char* expr; const char* expect; } cases[] = {
      {"(= 1 1.0)", "T"},       {"(= 1 1 2)", "NIL"},     {"(= 2)", "T"},
      {"(< 1 2 2)", "NIL"},     {"(< 1 2 3)", "T"},       {"(< 5)", "T"},
      {"(<= 1 2 2)", "T"},      {"(<= 2 1)", "NIL"},      {"(/= 1 2 1)", "NIL"},
      {"(/= 1 2 3)", "T"},      {"(/= 1.0 1)", "NIL"},    {"(> 3 2 1)", "T"},
      {"(> 3 3)", "NIL"},       {"(>= 1 1)", "T"},        {"(>= 1 2)", "NIL"},
      {"(< -1 0.5)", "T"},      {"(< 2147483647 -2147483648)", "NIL"},
      {"(< 2 1 (QUOTE A))", "NIL"},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
  EXPECT_EQ(evh::output(), "") << "decided before the non-number: no diagnostic";

  for (const char* e : {"(<)", "(< (QUOTE A))", "(< 1 2 (QUOTE A))", "(= 1 NIL)"}) {
    EXPECT_EQ(val(e), datum("ERR")) << e;
    EXPECT_TRUE(said("***> numeric operation: arg not numeric.\n")) << e;
  }
  EXPECT_EQ(val("(/= 1 2 (QUOTE A))"), datum("ERR"));
  EXPECT_EQ(evh::output(),
            "***> =: bad argument.\n***> numeric operation: arg not numeric.\n");
}

TEST_F(Arith, Workers) {
  Kept zero(evh::value("0")), fzero(evh::value("0.0")), one(evh::value("1.5"));
  Kept a(evh::read("A"));
  EXPECT_EQ(ZEROP(zero), T);
  EXPECT_EQ(ZEROP(fzero), T);
  EXPECT_EQ(ZEROP(one), NIL);
  EXPECT_EQ(NUMBERP(one), T);
  EXPECT_EQ(NUMBERP(zero), T);
  EXPECT_EQ(NUMBERP(a), NIL);
  EXPECT_EQ(evh::show(ZEROP(a)), "ERR");
  EXPECT_EQ(evh::output(), "***> ZEROP: argument is not numeric.");
  struct Q { int32_t a, b, q; } qs[] = {
      {7, 2, 3}, {-7, 2, -3}, {7, -2, -3}, {7, 0, 0}, {INT32_MIN, -1, 0}, {INT32_MIN, 2, 0}};
  for (const Q& q : qs) EXPECT_EQ(intquot(q.a, q.b), q.q) << q.a << "/" << q.b;
}

TEST_F(Arith, DivAndMod) {
  struct Case { const char* args; const char* div; const char* mod; } cases[] = {
      {"7 2", "3", "1"},
      {"-7 2", "-3", "-1"},
      {"7 -2", "-3", "1"},
      {"-7 -2", "3", "-1"},
      {"6 3", "2", "0"},
      {"0 5", "0", "0"},
      {"7 0", "0", "0"},
      {"-2147483648 3", "0", "0"},   // the most negative integer
      {"-2147483648 -1", "0", "0"},
      {"2147483647 -1", "-2147483647", "0"},
      {"2147483647 2", "1073741823", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(val(std::string("(DIV ") + c.args + ")"), datum(c.div)) << c.args;
    EXPECT_EQ(val(std::string("(MOD ") + c.args + ")"), datum(c.mod)) << c.args;
  }
  EXPECT_EQ(evh::output(), "");
  struct Err { const char* expr; const char* msg; } errs[] = {
      {"(DIV 7.0 2)", "***> DIV: 1st arg is not an integer.\n"},
      {"(DIV 7 2.0)", "***> DIV: 2nd arg is not an integer.\n"},
      {"(DIV (QUOTE A) 2.0)", "***> DIV: 1st arg is not an integer.\n"},
      {"(DIV 7)", "***> DIV: 2nd arg is not an integer.\n"},
      {"(MOD NIL 2)", "***> MOD: 1st arg is not an integer.\n"},
      {"(MOD 7 \"2\")", "***> MOD: 2nd arg is not an integer.\n"},
  };
  for (const Err& e : errs) {
    EXPECT_EQ(val(e.expr), datum("ERR")) << e.expr;
    EXPECT_EQ(evh::output(), e.msg) << e.expr;
  }
  // Each result is a fresh integer.
  EXPECT_EQ(val("(EQ (DIV 4 2) (DIV 4 2))"), datum("NIL"));
}

// Nodes taken by an expression, read from the free counts MEMREPORT shows
// before and after it in one evaluation.
long nodes_taken(const std::string& expr) {
  evh::output();
  val("(EVPROGN (MEMREPORT) " + expr + " (MEMREPORT))");
  std::string out = evh::output();
  const std::string key = "# free nodes:";
  size_t a = out.find(key), b = out.find(key, a + 1);
  EXPECT_NE(b, std::string::npos) << out;
  return std::stol(out.substr(a + key.size())) - std::stol(out.substr(b + key.size()));
}

TEST_F(Arith, MixedComparisonsMakeAFloatCellPerConversion) {
  // The comparison's argument list, and a new float cell for every
  // integer a comparison converts.
  struct Case { const char* expr; long nodes; } cases[] = {
      {"(< 1 2)", 2}, {"(< 1.0 2.0)", 2}, {"(< 1 2.0)", 3}, {"(= 1 1.0)", 3},
      {"(> 2.0 1)", 3}, {"(<= 1 2.0 3)", 5}, {"(>= 3 2.0 1.0)", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(nodes_taken(c.expr), c.nodes) << c.expr;
  EXPECT_EQ(val("(/= 1 2.0 1.0)"), datum("NIL"));
  EXPECT_EQ(val("(/= 1 2.0 3)"), datum("T"));
}

TEST_F(Arith, SumsAndDifferencesMakeACellPerStep) {
  // The argument list, then for + the zero and one sum per argument, for
  // - one negation and one difference per argument after the first (a
  // single argument: its negation), whatever mix of numbers and however
  // many arguments.
  struct Case { const char* expr; const char* value; long nodes; } cases[] = {
      {"(+)", "0", 1},
      {"(+ 1 2)", "3", 5},
      {"(+ 1 2 3 4 5 6 7 8 9)", "45", 19},
      {"(+ 1 2.0 3)", "6.0", 7},
      {"(- 5)", "-5", 2},
      {"(- 5 1)", "4", 4},
      {"(- 5 1 1 1 1 1 1 1 1 1)", "-4", 28},
      {"(- 5.0 1)", "4.0", 4},
      {"(- 5 1 0.5)", "3.5", 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nodes_taken(c.expr), c.nodes) << c.expr;
    EXPECT_EQ(val(c.expr), datum(c.value)) << c.expr;
  }
}

TEST_F(Arith, TheCellsOfASumOrADifferenceGoOnAfterTheFreeListRunsOut) {
  // The free list's count set to k, lower than the list is long: the
  // cell where the count runs out is refused with the warning, and it and
  // the cells after it come after the collection rebuilt the list (its
  // count its length again); the same cells in the same order on the
  // argument stack whatever k.
  struct Case { const char* args; Ref (*fn)(Ref); int32_t cells[3]; uint32_t n; } cases[] = {
      {"(5 3)", PLUS, {0, 5, 8}, 3},
      {"(5 3)", MINUS, {-3, 2, 0}, 2},
  };
  auto free_length = [] {
    int32_t n = 0;
    for (Ref f = SD.mem.node_head; f != NULLREF && n <= SD.mem.node_count; f = cdr(f)) n++;
    return n;
  };
  for (const Case& c : cases) {
    for (uint32_t k = 0; k <= c.n; k++) {
      SCOPED_TRACE(std::string(c.args) + (c.fn == PLUS ? " +" : " -") + ", free nodes " +
                   std::to_string(k));
      Kept args(evh::read(c.args));
      SD.mem.node_count = int32_t(k);
      const Ref start = SD.ev.argtop;
      const Ref r = c.fn(args);
      ASSERT_EQ(SD.ev.argtop, start + 4 * c.n);
      Ref seen[3];
      for (uint32_t i = 0; i < c.n; i++) {
        seen[i] = rd32(start, 4 * i);
        EXPECT_EQ(tag(seen[i]), TAG_INTEGER) << i;
        EXPECT_EQ(int_value(seen[i]), c.cells[i]) << i;
        for (uint32_t j = 0; j < i; j++) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
      }
      EXPECT_EQ(r, seen[c.n - 1]);
      if (NODES_THE_SLOW_WAY) {
        // A collection before every cell (the collect-always build) puts
        // the list and its count together again first.
        EXPECT_EQ(free_length(), SD.mem.node_count);
        EXPECT_EQ(evh::output(), "");
      } else if (k < c.n) {
        EXPECT_EQ(free_length(), SD.mem.node_count);
        EXPECT_EQ(evh::output(), "***> popnode(): s-expression free-list bashed.\n");
      } else {
        EXPECT_EQ(evh::output(), "");
        evh::run("(GC)");  // the list and its count agree again
      }
      SD.ev.argtop = start;
    }
  }
}
