// The top level: start-up state, the initialisation file, the loop with its
// hooks, the error paths and the break loop, the keyboard interrupt and
// STATUS.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "dos/dos.h"
#include "dos/testhooks.h"
#include "support/lisp.h"
#include "support/tempdir.h"
#include "core/upcalls.h"
#include "toplevel/startup.h"
#include "core/staticdata.h"
#include "toplevel/diagnostics.h"

namespace {

bool has(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}


}  // namespace

TEST(Startup, SystemVariablesAndHandler) {
  ASSERT_TRUE(boot_machine());
  dos::test::capture_console(true);
  lisp_call([](void*) { startup(); }, nullptr);
  EXPECT_EQ(lisp_screen(), VERSION_LINE);
  for (int i = 0; i < ST_SLOTS; i++) EXPECT_EQ(SD.sys.status[i], i == ST_DISPLACE ? T : NIL) << i;
  EXPECT_EQ(SD.sys.breaklevel, 0);
  EXPECT_EQ(SD.sys.kbdflag, 0);
  EXPECT_STREQ(SD.pr.floatfmt, "%g ");
  Ref root = SD.sym.root;
  EXPECT_EQ(SD.sym.curdir, root);
  EXPECT_EQ(atom::parent(root), root);
  EXPECT_EQ(atom::kind(root), ressym(RS_DEXPR));
  EXPECT_STREQ(host_ptr(str::chars(atom::pname(root))), "/");
  EXPECT_FALSE(is_active(root));
  EXPECT_EQ(SD.sym.keydir, NULLREF);
  EXPECT_EQ(SD.sym.constmark, NULLREF);
  EXPECT_EQ(SD.sym.searchlist, NIL);
  EXPECT_EQ(SD.ev.topframe, NULLREF);
  EXPECT_EQ(SD.ev.argtop, mkref(SS_PARA, 0));
  EXPECT_EQ(SD.ev.throwval, NIL);
  EXPECT_EQ(SD.ev.transval, NIL);
  EXPECT_NE(SD.st.table[0], NULLREF);
  // The Ctrl-Break vector only raises the flag.
  dos::get_vector(0x23)();
  EXPECT_EQ(SD.sys.kbdflag, 1);
}


// Boots a machine, runs start-up and reads the initialisation file of the
// current directory; 1 when it was loaded.
int boot_and_read_init() {
  EXPECT_TRUE(boot_machine());
  dos::test::capture_console(true);
  static int loaded;
  lisp_call([](void*) {
    startup();
    loaded = read_init_file();
  }, nullptr);
  return loaded;
}

TEST(Startup, InitFileFromCurrentDirectory) {
  ASSERT_TRUE(enter_temp_dir("vktop"));
  FILE* f = fopen("vkinit.l", "w");
  fputs("(SETQQ INITED YES)\n", f);
  fclose(f);
  int loaded = boot_and_read_init();
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(lisp_screen(), std::string(VERSION_LINE) + "\nreading initialization files...\n");
  EXPECT_EQ(lisp_run("INITED\n"), "\n->INITED\n\nYES \n->");
}

TEST(Startup, MissingInitFileStartsBare) {
  ASSERT_TRUE(enter_temp_dir("vktop"));
  int loaded = boot_and_read_init();
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(lisp_screen(), std::string(VERSION_LINE) +
                               "\nreading initialization files...\n"
                               "unable to open vkinit.l\n"
                               "***> INITIALIZER: unable to read the file 'vkinit.l'\n");
  // Nothing is bound: CAR is an unknown function.
  EXPECT_TRUE(has(lisp_run("(CAR '(A))\n"), "\"***> APPLY: function \" CAR \"is unbound\""));
}

TEST(Loop, PromptsReadsEvaluatesPrints) {
  lisp_boot();
  EXPECT_EQ(lisp_run("(CAR '(A B))\n'X\n"), "\n->(CAR '(A B))\n\nA \n->'X\n\nX \n->");
}

TEST(Loop, ToplevelHookTakesOverUntilCleared) {
  lisp_boot();
  // H1 hands over to H2, which gives the loop back: no prompt in between.
  lisp_eval("(PUTD 'H1 '(LAMBDA () (STATUS 0 'H2) (PRINC \"one\")))\n"
            "(PUTD 'H2 '(LAMBDA () (STATUS 0 NIL) (PRINC \"two\")))\n");
  EXPECT_EQ(lisp_run("(STATUS 0 'H1)\n'BACK\n"),
            "\n->(STATUS 0 'H1)\n\nH1 onetwo\n->'BACK\n\nBACK \n->");
}

TEST(Loop, EvalHookClearedBeforeEachRead) {
  lisp_boot();
  lisp_eval("(PUTD 'EH '(NLAMBDA (X) (QUOTE HOOKED)))\n");
  std::string screen = lisp_run("(LET () (STATUS 4 'EH) (CAR '(A)))\n(CAR '(B))\n");
  EXPECT_TRUE(has(screen, "\nHOOKED \n->")) << screen;
  EXPECT_TRUE(has(screen, "(CAR '(B))\n\nB \n->")) << screen;
  EXPECT_EQ(SD.sys.status[ST_EVAL_HOOK], NIL);
}

TEST(BreakLoop, LevelsPromptsAndMessageBeforeEachPrompt) {
  lisp_boot();
  std::string screen = lisp_run("(CDR 5)\n'A\n(CAR 6)\n");
  EXPECT_EQ(screen,
            "\n->(CDR 5)\n"
            "\n\"***> CDR: argument is atomic.\" \n<1 >: 'A\n"
            "\nA \n\"***> CDR: argument is atomic.\" \n<1 >: (CAR 6)\n"
            "\n\"***> CAR: arg is atomic.\" \n<2 >: ");
  EXPECT_EQ(SD.sys.breaklevel, 2);
}

TEST(BreakLoop, ThrowRestartsTheBreakLoopOrReachesTheTop) {
  lisp_boot();
  // A THROW to the break label (NIL) restarts the innermost break loop.
  std::string screen = lisp_run("(BREAK 'B1)\n(THROW NIL 1)\n");
  EXPECT_EQ(screen, "\n->(BREAK 'B1)\n\nB1 \n<1 >: (THROW NIL 1)\n\nB1 \n<1 >: ");
  // With a break label set, a THROW to a catch at the top level passes the
  // break frame and ends the break loop there.
  screen = lisp_run("(STATUS 9 'BRK)\n(CATCH 'TOP (CDR 5))\n(THROW TOP 7)\n'NEXT\n");
  EXPECT_TRUE(has(screen, "<2 >: (THROW TOP 7)\n\n7  \n->'NEXT\n\nNEXT \n->")) << screen;
}

TEST(ErrorPath, HookValueReplacesTheFailedResult) {
  lisp_boot();
  lisp_eval("(PUTD 'EH '(LAMBDA (M) M))\n(STATUS 3 'EH)\n");
  // error: the hook gets the message as a string; error3: the list of parts.
  EXPECT_EQ(lisp_eval("(CDR 5)\nUNSET-VAR\n"),
            "***> CDR: argument is atomic.\n"
            "(***> EVAL: variable  UNSET-VAR  is unbound )\n");
  EXPECT_EQ(SD.sys.breaklevel, 0);
}

TEST(ErrorPath, ErrorLabelWithAndWithoutReceiver) {
  lisp_boot();
  lisp_eval("(STATUS 13 'LBL)\n");
  // Received: the message once, then the catch yields NIL; no break loop.
  EXPECT_EQ(lisp_run("(CATCH 'LBL (CDR 5) 'NOT-HERE)\n"),
            "\n->(CATCH 'LBL (CDR 5) 'NOT-HERE)\n"
            "\n\"***> CDR: argument is atomic.\" \nNIL  \n->");
  // Not received: the break loop with the message, no endless throwing.
  std::string screen = lisp_run("(CDR 5)\n");
  EXPECT_EQ(screen, "\n->(CDR 5)\n\n\"***> CDR: argument is atomic.\" \n<1 >: ");
  // Inside a break loop its frame receives the label: the loop restarts.
  screen = lisp_run("(CAR 5)\n");
  EXPECT_EQ(screen, "\n->(CAR 5)\n\n\"***> CAR: arg is atomic.\" \n<2 >: ");
}

TEST(Diagnostics, WarningPlainMessageAndSentinel) {
  lisp_boot();
  static Ref r1, r2;
  static int intact, broken;
  lisp_call([](void*) {
    r1 = warning("***> W: first.\n");
    plainmsg("plain\n");
    intact = memsentinel("tripped\n");
    wr8(comm::AREA, 3, uint8_t(rd8(comm::AREA, 3) ^ 0x55));
    broken = memsentinel("tripped\n");
    wr8(comm::AREA, 3, uint8_t(rd8(comm::AREA, 3) ^ 0x55));
  }, nullptr);
  EXPECT_EQ(r1, T);
  EXPECT_EQ(intact, 1);
  EXPECT_EQ(broken, 0);
  EXPECT_EQ(lisp_screen(), "***> W: first.\nplain\ntripped\n");
  // With a warning hook the hook takes the message and gives the result.
  lisp_eval("(PUTD 'WH '(LAMBDA (M) (QUOTE SEEN)))\n(STATUS 7 'WH)\n");
  lisp_call([](void*) { r2 = warning("***> W: second.\n"); }, nullptr);
  EXPECT_STREQ(host_ptr(str::chars(atom::pname(r2))), "SEEN");
  EXPECT_EQ(lisp_screen(), "");
}

TEST(Diagnostics, KeyboardServiceWithoutReceiver) {
  lisp_boot();
  static Ref r;
  SD.sys.kbdflag = 3;
  lisp_call([](void*) { r = kbdservice(); }, nullptr);
  EXPECT_EQ(r, NIL);
  EXPECT_EQ(SD.sys.kbdflag, 2);
}

TEST(Status, ReadAndSetByNumber) {
  lisp_boot();
  lisp_eval("(PUTD 'EH '(LAMBDA (M) M))\n(STATUS 3 'EH)\n");
  struct Case {
    const char* form;
    const char* shown;
  } cases[] = {
      {"(STATUS 2)", "T "},
      {"(STATUS 0)", "NIL "},
      {"(STATUS 14 T)", "T "},
      {"(STATUS 14)", "***> STATUS: unimplemented case.\n"},
      {"(STATUS 'X)", "***> STATUS: 1st arg must be an integer.\n"},
      {"(STATUS -1 1)", "***> STATUS: 1st arg must be >= 0\n"},
      {"(STATUS -1)", "***> STATUS: unimplemented case.\n"},
      {"(STATUS 15 1)", "***> STATUS: illegal value.\n"},
      {"(STATUS 100 5)", "***> STATUS: 2nd arg must be a symbol.\n"},
      {"(STATUS 150 'X)", "***> status: unimplemented case.\n"},
      {"(STATUS 202 77)", "77 "},
      {"(STATUS 202)", "77 "},
      {"(STATUS 202 'X)", "***> STATUS: 2nd arg must be an integer.\n"},
      {"(STATUS 250 1)", "***> STATUS: unimplemented case.\n"},
      {"(STATUS 300 1)", "***> STATUS: 2nd arg must be a flonum.\n"},
      {"(STATUS 300 1.5)", "***> STATUS: unimplemented case.\n"},
      {"(STATUS 400 'X)", "***> STATUS: 2nd arg must not be atomic.\n"},
      {"(STATUS 450 '(X))", "***> status: unimplemented case.\n"},
      {"(STATUS 500 \"%.2f \")", "T "},
      {"(STATUS 500)", "%.2f "},
      {"(STATUS 500 5)", "***> STATUS: 2nd arg must be a string.\n"},
      {"(STATUS 550 \"x\")", "***> status: unimplemented case.\n"},
      {"(STATUS 600 1)", "***> STATUS: unimplemented case.\n"},
      {"(STATUS 65738)", "77 "},  // 65536 + 202 addresses 202
      {"(STATUS 200 0)", "0 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lisp_eval((std::string(c.form) + "\n").c_str()), std::string(c.shown) + "\n")
        << c.form;
  EXPECT_EQ(SD.sys.spare, 77);
  EXPECT_STREQ(SD.pr.floatfmt, "%.2f ");
}
