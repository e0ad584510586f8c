// Evaluator benchmark: classic call-heavy programs in this dialect
// (Takeuchi, doubly recursive Fibonacci, a loop of GOs, list building and
// reversal), each run on a booted interpreter and timed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "builtins/vkinit_text.h"
#include "dos/nativestack.h"
#include "dos/testhooks.h"
#include "eval/eval.h"
#include "reader/load.h"
#include "session.h"
#include "support/machine.h"
#include "support/tempdir.h"
#include "symbols/strings.h"
#include "core/staticdata.h"
#include "toplevel/startup.h"

namespace {

// The loops use TAGBODY and GO, so they run without recursion however large N is. BUILD conses
// while counting down, so (BUILD 3) gives (1 2 3). Each turn of LISTS builds the list twice, once
// for REV above and once for REVERSE.
const char* const DEFINITIONS =
    "(PUTD 'TAK '(LAMBDA (X Y Z)\n"
    "  (COND ((< Y X) (TAK (TAK (- X 1) Y Z) (TAK (- Y 1) Z X) (TAK (- Z 1) X Y)))\n"
    "        (T Z))))\n"
    "(PUTD 'FIB '(LAMBDA (N)\n"
    "  (COND ((< N 2) N) (T (+ (FIB (- N 1)) (FIB (- N 2)))))))\n"
    "(PUTD 'COUNTDOWN '(LAMBDA (N)\n"
    "  (TAGBODY L (COND ((= N 0) (GO E))) (SETQ N (- N 1)) (GO L) E)))\n"
    "(PUTD 'BUILD '(LAMBDA (N)\n"
    "  (LET ((L NIL))\n"
    "    (TAGBODY B (COND ((= N 0) (GO E))) (SETQ L (CONS N L)) (SETQ N (- N 1)) (GO B) E)\n"
    "    L)))\n"
    "(PUTD 'REV '(LAMBDA (L)\n"
    "  (LET ((A NIL))\n"
    "    (TAGBODY R (COND ((NULL L) (GO E))) (SETQ A (CONS (CAR L) A)) (SETQ L (CDR L)) (GO R) E)\n"
    "    A)))\n"
    "(PUTD 'LISTS '(LAMBDA (K N)\n"
    "  (TAGBODY G (COND ((= K 0) (GO E)))\n"
    "    (SETQ K (- K 1)) (REV (BUILD N)) (REVERSE (BUILD N)) (GO G) E)))\n";

struct Program {
  const char* name;
  const char* form;
};
// (FIB 22) gives 17711 after 57313 calls of FIB, and (TAK 18 12 6) gives 7, so the printed values
// also show whether the evaluator computed correctly.
const Program PROGRAMS[] = {
    {"tak 18 12 6", "(TAK 18 12 6)"},
    {"fib 22", "(FIB 22)"},
    {"GO loop, 300000 turns", "(COUNTDOWN 300000)"},
    {"build+reverse 200 x 2000", "(LISTS 200 2000)"},
};

int run_file(void* name) {
  // The name is passed with double quotes around it, the same form the boot uses for its two
  // files.
  std::string quoted = std::string("\"") + static_cast<const char*>(name) + "\"";
  loadfile(textstr(quoted.c_str()), 1);
  return 0;
}

}  // namespace

int main() {
  if (!bench_boot(DEFINITIONS)) return 1;
  for (const Program& p : PROGRAMS) {
    // Written before the clock starts, so only loading the one-line file and evaluating its form
    // are timed.
    write_file("run.l", std::string(p.form) + "\n");
    auto t0 = std::chrono::steady_clock::now();
    nstack_run(run_file, const_cast<char*>("run.l"));
    auto t1 = std::chrono::steady_clock::now();
    std::string out = dos::test::take_output();
    std::string value;
    // Without its line ends the captured output fits on the program's row of the report.
    for (char c : out)
      if (c != '\r' && c != '\n') value += c;
    double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    std::printf("%-28s %9.1f ms   value %s\n", p.name, ms, value.c_str());
  }
  return 0;
}
