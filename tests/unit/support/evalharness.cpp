// The evaluator tests' Lisp session: boot, builtin binding and a
// read-eval-print run over a text.
#include "support/evalharness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "builtins/catalogue.h"
#include "dos/nativestack.h"
#include "dos/testhooks.h"
#include "eval/eval.h"
#include "eval/control.h"
#include "eval/frames.h"
#include "memory/cells.h"
#include "printer/printer.h"
#include "reader/reader.h"
#include "streams/streams.h"
#include "support/machine.h"
#include "symbols/directories.h"
#include "symbols/lists.h"
#include "symbols/symtab.h"
#include "symbols/sysatoms.h"
#include "toplevel/staticdata.h"
#include "toplevel/startup.h"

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

// Reads every datum of the file and evaluates it; prints the values when
// asked. The last value is left in *last.
struct RunArgs {
  const char* file;
  bool print;
  Ref last;
};

int run_file(void* p) {
  RunArgs* a = static_cast<RunArgs*>(p);
  int n = makestrm(a->file);
  if (n == 0) return 1;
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
    Ref v = eval(x);
    a->last = v;
    if (a->print) {
      PRNTOBJ(v, 1);
      PRNTCHR('\n');
    }
  }
  closestrm(n);
  return 0;
}

int seq = 0;

Ref eval_text(const std::string& text, bool print) {
  char name[32];
  std::snprintf(name, sizeof name, "t%d.l", seq++);
  {
    std::ofstream f(name, std::ios::binary);
    f << text << "\n";
  }
  RunArgs a{name, print, NIL};
  nstack_run(run_file, &a);
  std::remove(name);
  return a.last;
}

int boot_on_nstack(void*) {
  startup();
  // Until start-up sets the printer state itself.
  SD.pr.capture = 0;
  SD.pr.escape = 0;
  // Every builtin under its name, as the initialisation file binds them.
  for (int i = 0; i < builtin_count(); i++) {
    const BuiltinDef* d = builtin_at(i);
    Ref s = GLOBSYM(d->name);
    Ref def = CONS(ressym(d->kind), protect(mkinteger(int32_t(designator_of(i)))));
    atom::set_function(s, def);
    DEACTIVE(def);
  }
  Ref keys = GLOBSYM("KEYS");
  MCD(keys);
  INITOTHR();
  INITKEYS();
  INITLKEY();
  INITTYPE();
  CD(SD.sym.root);
  SD.sym.searchlist = CONS(keys, NIL);
  DEACTIVE(SD.sym.searchlist);
  SD.ev.argtop = SD.ev.argbase;
  return 0;
}

}  // namespace

void boot() {
  char dir[] = "/tmp/vkevalXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  ASSERT_TRUE(boot_machine());
  dos::test::capture_console(true);
  nstack_run(boot_on_nstack, nullptr);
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

}  // namespace evh
