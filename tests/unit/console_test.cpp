// Console line input and file lines: the keyboard line editor driven through
// its key source, fileline and fetchline on files with every kind of line
// end, long lines, Ctrl-Z, the continuation prompt and the "!" escape.
#include <cstring>
#include <vector>

#include "reader/console.h"
#include "reader/reader.h"
#include "memtest.h"
#include "reader_fixture.h"
#include "symbols/symtab.h"

using namespace rtest;

namespace {

class Console : public ::testing::Test {
 protected:
  void SetUp() override { boot_lisp(); }
  // One edited line from the fed keys; the echo is left in output().
  std::string edit(const std::string& keys) {
    dos::test::feed_keys(keys);
    char buf[80];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(conread(buf, 80), buf);
    return buf;
  }
};

TEST_F(Console, EditorKeepsPrintableKeysAndEchoes) {
  EXPECT_EQ(edit("abc\n"), "abc");
  EXPECT_EQ(output(), "abc\r\n\r");
  EXPECT_EQ(edit("abc\b\bxy\n"), "axy");
  EXPECT_EQ(output(), "abc\b \b\b \bxy\r\n\r");
  // Backspace on an empty line and other control keys give no echo.
  EXPECT_EQ(edit("\b\x03\x1a\x01q\n"), "q");
  EXPECT_EQ(output(), "q\r\n\r");
}

TEST_F(Console, ExtendedKeyInsertsItsScanCode) {
  EXPECT_EQ(edit("\x1b[Ax\x1b[B\n"), "HxP");
}

TEST_F(Console, SeventyEightCharactersFitTheSeventyNinthRestarts) {
  std::string full(78, 'a');
  EXPECT_EQ(edit(full + "\n"), full);
  output();
  EXPECT_EQ(edit(std::string(79, 'b') + "ok\n"), "ok");
  std::string out = rtest::screen();
  EXPECT_NE(out.find(std::string(79, 'b') + "\nYour input was longer than 79 characters. Repeat:\n"),
            std::string::npos)
      << out;
}

// Every line fetchline delivers from a file, up to and including the first
// end-of-file line, with the line count after each.
struct Fetched {
  std::vector<std::string> lines;
  std::vector<int> counts;
};
Fetched fetch_all(const std::string& bytes) {
  Ref s = streamref(stream_on(bytes));
  Fetched f;
  for (int i = 0; i < 20; i++) {
    EXPECT_EQ(fetchline(s), 1);
    const char* lb = host_ptr(fcb::line(s));
    f.lines.push_back(std::string(lb, strnlen(lb, fcb::LINE_BYTES + 1)));
    f.counts.push_back(rd16(s, fcb::LINENO));
    if (f.lines.back() == " \x1a") break;
  }
  return f;
}

TEST_F(Console, LineEndsOfEveryForm) {
  const std::vector<std::string> expect = {"ab ", "cd ", " \x1a"};
  for (const char* bytes : {"ab\ncd\n", "ab\rcd\r", "ab\r\ncd\r\n", "ab\n\n\r\n\rcd", "ab\rcd"}) {
    Fetched f = fetch_all(bytes);
    EXPECT_EQ(f.lines, expect) << bytes;
    EXPECT_EQ(f.counts, (std::vector<int>{1, 2, 3})) << bytes;
  }
}

TEST_F(Console, EmptyLinesAtTheStartGiveOneBlankLine) {
  Fetched f = fetch_all("\n\n\nab\n");
  EXPECT_EQ(f.lines, (std::vector<std::string>{" ", "ab ", " \x1a"}));
}

TEST_F(Console, CtrlZEndsTheFileAndEndOfFileRepeats) {
  Fetched f = fetch_all("ab\x1a(never)\n");
  EXPECT_EQ(f.lines, (std::vector<std::string>{"ab ", " \x1a"}));
  f = fetch_all("");
  EXPECT_EQ(f.lines, (std::vector<std::string>{" \x1a"}));
  // Reading on past the end keeps giving end-of-file lines.
  Ref s = streamref(stream_on("x"));
  for (int i = 0; i < 3; i++) fetchline(s);
  EXPECT_STREQ(host_ptr(fcb::line(s)), " \x1a");
}

TEST_F(Console, LongFileLines) {
  std::string l259(259, 'a'), l260(260, 'b'), l300 = std::string(260, 'c') + std::string(40, 'd');
  Fetched f = fetch_all(l259 + "\n" + l260 + "\nnext\n" + l300 + "\n");
  ASSERT_EQ(f.lines.size(), 4u);
  EXPECT_EQ(f.lines[0], l259 + " ");
  EXPECT_EQ(f.lines[1], "next ");
  EXPECT_EQ(f.lines[2], std::string(40, 'd') + " ");
  EXPECT_EQ(f.counts, (std::vector<int>{1, 3, 5, 6}));
}

// Reading a datum from a file whose last line has no line end.
TEST_F(Console, LastLineWithoutLineEnd) {
  int n = stream_on("(a\n b)");
  EXPECT_EQ(show(readstream(n)), "(A B)");
}

TEST_F(Console, ReadErrorOfTheFileAbandonsTheRead) {
  int n = stream_on("(a b)");
  fcb::set_handle(streamref(n), 999);
  EXPECT_EQ(show(readstream(n)), "(FIN)");
  EXPECT_EQ(rtest::screen(),
            "\n***> READER: error in input stream.\n\n\x1a\n^\n"
            "***> Error occurred on line 1 in file: in.l\n"
            "***> READER: error in input stream, aborting read.\n");
}

TEST_F(Console, ContinuationPromptWhileAListIsOpen) {
  initstrm(0, "CONSOLE");
  dos::test::feed_keys("(a\nb)\n");
  EXPECT_EQ(show(readconsole()), "(A B)");
  EXPECT_EQ(output().find("1 ->"), std::string::npos);
  SD.sys.status[ST_CONT_PROMPT] = T;
  initstrm(0, "CONSOLE");
  dos::test::feed_keys("(a\n\nb)\n");
  EXPECT_EQ(show(readconsole()), "(A B)");
  EXPECT_EQ(output(), "(a\r\n\r1 ->\r\n\r1 ->b)\r\n\r");
  EXPECT_EQ(rd16(streamref(0), fcb::LINENO), 0);
}

TEST_F(Console, EscapeRunsTheCommandAndTheReadGivesT) {
  initstrm(0, "CONSOLE");
  dos::test::feed_keys("!echo hi > out.txt\n");
  EXPECT_EQ(readconsole(), T);
  std::ifstream f("out.txt");
  std::string text;
  std::getline(f, text);
  EXPECT_EQ(text, "hi");
}

TEST_F(Console, EscapeLoadsAndDeletesRetouch) {
  initstrm(0, "CONSOLE");
  dos::test::feed_keys("!echo '(PUTD (QUOTE ZZ) (QUOTE 5))' > RETOUCH.L\n");
  EXPECT_EQ(readconsole(), T);
  EXPECT_FALSE(file_exists("RETOUCH.L"));
  Ref def = atom::function(LOOKSYM("ZZ"));
  ASSERT_EQ(tag(def), TAG_INTEGER);
  EXPECT_EQ(int_value(def), 5);
}

TEST_F(Console, PrintstrGoesThroughThePrinterAndFatalEnds) {
  printstr("a\nb");
  EXPECT_EQ(output(), "a\n\rb");
  EXPECT_EXIT(fatal(1, "bye\n"), ::testing::ExitedWithCode(1), "");
}

// A fatal message raised while a print into a string is capturing output
// still reaches the screen.
TEST_F(Console, FatalDuringCaptureStillShowsItsMessage) {
  Outcome o = in_child([] {
    dos::test::capture_console(false);
    Ref buf = mkstring(100);
    SD.pr.capbase = str::text(buf);
    SD.pr.caplen = 0;
    SD.pr.capture = 1;
    fatal(1, "bye\n");
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "bye\n");
}

}  // namespace
