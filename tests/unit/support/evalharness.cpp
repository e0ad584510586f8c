// The evaluator tests' Lisp session: reading a text datum by datum,
// evaluating and printing each value.
#include "support/evalharness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "dos/testhooks.h"
#include "eval/eval.h"
#include "eval/frames.h"
#include "printer/printer.h"
#include "reader/reader.h"
#include "streams/streams.h"
#include "support/lisp.h"
#include "support/tempdir.h"
#include "symbols/lists.h"
#include "symbols/symtab.h"
#include "core/roots.h"
#include "core/staticdata.h"

namespace evh {

// Output printed before a show() is kept for the next output().
std::string pending;

namespace {

std::string strip_cr(std::string s) {
  std::string r;
  for (char c : s)
    if (c != '\r') r += c;
  return r;
}

// Tests hold the values they get back while they evaluate further texts:
// the last values stay alive in a list kept in a host root (core/roots.h),
// which the collector marks and a drill translates. The collect-always
// build, where a collection may come at any allocation, keeps the last
// eight.
#ifdef VESKAN_GC_STRESS
constexpr int KEPT_VALUES = 8;
#else
constexpr int KEPT_VALUES = 1;
#endif
RefWord g_kept;
void keep(Ref v) {
  Ref kept = CONS(v, g_kept);
  g_kept = kept;
  Ref p = kept;
  for (int i = 1; i < KEPT_VALUES && is_list_cell(cdr(p)); i++) p = cdr(p);
  set_cdr(p, NIL);
}

// Reads every datum of the file and evaluates it; prints the values when
// asked. The last value is left in *last.
struct RunArgs {
  const char* file;
  bool print;
  bool evaluate;  // false: each datum is its own value
  Ref last;
};

void run_file(void* p) {
  RunArgs* a = static_cast<RunArgs*>(p);
  int n = makestrm(a->file);
  if (n == 0) return;
  wr16(streamref(n), fcb::LINENO, 0);
  a->last = NIL;
  Ref saved = SD.ev.argtop;
  for (;;) {
    SD.ev.argtop = saved;
    initstrm(n, a->file);
    SD.sym.lexlevel = 0;
    Ref x = readstream(n);
    SD.sym.lexlevel = 0;
    if (is_list_cell(x) && car(x) == ressym(RS_FIN)) break;  // end of the text
    Ref v = a->evaluate ? eval(x) : x;
    a->last = v;
    keep(v);
    if (a->print) {
      PRNTOBJ(v, 1);
      PRNTCHR('\n');
    }
  }
  closestrm(n);
}

int seq = 0;

Ref eval_text(const std::string& text, bool print, bool evaluate = true) {
  char name[32];
  std::snprintf(name, sizeof name, "t%d.l", seq++);
  {
    std::ofstream f(name, std::ios::binary);
    f << text << "\n";
  }
  RunArgs a{name, print, evaluate, NIL};
  lisp_call(run_file, &a);
  std::remove(name);
  return a.last;
}

}  // namespace

void boot() {
  ASSERT_TRUE(enter_temp_dir("vkeval"));
  lisp_boot();
  g_kept = NIL;
  add_host_root(&g_kept);
  Ref hook = eval_text("(QUOTE (LAMBDA (M) (PRINC M) (QUOTE ERR)))", false);
  SD.sys.status[ST_ERROR_HOOK] = hook;
  SD.ev.argtop = SD.ev.argbase;
  dos::test::take_output();
  pending.clear();
}

std::string run(const std::string& text) {
  eval_text(text, true);
  return output();
}

Ref value(const std::string& text) { return eval_text(text, false); }

Ref read(const std::string& text) { return eval_text(text, false, false); }

Ref sym(const char* name) { return LOOKSYM(name); }


std::string show(Ref x) {
  pending += dos::test::take_output();
  PRNTOBJ(x, 1);
  return strip_cr(dos::test::take_output());
}

std::string output() {
  std::string r = strip_cr(pending + dos::test::take_output());
  pending.clear();
  return r;
}

void expect_quiet_values(const ValueCase* cases, size_t n) {
  for (size_t i = 0; i < n; i++) {
    EXPECT_EQ(val(cases[i].expr), datum(cases[i].expect)) << cases[i].expr;
    EXPECT_EQ(output(), "") << cases[i].expr;
  }
}

void expect_runs_leave_garbage(const char* run) {
  const std::string counts = val(std::string("(LIST (") + run + ") (" + run + ") (" + run + "))");
  long a = 0, b = 0, c = 0;
  ASSERT_EQ(std::sscanf(counts.c_str(), "(%ld %ld %ld", &a, &b, &c), 3) << counts;
  EXPECT_EQ(b, a - 1) << counts;
  EXPECT_EQ(c, b - 1) << counts;
}

}  // namespace evh
