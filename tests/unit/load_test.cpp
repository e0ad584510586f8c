// LOAD and LOADV: one expression per line, files without a final line end,
// (FIN), syntax errors with their line numbers, double quotes in names,
// missing files and bad arguments.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include "reader/load.h"
#include "support/lisp.h"
#include "support/tempdir.h"
#include "symbols/strings.h"
#include "core/staticdata.h"

namespace {

void write_file(const char* name, const std::string& text) {
  FILE* f = fopen(name, "w");
  ASSERT_NE(f, nullptr);
  fputs(text.c_str(), f);
  fclose(f);
}

class Load : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(enter_temp_dir("vkload"));
    lisp_boot();
    // Errors give their message as the value instead of a break loop.
    lisp_eval("(PUTD 'EH '(LAMBDA (M) M))\n(STATUS 3 'EH)\n");
  }
};

// Runs loadfile on a name given as C++ text, on the native stack.
Ref load_named(const char* name, int echo) {
  static const char* n;
  static int e;
  static Ref r;
  n = name;
  e = echo;
  lisp_call([](void*) { r = loadfile(textstr(n), e); }, nullptr);
  return r;
}

}  // namespace

TEST_F(Load, WhatIsEvaluated) {
  struct Case {
    const char* file;
    const char* shown;  // LOADV's screen, its own result T included
  } cases[] = {
      {"(QUOTE A)\n(QUOTE B)\n", "A\nB\nT \n"},
      {"(QUOTE A) (QUOTE B)\n", "A\nT \n"},                  // the rest of the line is skipped
      {"(QUOTE A)\n(QUOTE B)", "A\nB\nT \n"},                // no final line end
      {"", "T \n"},                                          // empty file
      {"(QUOTE A)\n(QUOTE B)\n(FIN)\n(QUOTE C)\n", "A\nB\nT \n"},
      {"(QUOTE\n  A)\n(QUOTE B)\n", "A\nB\nT \n"},           // a datum over two lines
      {"; comment\n\n(QUOTE A)\n", "A\nT \n"},
  };
  for (const Case& c : cases) {
    write_file("f.l", c.file);
    EXPECT_EQ(lisp_eval("(LOADV \"f.l\")\n"), c.shown) << c.file;
  }
  // LOAD prints nothing of its own.
  write_file("f.l", "(QUOTE A)\n(SETQQ LOADED YES)\n");
  EXPECT_EQ(lisp_eval("(LOAD \"f.l\")\nLOADED\n"), "T \nYES\n");
}

TEST_F(Load, SyntaxErrorEndsTheLoadWithItsLineNumber) {
  write_file("bad.l", "(QUOTE A)\n\n\n)\n(QUOTE C)\n");
  std::string screen = lisp_eval("(LOADV \"bad.l\")\n");
  EXPECT_EQ(screen.substr(0, 2), "A\n") << screen;
  EXPECT_NE(screen.find("***> Error occurred on line 2 in file: bad.l\n"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("***> READER: error in input stream, aborting read.\n"),
            std::string::npos);
  EXPECT_EQ(screen.find("C\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.substr(screen.size() - 4), "\nT \n");
  for (int n = 1; n < STREAM_SLOTS; n++) EXPECT_EQ(SD.st.table[n], NULLREF) << n;
}

TEST_F(Load, NamesAndTheirQuotes) {
  write_file("f.l", "(QUOTE SEEN)\n");
  write_file("a-rather-long-file-name.l", "(QUOTE LONG)\n");
  struct Case {
    const char* name;
    bool loaded;
    const char* shown;
  } cases[] = {
      {"f.l", true, "SEEN\n"},
      {"\"f.l\"", true, "SEEN\n"},
      {"f\".l", true, "SEEN\n"},                        // a quote anywhere is dropped
      {"\"\"f.l", false, "unable to open \"f.l\n"},     // two quotes leave one
      {"a-rather-long-file-name.l", true, "LONG\n"},
      {"nofile.l", false, "unable to open nofile.l\n"},
      {"", false, "unable to open \n"},
  };
  for (const Case& c : cases) {
    Ref r = load_named(c.name, 1);
    EXPECT_EQ(r, c.loaded ? T : NIL) << c.name;
    EXPECT_EQ(lisp_screen(), c.shown) << c.name;
  }
  std::string huge(200, 'x');
  EXPECT_EQ(load_named(huge.c_str(), 0), NIL);
  EXPECT_EQ(lisp_screen(), "unable to open " + huge + "\n");
}

TEST_F(Load, BadArgumentsAndMissingFile) {
  EXPECT_EQ(lisp_eval("(LOAD 5)\n(LOADV '(A))\n(LOAD)\n(LOAD \"missing.l\")\n"),
            "***> LOAD or LOADV: arg not a string.\n\n"
            "***> LOAD or LOADV: argument not atomic.\n\n"
            "***> LOAD or LOADV: arg not a string.\n\n"
            "unable to open missing.l\nNIL \n");
}

TEST_F(Load, ArgumentStackRestored) {
  write_file("f.l", "(QUOTE (A B C))\n(QUOTE (D E))\n");
  static Ref before, after;
  lisp_call([](void*) {
    before = SD.ev.argtop;
    loadfile(textstr("f.l"), 0);
    after = SD.ev.argtop;
  }, nullptr);
  EXPECT_EQ(after, before + 4);  // only the name's string, protected by textstr
}

TEST_F(Load, StreamOfAnAbandonedLoadIsClosedAtTheTopLevel) {
  write_file("err.l", "(QUOTE A)\n(CAR 5)\n(QUOTE NOT-REACHED)\n");
  write_file("ok.l", "(QUOTE FINE)\n");
  lisp_eval("(STATUS 3 NIL)\n(STATUS 9 'BRK)\n");
  // More abandoned loads than there are stream slots, in one session.
  std::string keys;
  for (int i = 0; i < STREAM_SLOTS + 5; i++) keys += "(CATCH 'TOP (LOADV \"err.l\"))\n(THROW TOP 1)\n";
  keys += "(LOADV \"ok.l\")\n";
  std::string screen = lisp_run(keys.c_str());
  EXPECT_EQ(screen.find("NOT-REACHED"), std::string::npos) << screen;
  EXPECT_NE(screen.find("FINE\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("max # of streams"), std::string::npos) << screen;
}
