// Reader: data from text, dotted lists, the quote family, super-brackets,
// the error reports, the guarded entries, long and deep input, read macros,
// the lexical levels and RFRMSTR with its temporary files.
#include <vector>

#include "dos/nativestack.h"
#include "eval/frames.h"
#include "memory/collector.h"
#include "reader/reader.h"
#include "reader_fixture.h"
#include "symbols/strings.h"

using namespace rtest;

namespace {

// Feeds text to the reader through files, console keys or strings, then compares a printed form of
// the datum with the expected one. Each test boots its own interpreter in a new temporary
// directory, and many set fields of the shared state SD directly before or after a read. A failed
// read from a file yields the list (FIN), just as the end of input does, so the tests of errors
// also check the screen text. Taking the screen text empties it, so each check sees what was
// printed since the last one.
class Reader : public ::testing::Test {
 protected:
  void SetUp() override { boot_lisp(); }
  // The datum read from a fixture file holding text.
  std::string read(const std::string& text) {
    // Every call rewrites the same in.l and restarts its line count, so one test can read many
    // texts and each report still counts from its own first line.
    int n = stream_on(text);
    std::string r = show(readstream(n));
    closestrm(n);
    return r;
  }
};

// A text and what it should give. ErrorReports puts the expected screen text in the second field
// instead of a datum.
struct Case {
  const char* text;
  const char* datum;
};

// Only the first datum of a text is returned: "x y" gives X. The backquote and comma forms are
// headed by NIL here because their symbols come from status entries not yet set. A brace touching
// an atom belongs to its name, as in B}, while one standing alone after a blank closes the list.
TEST_F(Reader, Data) {
  const Case cases[] = {
      {"(a b d)", "(A B D)"},
      {"(a . b)", "(A . B)"},
      {"(a b . d)", "(A B . D)"},
      {"((a . b) . (c . d))", "((A . B) C . D)"},
      {"(a (b (c)) () d)", "(A (B (C)) NIL D)"},
      {"()", "NIL"},
      {"'x", "(QUOTE X)"},
      {"'(a 'b)", "(QUOTE (A (QUOTE B)))"},
      {"`x", "(NIL X)"},
      {",x ,@y", "(NIL X)"},
      {"{}", "NIL"},
      {"{a . b }", "(A . B)"},
      {"(a . b }", "(A . B)"},
      {"(a b} c})", "(A B} C})"},
      {"(csubr . 0x10)", "(CSUBR . 16)"},
      {"(12 -3 1.5 \"Text\")", "(12 -3 1.5 \"Text\")"},
      {"(a #/b)", "(A 98)"},
      {"x y", "X"},
      {"(a\n b\n\n c)", "(A B C)"},
      {"", "(FIN)"},
      {"   \n\n", "(FIN)"},
      {"(fin)", "(FIN)"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.datum) << c.text;
  // None of the texts may cause a report, not even the empty ones that end at once in (FIN).
  EXPECT_EQ(screen(), "");
}

TEST_F(Reader, QuoteFamilyTakesItsSymbolsFromStatus) {
  // The reader only wraps the datum that follows in a two-element list headed by the status
  // symbol; nothing is expanded, so ,@c becomes (CA C).
  SD.sys.status[ST_BACKQUOTE] = LOOKSYM("BQ");
  SD.sys.status[ST_COMMA] = LOOKSYM("CO");
  SD.sys.status[ST_COMMA_AT] = LOOKSYM("CA");
  EXPECT_EQ(read("`(a ,b ,@c)"), "(BQ (A (CO B) (CA C)))");
}

TEST_F(Reader, ErrorReports) {
  // Ends the output of every failed file read, after the specific report, so it is appended to
  // each expected text below.
  const char* aborted = "***> READER: error in input stream, aborting read.\n";
  const Case cases[] = {
      {"(a . b d)",
       "\n***> READER: right paren expected.\n\n(a . b d) \n         ^\n"
       "***> Error occurred on line 1 in file: in.l\n"},
      {"(. a)",
       "\n***> READER: atom, left or right paren expected.\n\n(. a) \n   ^\n"
       "***> Error occurred on line 1 in file: in.l\n"},
      {")", "***> READER: atom or left paren expected.\n\n) \n ^\n"
            "***> Error occurred on line 1 in file: in.l\n"},
      {" }", "***> READER: atom or left paren expected.\n\n } \n  ^\n"
             "***> Error occurred on line 1 in file: in.l\n"},
      {".", "***> READER: atom or left paren expected.\n\n. \n  ^\n"
            "***> Error occurred on line 1 in file: in.l\n"},
      {"(a b",
       "\n***> READER: unexpected EOF in input stream.\n\n \x1a\n  ^\n"
       "***> Error occurred on line 2 in file: in.l\n"},
      {"{a }",
       "\n***> READER: unmatched right super-bracket.\n\n{a } \n    ^\n"
       "***> Error occurred on line 1 in file: in.l\n"},
      {"(a {b } c)",
       "\n***> READER: unmatched right super-bracket.\n\n(a {b } c) \n       ^\n"
       "***> Error occurred on line 1 in file: in.l\n"},
      {"\n\n\n(b . c d)",
       "\n***> READER: right paren expected.\n\n(b . c d) \n         ^\n"
       "***> Error occurred on line 2 in file: in.l\n"},
      {"(1x)",
       "error in reading a real number.\n\n***> READER: error in input stream.\n\n(1x) \n   ^\n"
       "***> Error occurred on line 1 in file: in.l\n"},
      {"(#q)",
       "\n***> READER: undefined sharp-sign macro.\n\n(#q) \n   ^\n"
       "***> Error occurred on line 1 in file: in.l\n"},
      {"(\"open",
       "\n***> READER: unexpected EOF in input stream.\n\n \x1a\n  ^\n"
       "***> Error occurred on line 2 in file: in.l\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.text), "(FIN)") << c.text;
    EXPECT_EQ(screen(), std::string(c.datum) + aborted) << c.text;
  }
}

TEST_F(Reader, StringOf260CharactersIsTooLong) {
  // 200 characters, the blank of the line end, 58 more: 259 in all.
  std::string text = "\"" + std::string(200, 's') + "\n" + std::string(58, 's');
  EXPECT_EQ(read(text + "\""), "\"" + std::string(200, 's') + " " + std::string(58, 's') + "\"");
  EXPECT_EQ(screen(), "");
  // One more character makes 260, and the whole read is given up instead of the string being cut
  // short.
  EXPECT_EQ(read(text + "s\""), "(FIN)");
  EXPECT_NE(screen().find("***> READER: identifier or string too long.\n"), std::string::npos);
}

// A 259-character line fills the line buffer with its blank; once that
// blank is taken the byte after the buffer no longer ends the text, yet the
// report shows the line and nothing after it.
TEST_F(Reader, ErrorOnAFullLineShowsOnlyTheLine) {
  // 6 + 252 + 1 = 259 characters. The c is the second datum after the dot, so the error is found
  // only at the very end of the line.
  std::string line = "(a . b" + std::string(252, ' ') + "c";
  ASSERT_EQ(line.size(), 259u);
  EXPECT_EQ(read(line + "\n)"), "(FIN)");
  EXPECT_EQ(screen(), "\n***> READER: right paren expected.\n\n" + line + " \n" +
                          std::string(260, ' ') + "^\n***> Error occurred on line 1 in file: in.l\n"
                          "***> READER: error in input stream, aborting read.\n");
}

TEST_F(Reader, ConsoleReads) {
  initstrm(0, "CONSOLE");
  dos::test::feed_keys("(a . b d)\n");
  // A failed console read returns NIL, where a file read would return (FIN).
  EXPECT_EQ(readconsole(), NIL);
  std::string out = screen();
  EXPECT_NE(out.find("***> Error occurred on line 0 in file: CONSOLE\n"
                     "***> READER: error in input stream, aborting read.\n"),
            std::string::npos)
      << out;
  // A fresh read starts on a fresh line; the rest of a datum's line is
  // dropped.
  initstrm(0, "CONSOLE");
  dos::test::feed_keys("(x) (y)\n(z)\n");
  EXPECT_EQ(show(readconsole()), "(X)");
  initstrm(0, "CONSOLE");
  EXPECT_EQ(show(readconsole()), "(Z)");
}

TEST_F(Reader, AbandonedReadLeavesNoLexicalLevelOpen) {
  EXPECT_EQ(read("(a rmacro b c)"), "(A RMACRO B C)");
  EXPECT_EQ(SD.sym.lexlevel, 0);
  // The text ends with two RMACRO forms still open; giving up the read must bring the level back
  // to 0 as a completed read does.
  EXPECT_EQ(read("(rmacro (rmacro x"), "(FIN)");
  EXPECT_EQ(SD.sym.lexlevel, 0);
  Ref before = SD.ev.argtop;
  read("(a b c . d e)");
  // The list is abandoned halfway, yet argtop must end exactly 4 above its start; a larger rise
  // would mean the aborted read left stack space taken.
  EXPECT_EQ(SD.ev.argtop, before + 4);
}

TEST_F(Reader, MoreThan255RmacroLevelsIsFatal) {
  std::string text;
  // A line break after every 20 forms keeps each line at 160 characters, within the line buffer.
  // The exit is checked in a child process, so the test program itself goes on.
  for (int i = 0; i < 256; i++) text += (i % 20 == 19) ? "(rmacro\n" : "(rmacro ";
  EXPECT_EXIT(read(text), ::testing::ExitedWithCode(1), "");
}

TEST_F(Reader, LexicalLevelEntriesAreCollectorRoots) {
  Ref kept = list({LOOKSYM("K")});
  Ref dropped = list({LOOKSYM("D")});
  clear_active(kept);
  clear_active(dropped);
  // With the level at 1, entry 1 is in use and entry 2 lies beyond it. Both lists were prepared
  // alike, so only the level decides which one survives the collection.
  SD.sym.lexlevel = 1;
  SD.rd.lextable[1] = kept;
  SD.rd.lextable[2] = dropped;
  gc();
  EXPECT_EQ(tag(kept), TAG_NODE);
  EXPECT_NE(tag(dropped), TAG_NODE);
  SD.sym.lexlevel = 0;
}

// Text of a list of n elements, 50 to a line.
std::string long_list(int n) {
  std::string text = "(";
  // Two characters per element make lines of 100, so the length of a line never becomes the reason
  // a read fails.
  for (int i = 0; i < n; i++) text += (i % 50 == 49) ? "e\n" : "e ";
  return text + ")";
}

TEST_F(Reader, LongListsNeedNoStack) {
  int n = stream_on(long_list(30000));
  Ref x = readstream(n);
  int count = 0;
  for (Ref p = x; tag(p) == TAG_NODE; p = cdr(p)) count++;
  EXPECT_EQ(count, 30000);
  // An empty screen shows that a long list is not taken for a deeply nested one.
  EXPECT_EQ(screen(), "");
}

TEST_F(Reader, ListLongerThanMemoryEndsCleanly) {
  EXPECT_EXIT(read(long_list(100000)), ::testing::ExitedWithCode(1), "");
}

// Runs the read on the interpreter's own stack, where the stack checks see
// the limit.
struct DeepRead {
  std::string text, result;
};
// Printing with show also happens on this stack and recurses once per nested list, so a result
// must be shallow enough to print as well as to read.
int run_deep(void* p) {
  DeepRead* d = static_cast<DeepRead*>(p);
  int n = stream_on(d->text);
  d->result = show(readstream(n));
  closestrm(n);
  return 0;
}

TEST_F(Reader, DeepNestingIsRefusedCleanly) {
  DeepRead d;
  // 4000 lines of 200 brackets ask for 800000 levels, with no line too long for the buffer.
  for (int i = 0; i < 4000; i++) d.text += std::string(200, '(') + "\n";
  nstack_run(run_deep, &d);
  EXPECT_EQ(d.result, "(FIN)");
  std::string out = screen();
  EXPECT_NE(out.find("\n***> READER: input nested too deeply.\n"), std::string::npos)
      << out.substr(0, 2000);
  EXPECT_NE(out.find("***> READER: error in input stream, aborting read.\n"), std::string::npos);
  // Nesting that fits reads, and the reader works on afterwards.
  d.text = std::string(200, '(') + "\nx\n" + std::string(200, ')');
  nstack_run(run_deep, &d);
  EXPECT_EQ(d.result, std::string(200, '(') + "X" + std::string(200, ')'));
}

// "#." inside "#." recurses through the scanner, not the list reader: the
// same clean refusal, never a stack overflow.
TEST_F(Reader, DeepSharpPointIsRefusedCleanly) {
  DeepRead d;
  for (int i = 0; i < 100000; i++) d.text += "#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.\n";
  d.text += "1\n";
  nstack_run(run_deep, &d);
  EXPECT_EQ(d.result, "(FIN)");
  std::string out = screen();
  EXPECT_NE(out.find("\n***> READER: input nested too deeply.\n"), std::string::npos)
      << out.substr(0, 2000);
  // Each "#." evaluates what follows it and so strips one quote: '''(a b) becomes ''(a b), then
  // '(a b), then (A B).
  d.text = "#.#.#.'''(a b)";
  nstack_run(run_deep, &d);
  EXPECT_EQ(d.result, "(A B)");
}

// With the stacks short (as in a break loop entered on an exhausted
// stack), a list is refused after its opening bracket was taken, so the
// faulty line is consumed; an atom still reads.
TEST_F(Reader, ShortStacksRefuseListsButReadAtoms) {
  Ref saved = SD.ev.argtop;
  // Puts argtop 64 below the machine stack pointer in the same segment, so almost no room is left
  // between them.
  SD.ev.argtop = mkref(refseg(saved), uint16_t(machine_sp() - 64));
  ASSERT_TRUE(stack_short());
  dos::test::feed_keys("(a b)\n'x\nt\n");
  // The quoted 'x is refused like a list, since it reads as (QUOTE X). Each answer belongs to its
  // own line; a refused line left in the input would upset the answers after it.
  for (const char* expect : {"NIL", "NIL", "T"}) {
    initstrm(0, "CONSOLE");
    EXPECT_EQ(show(readconsole()), expect);
  }
  SD.ev.argtop = saved;
  std::string out = screen();
  EXPECT_NE(out.find("(a b)\n\n***> READER: input nested too deeply.\n\n(a b) \n ^\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("'x\n\n***> READER: input nested too deeply.\n\n'x \n ^\n"),
            std::string::npos)
      << out;
}

TEST_F(Reader, RfrmstrReadsAStringsText) {
  // The text passes through a temporary file numbered by tmpcount, which is gone again afterwards.
  // Only the first datum is returned, so the c is ignored.
  EXPECT_EQ(show(RFRMSTR(textstr("(a\nb) c"))), "(A B)");
  EXPECT_FALSE(file_exists("TMP0.$$$"));
  EXPECT_EQ(SD.rd.tmpcount, 1);
  EXPECT_EQ(show(RFRMSTR(textstr("(a . b c)"))), "(FIN)");
  EXPECT_NE(screen().find("in file: TMP1.$$$\n"), std::string::npos);
  EXPECT_EQ(show(RFRMSTR(textstr(""))), "(FIN)");
  // Every stream slot but the console's must be free again, including after the failed read above.
  for (int i = 1; i < STREAM_SLOTS; i++) EXPECT_EQ(streamref(i), NULLREF);
}

TEST_F(Reader, RfrmstrNeverOverwritesAFile) {
  write_file("TMP0.$$$", "precious");
  write_file("TMP1.$$$", "also precious");
  EXPECT_EQ(show(RFRMSTR(textstr("x"))), "X");
  std::ifstream f("TMP0.$$$");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "precious");
  EXPECT_TRUE(file_exists("TMP1.$$$"));
  EXPECT_FALSE(file_exists("TMP2.$$$"));
  // Numbers 0 and 1 were passed over because their files exist, 2 was used and its file removed,
  // so the next number is 3.
  EXPECT_EQ(SD.rd.tmpcount, 3);
}

TEST_F(Reader, RfrmstrFailures) {
  // Takes every slot except 0, so that RFRMSTR cannot open a stream for its file.
  for (int i = 1; i < STREAM_SLOTS; i++) makestrm("CONSOLE");
  screen();
  EXPECT_EQ(RFRMSTR(textstr("x")), NIL);
  EXPECT_EQ(screen(),
            "***> makestrm(): max # of streams already open.\n"
            "***> RFRMSTR(): can't create file.\n");
  EXPECT_FALSE(file_exists("TMP0.$$$"));
  // Without this the error would enter the break loop; with it, the message itself comes back as
  // the value of RFRMSTR.
  errors_return_message();
  EXPECT_STREQ(host_ptr(str::chars(RFRMSTR(mkinteger(1)))), "***> RFRMSTR: arg not a string.\n");
}

// The form after "#." is evaluated while the list is being read, so its value 3 becomes the
// element.
TEST_F(Reader, SharpPointEvaluates) { EXPECT_EQ(read("(a #.(+ 1 2) b)"), "(A 3 B)"); }

TEST_F(Reader, ReadMacrosExpandTails) {
  Ref f = LOOKSYM("F");
  // (RMACRO (F) '(P Q)): every call expands to (P Q).
  atom::set_function(LOOKSYM("M"),
                     list({ressym(RS_RMACRO), list({f}),
                           list({ressym(RS_QUOTE), list({LOOKSYM("P"), LOOKSYM("Q")})})}));
  // A macro name inside a list takes the rest of that list as its call: m 1 is expanded like (m
  // 1), and the result (P Q) becomes the tail after LIST.
  EXPECT_EQ(read("(list m 1)"), "(LIST P Q)");
  EXPECT_EQ(read("(m 1)"), "(P Q)");
  // Both cases at once: (m 2) is a list of its own and gives the element (P Q), while the bare m 3
  // replaces the tail with P Q.
  EXPECT_EQ(read("(a (m 2) m 3)"), "(A (P Q) P Q)");
  EXPECT_EQ(read("(a . (m 2))"), "(A P Q)");
}

TEST_F(Reader, ReadMacroExpandingToQuoteIsAnError) {
  // Evaluating the macro's body removes the outer quote, so the expansion is the list (QUOTE X),
  // headed by a built-in symbol.
  Ref f = LOOKSYM("F");
  atom::set_function(LOOKSYM("M"),
                     list({ressym(RS_RMACRO), list({f}),
                           list({ressym(RS_QUOTE), list({ressym(RS_QUOTE), LOOKSYM("X")})})}));
  errors_return_message();
  // The value is ignored; only the reported message matters here.
  read("(m 1)");
  EXPECT_NE(screen().find(
                "***> READER: tried to access functional value of built-in symbol named: QUOTE"),
            std::string::npos);
}

}  // namespace
