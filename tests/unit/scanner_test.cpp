// Scanner: the token kinds of text read through a file stream, names and
// reserved names, numbers through the automaton, comments across lines,
// paths, keywords, "_" names and the sharp-sign macros.
#include <cmath>
#include <cstring>

#include "reader/scanner.h"
#include "reader_fixture.h"
#include "symbols/directories.h"
#include "symbols/symtab.h"

using namespace rtest;

namespace {

// Renders the token the stream currently holds as short text, so that a whole scan can be compared
// as one string. It reads only the stream's token fields and never advances the scanner.
std::string describe(Ref s) {
  std::ostringstream o;
  switch (tokkind(s)) {
    // A token type below TAG_SYMBOL is a reserved tag, so the name comes from ressym; from
    // TAG_SYMBOL up the object is in tokobj.
    case TK_ATOM: o << show(toktype(s) < TAG_SYMBOL ? ressym(toktype(s)) : tokobj(s)); break;
    case TK_DOT: o << '.'; break;
    case TK_LPAREN: o << '('; break;
    case TK_RPAREN: o << ')'; break;
    case TK_LSUPER: o << '{'; break;
    case TK_RSUPER: o << '}'; break;
    case TK_QUOTE: o << '\''; break;
    case TK_BACKQUOTE: o << '`'; break;
    case TK_COMMA: o << ','; break;
    case TK_COMMA_AT: o << ",@"; break;
    // The cast shows the 32-bit value as signed, so 0xFFFFFFFF prints as int:-1.
    case TK_INTEGER: o << "int:" << int32_t(rd32(s, fcb::TOKINT)); break;
    // The stream's default six significant digits hide the last bits of a real;
    // RealArithmeticFollowsTheAutomaton compares those exactly.
    case TK_REAL: o << "real:" << rdf64(s, fcb::TOKREAL); break;
    case TK_STRING: o << "str:" << show(tokobj(s)); break;
    case TK_SHARP: o << "sharp:" << show(tokobj(s)); break;
    case TK_BADNUMBER: o << "bad"; break;
    case TK_EOF: o << "EOF"; break;
    // An unlisted kind prints its number, so the mismatch names it.
    default: o << "?" << tokkind(s);
  }
  return o.str();
}

// Every token of the text up to the end of file, blank-separated.
// The stream is found by its number after each token: a warning of the
// scanner may move memory.
std::string tokens(const std::string& text) {
  const int n = stream_on(text);
  wr16(streamref(n), fcb::PRIME, 0);
  std::string all;
  // The bound ends the loop even if TK_EOF never comes; the result then lacks its final EOF and
  // the comparison fails.
  for (int i = 0; i < 40; i++) {
    nexttoken(streamref(n));
    if (!all.empty()) all += ' ';
    all += describe(streamref(n));
    if (tokkind(streamref(n)) == TK_EOF) break;
  }
  return all;
}

class Scanner : public ::testing::Test {
 protected:
  void SetUp() override { boot_lisp(); }
};

// One input and the exact string tokens() must return for it, the closing EOF included.
struct Case {
  const char* text;
  const char* tokens;
};

// A comment does not end a name: "abc;comment\ndef" is the single name ABCDEF, while a blank
// before the semicolon makes two. Braces, colon, sharp sign, dot and comma inside a name belong to
// it, and ",@" is one token only when its characters are adjacent. Reduction to 7 bits turns 0xC1
// 0xE2 into 0x41 0x62, "Ab", which folds to AB.
TEST_F(Scanner, TokenKinds) {
  const Case cases[] = {
      {"( ) { } ' ` . a", "( ) { } ' ` . A EOF"},
      {"nil Nil NIL t quote rmacro", "NIL NIL NIL T QUOTE RMACRO EOF"},
      {"foo Foo lambdax", "FOO FOO LAMBDAX EOF"},
      {"\"Keeps Case; no comment\"", "str:\"Keeps Case; no comment\" EOF"},
      {"\"over\nlines\"", "str:\"over lines\" EOF"},
      {"a\"b (a)", "A\"B ( A ) EOF"},
      {"x;y{z}:#.\nnext", "XNEXT EOF"},
      {"x{y}:z#w.v,u", "X{Y}:Z#W.V,U EOF"},
      {"abc;comment\ndef", "ABCDEF EOF"},
      {"abc ;comment\ndef", "ABC DEF EOF"},
      {",@x , x", ",@ X , X EOF"},
      {",\n@ x", ", @ X EOF"},
      {"'x `(a ,b ,@c)", "' X ` ( A , B ,@ C ) EOF"},
      // Bytes above 127 are reduced to 7 bits: 0x8A is a line feed.
      {"x \x8a/y z", "X \n NIL Z EOF"},
      {"\xc1\xe2", "AB EOF"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
}

// A malformed number gives one bad token and scanning resumes at the character that broke it:
// "12abc" is bad, then ABC. A small e starts an exponent after a fraction (1.5e3) but not straight
// after integer digits (1e5). Integers wrap at 32 bits, so 4294967296 becomes 0, and a leading
// zero stays decimal: 012 is 12.
TEST_F(Scanner, Numbers) {
  const Case cases[] = {
      {"+ - +5 -7", "+ - int:5 int:-7 EOF"},
      {"-0x10", "bad X10 EOF"},
      {"12abc", "bad ABC EOF"},
      {"-abc", "bad ABC EOF"},
      {"1+", "bad + EOF"},
      {"1e5", "bad E5 EOF"},
      {"1E5 1.5e3 1.5E3 2E-2 3E+1", "real:100000 real:1500 real:1500 real:0.02 real:30 EOF"},
      {"12. .5 0.5", "real:12 real:0.5 real:0.5 EOF"},
      {"0x1F 0X1f 012 0 00", "int:31 int:31 int:12 int:0 int:0 EOF"},
      {"0xFFFFFFFF 0x100000000", "int:-1 int:0 EOF"},
      {"0x 0xg", "bad bad G EOF"},
      {"1.2.3", "real:1.2 real:0.3 EOF"},
      {"1E5X", "real:100000 X EOF"},
      {"4294967296 2147483648", "int:0 int:-2147483648 EOF"},
      {"(1 2)", "( int:1 int:2 ) EOF"},
      {"1.", "real:1 EOF"},
      {"1.x", "bad X EOF"},
      {"+.5", "+ real:0.5 EOF"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
  // Searches the output of the whole table, so it shows that the message was printed but not by
  // which case.
  EXPECT_NE(output().find("error in reading a real number.\n"), std::string::npos);
}

TEST_F(Scanner, RealArithmeticFollowsTheAutomaton) {
  // The fraction adds digit times place, place starting just below 0.1.
  double place;
  // One unit in the last place below the double nearest 0.1, so the literal 0.1 cannot replace it:
  // the comparisons below are exact.
  uint64_t bits = 0x3FB9999999999999ull;
  std::memcpy(&place, &bits, sizeof place);
  const double first = place;
  double frac = 0;
  for (int d : {1, 2, 3}) {
    // Same order of operations as the expected scan: 0.123 is 1 * place, plus 2 * place / 10, plus
    // 3 * place / 100, with the rounding of each step kept.
    frac += d * place;
    place /= 10;
  }
  Ref s = streamref(stream_on("0.123 1.5E3 -2.5"));
  wr16(s, fcb::PRIME, 0);
  nexttoken(s);
  EXPECT_EQ(rdf64(s, fcb::TOKREAL), frac);
  nexttoken(s);
  EXPECT_EQ(rdf64(s, fcb::TOKREAL), (1 + 5 * first) * std::pow(10.0, 3));
  EXPECT_EQ(rd16(s, fcb::TOKLEN), 0);
  nexttoken(s);
  EXPECT_EQ(rdf64(s, fcb::TOKREAL), -1 * (2 + 5 * first));
}

// Folding applies to symbols only: foo and FOO give the same reference, while the quoted text
// becomes a string and keeps its small letters.
TEST_F(Scanner, NamesFoldToOneSymbol) {
  Ref s = streamref(stream_on("foo FOO \"foo\""));
  wr16(s, fcb::PRIME, 0);
  nexttoken(s);
  Ref a = tokobj(s);
  nexttoken(s);
  EXPECT_EQ(tokobj(s), a);
  EXPECT_EQ(toktype(s), TAG_SYMBOL);
  nexttoken(s);
  EXPECT_EQ(toktype(s), TAG_STRING);
  EXPECT_STREQ(host_ptr(str::chars(tokobj(s))), "foo");
}

TEST_F(Scanner, LongNamesAreCutAt259) {
  std::string name(300, 'q');
  Ref s = streamref(stream_on(name.substr(0, 250) + "\n"));
  wr16(s, fcb::PRIME, 0);
  nexttoken(s);
  EXPECT_EQ(pname(tokobj(s)).size(), 250u);
  // A 259-character line is read whole; its name keeps 259 characters.
  s = streamref(stream_on(std::string(259, 'r')));
  wr16(s, fcb::PRIME, 0);
  nexttoken(s);
  EXPECT_EQ(pname(tokobj(s)), std::string(259, 'R'));
}

// "#/" yields the code of the next character as typed, 97 for a small a, and takes even a
// parenthesis literally. "#^" gives 3 for either case of c. After an unknown macro letter the
// token is NIL and the letter is read again as the start of the name XA.
TEST_F(Scanner, SharpSignMacros) {
  EXPECT_EQ(tokens("#/a b"), "sharp:97 B EOF");
  EXPECT_EQ(tokens("#^c #^C"), "sharp:3 sharp:3 EOF");
  EXPECT_EQ(tokens("#/("), "sharp:40 EOF");
  EXPECT_EQ(tokens("#xa"), "sharp:NIL XA EOF");
}

// Fixture with two symbols, a in the root and b below it, so that /a/b names b.
class Paths : public Scanner {
 protected:
  void SetUp() override {
    Scanner::SetUp();
    a = LOOKSYM("A");
    MD(a);
    CD(a);
    b = LOOKSYM("B");
    // The flag is or-ed in, which leaves the other mode bits as they were.
    atom::set_mode(b, atom::mode(b) | atom::MODE_GLOBAL);
    CD(SD.sym.root);
    // Discards what the setup printed, so that a test's own output() call sees only the scan's
    // messages.
    output();
  }
  Ref a = NULLREF, b = NULLREF;
};

// Repeated and trailing slashes change nothing: //a//b is b and /a/ is a. A slash alone is the
// root.
TEST_F(Paths, AbsoluteAndRelative) {
  Ref s = streamref(stream_on("/a/b a/b / /a/ //a//b"));
  wr16(s, fcb::PRIME, 0);
  nexttoken(s);
  EXPECT_EQ(tokobj(s), b);
  nexttoken(s);
  EXPECT_EQ(tokobj(s), b);
  nexttoken(s);
  EXPECT_EQ(tokobj(s), SD.sym.root);
  nexttoken(s);
  EXPECT_EQ(tokobj(s), a);
  nexttoken(s);
  EXPECT_EQ(tokobj(s), b);
  EXPECT_EQ(output(), "");
}

// A root symbol whose name starts with "/" is what that name typed alone
// reads as; deeper paths and paths to other symbols are unchanged.
TEST_F(Paths, RootNamesStartingWithSlash) {
  Ref ne = LOOKSYM("/=");
  Ref star = LOOKSYM("*");
  Ref s = streamref(stream_on("/= /=) /a/b /a /*"));
  wr16(s, fcb::PRIME, 0);
  // Without a root symbol of that name (/*), the path names the root's *.
  for (Ref want : {ne, ne, NULLREF, b, a, star}) {
    nexttoken(s);
    // NULLREF stands in the list for the parenthesis after the second /=, which must end the name
    // and come back as its own token.
    if (want == NULLREF) EXPECT_EQ(tokkind(s), TK_RPAREN);
    else EXPECT_EQ(tokobj(s), want) << show(want);
  }
  EXPECT_EQ(output(), "");
  // A path below such a name still goes through the root's = (no directory).
  const std::string ne_text = show(ne);  // before the scan's warning
  EXPECT_EQ(tokens("/=/x").find(ne_text), std::string::npos);
  output();
}

// A missing segment makes the token NIL with a warning, and the scan goes on to x. A dot does not
// split a name, but "a.b/c" still gives two tokens, A.B and then NIL for the missing C.
TEST_F(Paths, MissingSegmentAndDottedNames) {
  EXPECT_EQ(tokens("/a/zz x"), "NIL X EOF");
  std::string out = output();
  EXPECT_EQ(out.rfind("***> SCANNER: symbol named ", 0), 0u) << out;
  EXPECT_NE(out.find("ZZ does not exist.\n"), std::string::npos) << out;
  EXPECT_EQ(tokens("a.b/c"), "A.B NIL EOF");
  EXPECT_NE(output().find("C does not exist.\n"), std::string::npos);
}

// Plain b is first found through the search list. Reading _b passes over that list and yields a
// separate B in the root, which the next plain b then finds ahead of the listed one.
TEST_F(Paths, UnderscoreNamesSkipTheSearchList) {
  SD.sym.searchlist = list({a});
  Ref s = streamref(stream_on("b _b b"));
  wr16(s, fcb::PRIME, 0);
  nexttoken(s);
  EXPECT_EQ(tokobj(s), b);
  nexttoken(s);
  Ref own = tokobj(s);
  EXPECT_NE(own, b);
  EXPECT_EQ(atom::parent(own), SD.sym.root);
  nexttoken(s);
  EXPECT_EQ(tokobj(s), own);
}

TEST_F(Paths, KeywordsReadFromAnotherDirectoryStayOneSymbol) {
  CD(a);
  output();
  Ref s = streamref(stream_on(":new :new"));
  wr16(s, fcb::PRIME, 0);
  nexttoken(s);
  Ref k = tokobj(s);
  // The keyword belongs to keydir although the scan runs after CD(a); the second reading must find
  // that same symbol and print nothing.
  EXPECT_EQ(atom::parent(k), SD.sym.keydir);
  nexttoken(s);
  EXPECT_EQ(tokobj(s), k);
  EXPECT_EQ(screen(), "");
}

TEST_F(Paths, KeywordsAndUnderscoreNames) {
  Ref s = streamref(stream_on(":foo :foo _bar :t :nil"));
  wr16(s, fcb::PRIME, 0);
  nexttoken(s);
  Ref k = tokobj(s);
  EXPECT_EQ(atom::parent(k), SD.sym.keydir);
  EXPECT_EQ(pname(k), "FOO");
  nexttoken(s);
  EXPECT_EQ(tokobj(s), k);
  nexttoken(s);
  EXPECT_EQ(atom::parent(tokobj(s)), SD.sym.curdir);
  EXPECT_EQ(pname(tokobj(s)), "BAR");
  nexttoken(s);
  // After the colon, t and nil still come back with their reserved types, not as symbols of
  // keydir.
  EXPECT_EQ(toktype(s), RS_T);
  nexttoken(s);
  EXPECT_EQ(toktype(s), RS_NIL);
  // Compares the whole screen text, so an extra warning fails the test as surely as a missing one.
  EXPECT_EQ(screen(),
            "***> SCANNER: atom name segment does not exist.\n"
            "***> SCANNER: atom name segment does not exist.\n");
}

}  // namespace
