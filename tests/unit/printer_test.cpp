// The printer: printed forms of every kind of object, symbol prefixes and
// paths, escapes and the column, floats through the float format, FLATSIZE,
// printing into a string, and the print builtins as the user calls them.
#include <cstring>

#include "memory/cells.h"
#include "reader/console.h"
#include "support/lisp.h"
#include "symtab_fixture.h"

using namespace stest;

namespace {

bool has(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

class Printer : public ::testing::Test {
 protected:
  void SetUp() override { boot(); }
  static Ref sym(const char* n) { return LOOKSYM(n); }
  static Ref list(std::initializer_list<Ref> xs, Ref tail = NIL) {
    std::vector<Ref> v(xs);
    Ref l = tail;
    for (auto it = v.rbegin(); it != v.rend(); ++it) l = CONS(*it, l);
    return l;
  }
  static Ref str(const char* t) { return textstr(t); }
};

TEST_F(Printer, PrintedForms) {
  Ref a = sym("A"), b = sym("B");
  struct { Ref x; int quote; const char* text; } cases[] = {
      {list({a, b}), 1, "(A B )"},
      {CONS(a, b), 1, "(A . B)"},
      {list({list({a}), b}), 1, "((A )B )"},
      {list({mkinteger(1), mkinteger(2)}), 1, "(1  2  )"},
      {CONS(a, mkinteger(5)), 1, "(A . 5 )"},
      {list({a, NIL}), 1, "(A NIL  )"},
      {list({str("s")}), 1, "(\"s\" )"},
      {a, 1, "A"},
      {mkinteger(-12), 1, "-12 "},
      {mkfloat(3.5), 1, "3.5 "},
      {mkfloat(1.0 / 3), 1, "0.333333 "},
      {mkfloat(1e10), 1, "1e+10 "},
      {NIL, 1, "NIL "},
      {T, 1, "T "},
      {ressym(RS_LAMBDA), 1, "LAMBDA "},
      {str("abc"), 1, "\"abc\""},
      {str("abc"), 0, "abc"},
      {str("say \"x\""), 1, "\"say \"x\"\""},  // nothing else escaped
      {str("a\\tb\\\\c\\id"), 0, "a\tb\\cid"},  // backslash sequences act when printed
  };
  for (auto& c : cases) EXPECT_EQ(printed(c.x, c.quote), c.text) << c.text;
}

TEST_F(Printer, SymbolsPrintRelativeToTheTree) {
  Ref root = SD.sym.root;
  Ref a = mkdir("A");
  CD(a);
  Ref bdir = mkdir("B");
  CD(bdir);
  Ref x = GLOBSYM("X");
  CD(a);
  Ref here = GLOBSYM("HERE");
  Ref key = SD.sym.keywords[47];  // OUTPUT
  EXPECT_EQ(printed(root), "/");
  EXPECT_EQ(printed(a), "A/");
  EXPECT_EQ(printed(key), ":OUTPUT");
  EXPECT_EQ(printed(x), "X");  // another directory: its bare name

  SD.sys.status[ST_FULLPATH] = T;
  EXPECT_EQ(printed(here), "/A/HERE");
  EXPECT_EQ(printed(bdir), "/A/B/");
  EXPECT_EQ(printed(x), "X");
  out();
  PRNTPATH(x, 1, 1, 0);
  EXPECT_EQ(out(), "/A/B/X ");
  PRNTPATH(bdir, 1, 0, 0);
  EXPECT_EQ(out(), "/A/B");
  PRNTPATH(root, 1, 1, 1);
  EXPECT_EQ(out(), "/ ");
  SD.sys.status[ST_FULLPATH] = NIL;

  SD.sys.status[ST_UNDERSCORE] = T;
  EXPECT_EQ(printed(here), "_HERE");
  EXPECT_EQ(printed(x), "X");
  EXPECT_EQ(printed(key), ":OUTPUT");
  CD(SD.sym.keydir);  // the keyword directory current: no "_", still ":"
  EXPECT_EQ(printed(key), ":OUTPUT");
}

TEST_F(Printer, EscapesAndTheColumn) {
  out();
  SD.pr.column = 0;
  printstr("ab");
  EXPECT_EQ(SD.pr.column, 2);
  PRNTCHR('\t');
  PRNTCHR('\n');
  EXPECT_EQ(SD.pr.column, 2);
  PRNTCHR(8);
  EXPECT_EQ(SD.pr.column, 1);
  PRNTCHR(13);
  EXPECT_EQ(SD.pr.column, 0);
  printstr("\xE4y\x81");  // high bytes count as their seven-bit selves
  TABTO(6);
  EXPECT_EQ(SD.pr.column, 6);
  TABTO(2);  // already past
  EXPECT_EQ(out(), "ab\t\n\b\r\xE4y\x81    ");
  // An escape pending at the end of one text applies to the next
  // character, which bypasses the column.
  printstr("\\");
  PRNTCHR('T');
  printstr("\\I\\q");
  BEEP(2);
  EXPECT_EQ(out(), "\tiq\a\a");
  EXPECT_EQ(SD.pr.column, 6);
  PRNTNL();
  EXPECT_EQ(SD.pr.column, 0);
}

TEST_F(Printer, FloatFormats) {
  struct { const char* fmt; double v; const char* text; } cases[] = {
      {"%g ", 3.5, "3.5 "},
      {"%.2f", 3.5, "3.50"},
      {"%e ", 3.5, "3.500000e+00 "},
      {"<%+08.3f>", -2.25, "<-002.250>"},
      {"%%%g", 1.0, "%1"},
      {"no number", 1.0, "no number"},
      // Formats that do not convert exactly one double fall back.
      {"%s", 3.5, "3.5 "},
      {"%d", 3.5, "3.5 "},
      {"%n", 3.5, "3.5 "},
      {"%g%g", 3.5, "3.5 "},
      {"%*g", 3.5, "3.5 "},
      {"%Lg", 3.5, "3.5 "},
      {"%5000g", 3.5, "3.5 "},
      {"%", 3.5, "3.5 "},
  };
  for (auto& c : cases) {
    std::strcpy(SD.pr.floatfmt, c.fmt);
    EXPECT_EQ(printed(mkfloat(c.v)), c.text) << c.fmt;
  }
  // A long expansion stops at 39 characters; the buffer is never overrun.
  std::strcpy(SD.pr.floatfmt, "%99.60f");
  EXPECT_EQ(printed(mkfloat(1e300)).size(), 39u);
  std::memset(SD.pr.floatfmt, 'x', sizeof SD.pr.floatfmt);  // no terminator
  EXPECT_EQ(printed(mkfloat(2.0)), "2 ");
}

TEST_F(Printer, Flatsize) {
  Ref a = sym("A");
  struct { Ref x; int32_t n; } cases[] = {
      {NIL, 3}, {mkinteger(-12), 4}, {str("abc"), 3}, {list({a, sym("B"), sym("C")}), 8},
      {CONS(a, sym("B")), 7}, {mkfloat(3.5), 4}, {a, 2}, {list({list({a})}), 6},
  };
  for (auto& c : cases) EXPECT_EQ(FLATSIZE(c.x), c.n) << printed(c.x);
  out();
  EXPECT_EQ(FLATSIZE(mkstream()), 0);
  EXPECT_EQ(out(), "***> FLATSIZE(): tag error\n");
}

TEST_F(Printer, OddObjectsAndWarnings) {
  Ref arr = POPCB();
  std::memset(P(arr), 0, array::USED_BYTES);
  set_tag(arr, TAG_ARRAY);
  char want[40];
  snprintf(want, sizeof want, "#ARRAY_%lx ", static_cast<unsigned long>(arr));
  EXPECT_EQ(printed(arr), want);
  EXPECT_EQ(std::string(host_ptr(str::chars(PRNTSTR(arr, 1)))), "");  // straight to the console
  out();
  Ref strm = mkstream();
  snprintf(want, sizeof want, "#STREAM_%lx ", static_cast<unsigned long>(strm));
  EXPECT_EQ(printed(CONS(strm, NIL)), std::string("(") + want + " )");
  PRNTATOM(CONS(T, NIL));
  EXPECT_EQ(out(), "***> PRNTATOM(): arg not atomic.\n");
  PRNTRSWD(23);
  EXPECT_EQ(out(), "\n ***> PRNTRSWD(): tag out of range\n");
}

TEST_F(Printer, PrintIntoAString) {
  Ref a = sym("A"), b = sym("B");
  struct { Ref x; int quote; const char* text; } cases[] = {
      {list({a, b}), 1, "(A\n B\n )"},
      {str("abc"), 1, "\"abc\""},
      {str("abc"), 0, "abc"},
      {list({mkinteger(1), mkfloat(2.5)}), 0, "(1  2.5  )"},
  };
  for (auto& c : cases) {
    Ref s = PRNTSTR(c.x, c.quote);
    ASSERT_EQ(tag(s), TAG_STRING);
    EXPECT_STREQ(host_ptr(str::chars(s)), c.text);
  }
  EXPECT_EQ(SD.pr.capture, 0);
  EXPECT_EQ(out(), "");
  // Output beyond the buffer is cut at 4095 characters.
  Ref l = NIL;
  for (int i = 0; i < 1500; i++) l = CONS(mkinteger(i), l);
  Ref s = PRNTSTR(l, 1);
  EXPECT_EQ(std::strlen(host_ptr(str::chars(s))), 4095u);
  EXPECT_EQ(std::string(host_ptr(str::chars(s)), 6), "(1499 ");
  EXPECT_EQ(out(), "");
}

TEST(PrinterLisp, BuiltinsAndANestedCaptureThroughThePrintHook) {
  lisp_boot();
  std::string s = lisp_run("(PRIN1 \"q\")\n(PRINC \"q\")\n(PRINT 'A)\n(SYSPRIN1 \"q\")\n(SYSPRINC \"q\")\n"
                           "(PRNTSTR \"abc\" T)\n(PRNTSTR \"abc\" 1)\n(EVPROGN (PRINC 1) 2)\n(EVPROGN)\n"
                           "(PRNTFLP)\n(PRNTFLP '(A))\n(MCD 'D)\n(PRNTFLP 'D)\n");
  EXPECT_TRUE(has(s, "->(PRIN1 \"q\")\n\"q\"\n\"q\" ")) << s;
  EXPECT_TRUE(has(s, "->(PRINC \"q\")\nq\n\"q\" ")) << s;
  EXPECT_TRUE(has(s, "->(PRINT 'A)\n\nA \nA ")) << s;
  EXPECT_TRUE(has(s, "->(SYSPRIN1 \"q\")\n\"q\"\nNIL  ")) << s;
  EXPECT_TRUE(has(s, "->(SYSPRINC \"q\")\nq\n\"q\" ")) << s;
  EXPECT_TRUE(has(s, "->(PRNTSTR \"abc\" T)\n\n\"\"abc\"\" ")) << s;
  EXPECT_TRUE(has(s, "->(PRNTSTR \"abc\" 1)\n\n\"abc\" ")) << s;
  EXPECT_TRUE(has(s, "->(EVPROGN (PRINC 1) 2)\n1 \n2  ")) << s;
  EXPECT_TRUE(has(s, "->(EVPROGN)\n\nNIL  ")) << s;
  EXPECT_TRUE(has(s, "->(PRNTFLP)\n***> PRNTFLP: no argument.\n\nT  ")) << s;
  EXPECT_TRUE(has(s, "->(PRNTFLP '(A))\n***> PRNTFLP: arg not atomic.\n\nT  ")) << s;
  EXPECT_TRUE(has(s, "->(PRNTFLP 'D)\n/D\nT  ")) << s;
  EXPECT_TRUE(has(lisp_run("(PRNTFLP 5)\n"), "\"***> PATHNME(): argument is not legal.\n\""));

  // The hook prints "<", captures a string of its own, and prints ">":
  // the outer capture keeps "<" and ">" around nothing of the inner one.
  lisp_run("(PUTD 'HK '(LAMBDA (X) (PRINC \"<\") (PRNTSTR 'INNER) (PRINC \">\")))\n");
  SD.sys.status[ST_PRINT_HOOK] = LOOKSYM("HK");
  s = lisp_run("(PRNTSTR '(A B))\n(SYSPRIN1 '(A B))\n");
  EXPECT_TRUE(has(s, "->(PRNTSTR '(A B))\n\n\"<>\" ")) << s;
  EXPECT_TRUE(has(s, "->(SYSPRIN1 '(A B))\n(A B )\nNIL  ")) << s;
  EXPECT_EQ(SD.sys.status[ST_PRINT_HOOK], LOOKSYM("HK"));
}

// A list nested 20000 levels deep through its cars, printed and measured
// on the interpreter's own stack.
TEST(PrinterLisp, DeepNestingIsPrintedWithoutHarm) {
  lisp_boot();
  struct Result { int32_t size; size_t len; std::string head; } r{};
  lisp_call([](void* p) {
    Result& r = *static_cast<Result*>(p);
    Ref x = NIL;
    for (int i = 0; i < 20000; i++) x = RAWCONS(x, NIL);
    r.size = FLATSIZE(x);
    Ref s = PRNTSTR(x, 1);
    r.len = std::strlen(host_ptr(str::chars(s)));
    r.head = std::string(host_ptr(str::chars(s)), 4);
  }, &r);
  EXPECT_EQ(r.size, 20000 * 2 + 3);
  EXPECT_EQ(r.len, 4095u);
  EXPECT_EQ(r.head, "((((");
}

TEST_F(Printer, Hexval) {
  struct { const char* text; uint32_t v; } cases[] = {
      {"0x1F", 31}, {"FF", 255}, {"00Xff", 255}, {"1G", 1}, {"", 0},
      {"xA", 10}, {"FFFFFFFF", 0xFFFFFFFF}, {"123456789", 0x23456789}, {"-1", 0},
  };
  for (auto& c : cases) EXPECT_EQ(uint32_t(HEXVAL(c.text)), c.v) << c.text;
}

}  // namespace

TEST(PrinterLisp, TerpriFlatsizeAndRead) {
  lisp_boot();
  std::string s = lisp_run("(LIST (PRINC 'AB) (TERPRI) (PRINC 'C))\n(FLATSIZE '(A (B . 12) \"xy\"))\n"
                           "(FLATSIZE NIL)\n(LIST (READ) 'AFTER)\n(X . Y)\n");
  // TERPRI ends the line and starts the column at 0 again.
  EXPECT_TRUE(has(s, "->(LIST (PRINC 'AB) (TERPRI) (PRINC 'C))\nAB\nC\n(AB T  C ) ")) << s;
  EXPECT_TRUE(has(s, "->(FLATSIZE '(A (B . 12) \"xy\"))\n\n14  ")) << s;
  EXPECT_TRUE(has(s, "->(FLATSIZE NIL)\n\n3  ")) << s;
  // READ takes the next datum typed at the console.
  EXPECT_TRUE(has(s, "->(LIST (READ) 'AFTER)\n(X . Y)\n\n((X . Y)AFTER ) ")) << s;
}

TEST(PrinterLisp, LqListsADirectoryOrOneSymbol) {
  lisp_boot();
  lisp_run("(MCDQ LQDIR)\n(SETQ VAL 1)\n(PUTD 'FN '(LAMBDA () 1))\n(GLOBAL 'FN)\n(MD 'SUB)\n"
           "(PUTD 'MAC '(MACRO (X) X))\n(CDQ /)\n");
  // Chain order is name order: "$" and "$$" first. Columns: the name, then
  // from column 32 the global flag, the value flag and the definition kind.
  std::string s = lisp_run("(LQ LQDIR)\n");
  EXPECT_EQ(s,
            "\n->(LQ LQDIR)\n"
            "$                               -v ---\n"
            "$$                              -v ---\n"
            "FN                              g- LAMBDA \n"
            "MAC                             -- MACRO \n"
            "SUB/                            gd ---\n"
            "VAL                             -v ---\n"
            "X                               -- ---\n"
            "\nNIL  \n->")
      << s;
  EXPECT_EQ(lisp_run("(LQ CAR)\n"), "\n->(LQ CAR)\nCAR                             g- CSUBR \n\nNIL  \n->");
  // Without an argument, the current directory.
  s = lisp_run("(CDQ LQDIR)\n(LQ)\n");
  EXPECT_TRUE(has(s, "->(LQ)\n$                               -v ---\n$$                              -v ---\n"
                     "FN                              g- LAMBDA \n"))
      << s;
  EXPECT_TRUE(has(lisp_run("(LQ 5)\n"), "\"***> LQ: arg not legal.\n\""));
  // A chain that NCONC joined to a list holds other objects than symbols:
  // they have no flags and no definition to show.
  s = lisp_run("(MD 'JOINED)\n(NCONC JOINED (LIST 5 \"s\" (QUOTE (A)) 2.5))\n(LQ JOINED)\n");
  EXPECT_TRUE(has(s, "$$                              -v ---\n"
                     "5                               -- ---\n"
                     "s                               -- ---\n"
                     "(A )                            -- ---\n"
                     "2.5                             -- ---\n"))
      << s;
}
