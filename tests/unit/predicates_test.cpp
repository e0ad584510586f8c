// The type and identity predicates: each object kind against each
// predicate, numbers and lists read separately, and the predicates that
// answer from a symbol's kind.
#include <gtest/gtest.h>

#include "support/evalharness.h"

using evh::datum;
using evh::val;

class Predicates : public ::testing::Test {
 protected:
  void SetUp() override { evh::boot(); }
};

TEST_F(Predicates, EachKindOfObject) {
  // One column per object: NIL, T, a symbol, an integer, a float, a string,
  // a list, a dotted pair, a directory's chain (hanger nodes).
  const char* objects[] = {"NIL", "T", "(QUOTE A)", "0", "1.5", "\"S\"", "(QUOTE (1 2))",
                           "(QUOTE (A . B))", "KEYWORD"};
  struct Row { const char* pred; const char* expect[9]; } rows[] = {
      {"ATOM", {"T", "T", "T", "T", "T", "T", "NIL", "NIL", "NIL"}},
      {"CONSP", {"NIL", "NIL", "NIL", "NIL", "NIL", "NIL", "T", "T", "T"}},
      {"LISTP", {"T", "NIL", "NIL", "NIL", "NIL", "NIL", "T", "T", "T"}},
      {"TRUE-LISTP", {"T", "NIL", "NIL", "NIL", "NIL", "NIL", "T", "NIL", "T"}},
      {"NULL", {"T", "NIL", "NIL", "NIL", "NIL", "NIL", "NIL", "NIL", "NIL"}},
      {"SYMBOLP", {"NIL", "NIL", "T", "NIL", "NIL", "NIL", "NIL", "NIL", "NIL"}},
      {"INTEGERP", {"NIL", "NIL", "NIL", "T", "NIL", "NIL", "NIL", "NIL", "NIL"}},
      {"FLOATP", {"NIL", "NIL", "NIL", "NIL", "T", "NIL", "NIL", "NIL", "NIL"}},
      {"NUMBERP", {"NIL", "NIL", "NIL", "T", "T", "NIL", "NIL", "NIL", "NIL"}},
      {"STRINGP", {"NIL", "NIL", "NIL", "NIL", "NIL", "T", "NIL", "NIL", "NIL"}},
      {"DIRECTORYP", {"NIL", "NIL", "NIL", "NIL", "NIL", "NIL", "NIL", "NIL", "NIL"}},
      {"VARIABLEP", {"NIL", "NIL", "NIL", "NIL", "NIL", "NIL", "NIL", "NIL", "NIL"}},
  };
  for (const Row& r : rows)
    for (int i = 0; i < 9; i++) {
      std::string e = std::string("(") + r.pred + " " + objects[i] + ")";
      EXPECT_EQ(val(e), datum(r.expect[i])) << e;
    }
  EXPECT_EQ(evh::output(), "");
}

TEST_F(Predicates, KindsOfSymbols) {
  EXPECT_EQ(evh::run("(SETQ V 1)\n(MD (QUOTE D))"), "1 \nD/\n");
  struct Case { const char* expr; const char* expect; } cases[] = {
      {"(DIRECTORYP (QUOTE D))", "T"},
      {"(DIRECTORYP (QUOTE KEYWORD))", "T"},
      {"(DIRECTORYP (QUOTE V))", "NIL"},
      {"(VARIABLEP (QUOTE V))", "T"},
      {"(VARIABLEP (QUOTE D))", "NIL"},
      {"(VARIABLEP (QUOTE NEVER-SET))", "NIL"},
      {"(VARIABLEP :TEST)", "NIL"},  // a constant
      {"(ZEROP 0)", "T"},
      {"(ZEROP 0.0)", "T"},
      {"(ZEROP -0.0)", "T"},
      {"(ZEROP 3)", "NIL"},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
  EXPECT_EQ(evh::output(), "");
  EXPECT_EQ(val("(ZEROP (QUOTE A))"), datum("ERR"));
  EXPECT_EQ(evh::output(), "***> ZEROP: argument is not numeric.");
}

TEST_F(Predicates, IdentityAndEquality) {
  // Numbers and lists read separately are different objects.
  evh::run("(SETQ A 1 B 1 F 1.0 L1 (QUOTE (A (B))) L2 (QUOTE (A (B))) S \"X\")");
  struct Case { const char* expr; const char* expect; } cases[] = {
      {"(EQ A B)", "NIL"},
      {"(EQ A A)", "T"},
      {"(NEQ A B)", "T"},
      {"(NEQ L1 L1)", "NIL"},
      {"(EQ (QUOTE X) (QUOTE X))", "T"},
      {"(EQ NIL NIL)", "T"},
      {"(EQL A B)", "T"},
      {"(EQL A F)", "T"},
      {"(EQL 1 2)", "NIL"},
      {"(EQL L1 L2)", "NIL"},
      {"(EQL S \"X\")", "NIL"},
      {"(EQUAL L1 L2)", "T"},
      {"(EQ L1 L2)", "NIL"},
      {"(EQUAL (QUOTE (1 2.0)) (QUOTE (1.0 2)))", "T"},
      {"(EQUAL (QUOTE (A . B)) (QUOTE (A B)))", "NIL"},
      {"(EQUAL S \"X\")", "NIL"},
      {"(EQUAL S S)", "T"},
      {"(EQUAL NIL (QUOTE (NIL)))", "NIL"},
      // Elements compared in place: an atom against a list, shared and
      // nested sublists, numbers deep inside, lists of different lengths.
      {"(EQUAL (QUOTE (A B)) (QUOTE (A (B))))", "NIL"},
      {"(EQUAL (QUOTE ((B) A)) (QUOTE (B A)))", "NIL"},
      {"(EQUAL (CONS L1 L1) (CONS L1 L2))", "T"},
      {"(EQUAL (QUOTE ((1 (2.0)) 3)) (QUOTE ((1.0 (2)) 3.0)))", "T"},
      {"(EQUAL (QUOTE ((1 (2)) 3)) (QUOTE ((1 (2.5)) 3)))", "NIL"},
      {"(EQUAL (QUOTE (X \"S\")) (QUOTE (X \"S\")))", "NIL"},
      {"(EQUAL (LIST S 1) (LIST S 1.0))", "T"},
      {"(EQUAL (QUOTE (A B)) (QUOTE (A B C)))", "NIL"},
      {"(EQUAL (QUOTE (A B . C)) (QUOTE (A B . C)))", "T"},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.expr), datum(c.expect)) << c.expr;
  EXPECT_EQ(evh::output(), "");
}
