// String builtins: concatenation, lengths, extraction inside and past the
// ends, comparisons, print names, EXPLODE and IMPLODE-TO-STRING, GENSTRING's
// prefix and counter, the conversions to symbols, and every message for an
// argument of the wrong type.
#include <gtest/gtest.h>

#include "support/evalharness.h"
#include "symbols/symtab.h"
#include "core/staticdata.h"

using evh::datum;
using evh::said;
using evh::val;

namespace {

std::string pname_text(Ref s) { return host_ptr(str::chars(atom::pname(s))); }

class Strings : public ::testing::Test {
 protected:
  void SetUp() override { evh::boot(); }
};

using Case = evh::ValueCase;

TEST_F(Strings, ConcatenationLengthAndExtraction) {
  const Case cases[] = {
      {"(STRCAT)", "\"\""},
      {"(STRCAT \"AB\")", "\"AB\""},
      {"(STRCAT \"AB\" \"\" \"CD\" \"E\")", "\"ABCDE\""},
      {"(STRLEN \"\")", "0"},
      {"(STRLEN \"HELLO\")", "5"},
      {"(STRLEN (STRCAT \"AB\" \"CDE\"))", "5"},
      {"(STRXTRC \"HELLO\" 1 3)", "\"ELL\""},
      {"(STRXTRC \"HELLO\" 2 2)", "\"L\""},
      {"(STRXTRC \"HELLO\" 0 4)", "\"HELLO\""},
      {"(STRXTRC \"HELLO\" 3 10)", "\"LO\""},   // past the end: clipped
      {"(STRXTRC \"HELLO\" -2 1)", "\"HE\""},   // before the start: clipped
      {"(STRXTRC \"HELLO\" 3 1)", "\"\""},
      {"(STRXTRC \"HELLO\" 7 9)", "\"\""},
      {"(LSTRLEN 'ABCD)", "4"},
  };
  evh::expect_quiet_values(cases);
  // A one-argument STRCAT is a new string, not its argument.
  evh::value("(SETQQ S \"AB\")");
  EXPECT_EQ(val("(EQ (STRCAT S) S)"), datum("NIL"));
}

TEST_F(Strings, Comparisons) {
  const Case cases[] = {
      {"(STRCMP \"ABC\" \"ABC\")", "0"},  {"(STRCMP \"ABC\" \"ABD\")", "-1"},
      {"(STRCMP \"ABD\" \"ABC\")", "1"},  {"(STRCMP \"AB\" \"ABC\")", "-1"},
      {"(STRCMP \"\" \"\")", "0"},        {"(STRCMP \"a\" \"B\")", "1"},
      {"(STREQ \"ABC\" \"ABC\")", "T"},   {"(STREQ \"ABC\" \"ABD\")", "NIL"},
      {"(STREQ \"\" \"A\")", "NIL"},      {"(LSTRCMP 'ABC \"ABC\")", "0"},
      {"(LSTRCMP \"ABC\" 'ABD)", "-1"},   {"(LSTRCMP 'B 'A)", "1"},
  };
  evh::expect_quiet_values(cases);
  // The same string object compares equal to itself.
  evh::value("(SETQQ S \"XY\")");
  EXPECT_EQ(val("(STRCMP S S)"), datum("0"));
}

TEST_F(Strings, PrintNamesExplodeAndImplode) {
  const Case cases[] = {
      {"(SYMBOL-NAME 'FOO)", "\"FOO\""},
      {"(EXPLODE 'ABC)", "(A B C)"},
      {"(IMPLODE-TO-STRING (EXPLODE 'ABC))", "\"ABC\""},
      {"(IMPLODE-TO-STRING (EXPLODE 'A-B*C))", "\"A-B*C\""},
      {"(IMPLODE-TO-STRING NIL)", "\"\""},
      {"(IMPLODE-TO-STRING '(AB CD E))", "\"ABCDE\""},
  };
  evh::expect_quiet_values(cases);
  // SYMBOL-NAME gives the print name object itself, every time.
  Ref name = evh::value("(SYMBOL-NAME 'FOO)");
  EXPECT_EQ(name, atom::pname(evh::sym("FOO")));
  EXPECT_EQ(val("(EQ (SYMBOL-NAME 'FOO) (SYMBOL-NAME 'FOO))"), datum("T"));
  // EXPLODE's symbols are the ones the characters read as; a lower-case
  // character is not folded.
  Ref l = evh::value("(EXPLODE 'AB)");
  EXPECT_EQ(car(l), evh::sym("A"));
  EXPECT_EQ(car(cdr(l)), evh::sym("B"));
  Ref lower = evh::value("(EXPLODE (STRING-TO-SYMBOL \"xY\"))");
  EXPECT_EQ(std::string(host_ptr(str::chars(atom::pname(car(lower))))), "x");
  EXPECT_EQ(car(cdr(lower)), evh::sym("Y"));
}

TEST_F(Strings, LongJoinsFitInMemory) {
  // 3000 one-character names and strings joined at once, and ten copies
  // of a 3000-character string: each result needs its own length, not a
  // trail of ever larger strings in between.
  evh::value("(SETQQ L NIL)");
  evh::value("(SETQQ N 0)");
  evh::value("(TAGBODY AGAIN (SETQ L (CONS 'Q L) N (+ N 1)) (IF (< N 3000) (GO AGAIN)))");
  const Case cases[] = {
      {"(STRLEN (SETQ S (IMPLODE-TO-STRING L)))", "3000"},
      {"(STRLEN (APPLY 'STRCAT (MAPCAR 'SYMBOL-NAME L)))", "3000"},
      {"(STRLEN (STRCAT S S S S S S S S S S))", "30000"},
      {"(STRXTRC (STRCAT \"AB\" S \"CD\") 3000 3003)", "\"QQCD\""},
  };
  evh::expect_quiet_values(cases);
}

TEST_F(Strings, GenstringPrefixAndCounter) {
  const Case cases[] = {
      {"(GENSTRING)", "\"G0\""},        {"(GENSTRING)", "\"G1\""},
      {"(GENSTRING 100)", "\"G100\""},  {"(GENSTRING)", "\"G101\""},
      {"(GENSTRING NIL)", "\"G102\""},  {"(GENSTRING \"X\")", "\"X103\""},
      {"(GENSTRING)", "\"X104\""},      {"(GENSTRING -5)", "\"X-5\""},
      {"(GENSTRING 2147483647)", "\"X2147483647\""},
      {"(GENSTRING)", "\"X-2147483648\""},
  };
  evh::expect_quiet_values(cases);
  // A refused argument changes nothing.
  EXPECT_EQ(val("(GENSTRING 'A)"), datum("ERR"));
  EXPECT_TRUE(said("***> GENSTRING: illegal &optional arg.\n"));
  EXPECT_EQ(val("(GENSTRING)"), datum("\"X-2147483647\""));
  // The prefix buffer holds 79 characters, and so does the name.
  EXPECT_EQ(val("(GENSTRING \"" + std::string(80, 'P') + "\")"), datum("ERR"));
  EXPECT_TRUE(said("***> GENSTRING: prefix too long.\n"));
  EXPECT_EQ(val("(GENSTRING 7)"), datum("\"X7\""));
  std::string q78(78, 'Q');
  EXPECT_EQ(val("(GENSTRING \"" + q78 + "\")"), datum("\"" + q78 + "8\""));
  EXPECT_EQ(val("(GENSTRING)"), datum("\"" + q78 + "9\""));
  EXPECT_EQ(val("(GENSTRING)"), datum("ERR"));
  EXPECT_TRUE(said("***> GENSTRING: name too long.\n"));
  EXPECT_EQ(SD.gen.counter, 10);
  EXPECT_EQ(val("(GENSTRING \"G\")"), datum("\"G10\""));
}

TEST_F(Strings, ConversionsToSymbols) {
  // STRING-TO-SYMBOL interns in the current directory unless the name is
  // found there or on the search list.
  Ref a = evh::value("(STRING-TO-SYMBOL \"NEW-NAME\")");
  EXPECT_EQ(atom::parent(a), SD.sym.root);
  EXPECT_EQ(evh::sym("NEW-NAME"), a);
  EXPECT_EQ(val("(EQ (STRING-TO-SYMBOL \"CAR\") 'CAR)"), datum("T"));
  evh::value("(MCDQ WORK)");
  EXPECT_EQ(val("(EQ (STRING-TO-SYMBOL \"CAR\") '/CAR)"), datum("T"));
  Ref w = evh::value("(STRING-TO-SYMBOL \"W-NAME\")");
  EXPECT_EQ(pname_text(w), "W-NAME");
  EXPECT_EQ(atom::parent(w), SD.sym.curdir);
  evh::value("(CDQ /)");
  // MAKE-SYMBOL makes an uninterned symbol whose print name is the string.
  Kept str(evh::value("(SETQQ S \"FRESH\")"));
  Kept m(evh::value("(MAKE-SYMBOL S)"));
  EXPECT_EQ(atom::pname(m), str.get());
  EXPECT_EQ(atom::parent(m), NULLREF);
  EXPECT_EQ(atom::value(m), UNBOUND);
  EXPECT_EQ(atom::function(m), UNBOUND);
  EXPECT_EQ(atom::kind(m), NIL);
  Ref other = evh::value("(MAKE-SYMBOL S)");
  EXPECT_NE(m.get(), other);
  other = evh::value("(STRING-TO-SYMBOL S)");
  EXPECT_NE(m.get(), other);
  EXPECT_EQ(val("(SYMBOL-NAME (MAKE-SYMBOL \"Q\"))"), datum("\"Q\""));
  EXPECT_EQ(evh::output(), "");
}

TEST_F(Strings, WrongArgumentTypes) {
  const Case cases[] = {
      {"(STRCAT \"A\" 'B)", "***> STRCAT: arg is not a string.\n"},
      {"(STRCAT 1)", "***> STRCAT: arg is not a string.\n"},
      {"(STRCMP 'A \"B\")", "STRCMP or STREQ: 1st arg is not a string.\n"},
      {"(STRCMP \"A\" 2)", "STRCMP or STREQ: 2nd arg is not a string.\n"},
      {"(STREQ 1 2)", "STRCMP or STREQ: 1st arg is not a string.\n"},
      {"(STREQ \"A\" 'B)", "STRCMP or STREQ: 2nd arg is not a string.\n"},
      {"(STRLEN 'A)", "***> STRLEN: arg is not a string.\n"},
      {"(STRXTRC 'S 'I 'J)", "***> STRXTRC: index1 is not an integer.\n"},
      {"(STRXTRC 'S 1 'J)", "***> STRXTRC: index2 is not an integer.\n"},
      {"(STRXTRC 'S 1 2)", "***> STRXTRC: str is not a string.\n"},
      {"(SYMBOL-NAME \"A\")", "***> SYMBOL-NAME: arg not a symbol.\n"},
      {"(SYMBOL-NAME NIL)", "***> SYMBOL-NAME: arg not a symbol.\n"},
      {"(EXPLODE 5)", "***> EXPLODE: arg not atomic.\n"},
      {"(EXPLODE \"AB\")", "***> EXPLODE: arg not atomic.\n"},
      {"(EXPLODE '(A))", "***> EXPLODE: arg not atomic.\n"},
      {"(IMPLODE-TO-STRING '(A 1))", "***> IMPLODE-TO-STRING: element of list not a symbol.\n"},
      {"(STRING-TO-SYMBOL 'A)", "***> STRING-TO-SYMBOL: arg is not a string.\n"},
      {"(MAKE-SYMBOL 5)", "***> MAKE-SYMBOL: arg is not a string.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(val(c.expr), datum("ERR")) << c.expr;  // the hook's value
    EXPECT_EQ(evh::output(), c.expect) << c.expr;
  }
  // LSTRCMP and LSTRLEN only warn, and give 0.
  const Case warnings[] = {
      {"(LSTRCMP 1 \"A\")", "***> LSTRCMP(): illegal 1st arg\n"},
      {"(LSTRCMP \"A\" 1)", "***> LSTRCMP(): illegal 2nd arg\n"},
      {"(LSTRLEN 1)", "***> LSTRLEN(): bad argument.\n"},
  };
  for (const Case& c : warnings) {
    EXPECT_EQ(val(c.expr), datum("0")) << c.expr;
    EXPECT_EQ(evh::output(), c.expect) << c.expr;
  }
}

}  // namespace
