// Fuzz target of the evaluator: the bytes choose forms from a small grammar
// of this dialect (atoms and quoted data, list, arithmetic, string and
// property-list builtins, variables, LET, COND and IF, CATCH and THROW,
// BLOCK and RETURN, TAGBODY and GO, LOOP, functions and macros defined and
// called, mapping, multiple values, RFRMSTR reading "#." forms, printing
// into strings). The forms are written as text, one per line, and read and
// evaluated one by one as LOAD does, each inside a CATCH of a label of the
// target's own. Errors come back as values through the error hook. A timer
// raises the keyboard-interrupt flag now and then, with that label as the
// break label, so that a form that runs on without end is thrown out of, as
// Ctrl-C would; it also unwinds reads, prints and calls at random points.
// Builtins that end the program, write images, run commands or read files
// or the console are not in the grammar, nor those that make circular lists.
#include <sys/time.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/attention.h"
#include "core/staticdata.h"
#include "eval/eval.h"
#include "fuzz_machine.h"
#include "reader/reader.h"
#include "streams/streams.h"
#include "symbols/symtab.h"

namespace {

constexpr size_t MAX_INPUT = 512;
constexpr int MAX_FORMS = 16, MAX_DEPTH = 6;
// A form stops growing once its line is this long (what is open still
// closes after it); a line longer than 259 characters is dropped.
constexpr size_t MAX_LINE = 150;
// An input stops once the timer has fired this often (some 10 ms apart).
constexpr int MAX_TICKS = 20;
const char* const INPUT_FILE = "fuzz.l";
const char* const STOP = "%FUZZ-STOP";

const char* const ATOMS[] = {"0", "1", "2", "7", "-3", "1.5", "-0.25", "NIL", "T", "A", "B", "C",
                             "X", "Y", "F", "\"S\"", "\"AB\"", "\"\"", "'L1", "'B1"};
const char* const VARS[] = {"A", "B", "C", "X", "Y"};
const char* const UNARY[] = {
    "CAR", "CDR", "CADR", "CDDR", "REVERSE", "LENGTH", "LAST", "ATOM", "CONSP", "LISTP", "NULL",
    "NUMBERP", "ZEROP", "SYMBOLP", "STRINGP", "INTEGERP", "FLOATP", "TRUE-LISTP", "COPY-TREE",
    "COPYLIST", "TYPE-OF", "STRLEN", "LSTRLEN", "SYMBOL-NAME", "EXPLODE", "IMPLODE-TO-STRING",
    "PRNTSTR", "FLATSIZE", "BOUNDP", "FBOUNDP", "GETD", "PLIST", "VALUES-LIST", "EVAL",
    "MACROEXPAND", "RFRMSTR", "STRING-TO-SYMBOL", "MAKE-SYMBOL", "GENSTRING", "PRINC", "RETURN"};
const char* const BINARY[] = {
    "CONS", "APPEND", "MEMBER", "MEMQ", "REMOVE", "EQ", "EQL", "EQUAL", "NEQ", "+", "-", "*",
    "DIV", "MOD", "%", "<", ">", "=", "<=", ">=", "STRCAT", "STRCMP", "STREQ", "LSTRCMP",
    "SYSGPROP", "REMPROP", "MAPCAR", "MAPC", "MAPLIST", "MAPCAN", "APPLY", "FUNCALL"};
const char* const NARY[] = {"LIST", "AND", "OR", "PROG1", "EVALUATED-LIST", "MULTIPLE-VALUE-LIST",
                            "+", "F", "G", "M", "EVLIS"};
const char* const LABELS[] = {"L1", "L2", "(L1 L2)"};
const char* const LAMBDA_LISTS[] = {"()", "(X)", "(X Y)", "(&OPTIONAL (X 1))", "(&REST X)",
                                    "(X &KEY Y)"};

template <size_t N>
const char* pick(const char* const (&table)[N], uint8_t b) { return table[b % N]; }

// The bytes, read one by one; 0 once they are used up, which chooses atoms.
struct Grammar {
  Grammar(const uint8_t* d, size_t n) : data(d), size(n) {}
  const uint8_t* data;
  size_t size, at = 0;
  std::string text;

  bool done() const { return at >= size; }
  uint8_t next() { return done() ? 0 : data[at++]; }
  void put(const char* s) { text += s; }

  void atom() { put(pick(ATOMS, next())); }
  void body(int depth, int most) {
    int n = 1 + next() % most;
    for (int i = 0; i < n; i++) {
      put(" ");
      form(depth + 1);
    }
  }
  void datum(int depth) {
    if (done() || depth > MAX_DEPTH || full() || next() % 3) return atom();
    put("(");
    int n = next() % 4;
    for (int i = 0; i < n; i++) {
      if (i) put(" ");
      datum(depth + 1);
    }
    put(")");
  }
  // A file line holds 259 characters: a longer form would be read from
  // the rest of its line, outside its CATCH, so forms stop growing early.
  size_t line_start = 0;
  bool full() const { return text.size() - line_start > MAX_LINE; }

  void form(int depth) {
    if (done() || depth > MAX_DEPTH || full()) return atom();
    const char* name = nullptr;
    switch (next() % 20) {
      case 0: return atom();
      case 1: put("'"); return datum(depth);
      case 2: put("("); put(pick(UNARY, next())); body(depth, 1); put(")"); return;
      case 3: put("("); put(pick(BINARY, next())); body(depth, 2); put(")"); return;
      case 4:
        put("(");
        put(pick(NARY, next()));
        if (next() % 4) body(depth, 4);
        put(")");
        return;
      case 5: put("(SETQ "); put(pick(VARS, next())); body(depth, 1); put(")"); return;
      case 6: {
        put(next() % 2 ? "(LET (" : "(LET* (");
        int n = next() % 3;
        for (int i = 0; i < n; i++) {
          put(i ? " (" : "(");
          put(pick(VARS, next()));
          put(" ");
          form(depth + 1);
          put(")");
        }
        put(")");
        body(depth, 3);
        put(")");
        return;
      }
      case 7:
        if (next() % 2) {
          put("(IF");
          body(depth, 3);
          put(")");
          return;
        }
        put("(COND");
        for (int n = 1 + next() % 3; n > 0; n--) {
          put(" (");
          form(depth + 1);
          body(depth, 2);
          put(")");
        }
        put(")");
        return;
      case 8: put("(CATCH '"); put(pick(LABELS, next())); body(depth, 3); put(")"); return;
      case 9: put("(THROW "); put(pick(LABELS, next() % 2)); body(depth, 1); put(")"); return;
      case 10: put("(BLOCK B1"); body(depth, 3); put(")"); return;
      case 11:
        put("(TAGBODY");
        for (int n = 1 + next() % 4; n > 0; n--) {
          uint8_t b = next();
          if (b % 3 == 0) put(b % 2 ? " T1" : " T2");
          else if (b % 3 == 1) put(b % 2 ? " (GO T1)" : " (GO T2)");
          else body(depth, 1);
        }
        put(")");
        return;
      case 12:
        name = next() % 2 ? "F" : "G";
        put("(PUTD '");
        put(name);
        put(" '(LAMBDA ");
        put(pick(LAMBDA_LISTS, next()));
        body(depth, 2);
        put("))");
        return;
      case 13: put("(PUTD 'M '(MACRO (X)"); body(depth, 2); put("))"); return;
      case 14:
        put("(PUTPROP '");
        put(pick(VARS, next()));
        body(depth, 1);
        put(" 'P)");
        return;
      case 15:
        // A datum read from text that evaluates a form while it is read.
        put("(RFRMSTR (STRCAT \"(A #.\" (PRNTSTR '");
        datum(depth + 1);
        put(") \" B)\"))");
        return;
      case 16: put("(RFRMSTR (STRCAT \"#.\" (PRNTSTR '"); form(depth + 1); put(")))"); return;
      case 17:
        put(next() % 2 ? "(MULTIPLE-VALUE-BIND (A B)" : "(MULTIPLE-VALUE-SETQ (A B)");
        body(depth, 2);
        put(")");
        return;
      case 18: put("(LOOP"); body(depth, 2); put(")"); return;
      default: put("(GC)"); return;
    }
  }
};

volatile sig_atomic_t g_ticks = 0;

void tick(int) {
  g_ticks = g_ticks + 1;
  SD.sys.kbdflag = 1;
  raise_eval_attention();
}

void set_timer(long usec) {
  itimerval t{};
  t.it_value.tv_usec = usec;
  t.it_interval.tv_usec = usec;
  setitimer(ITIMER_VIRTUAL, &t, nullptr);
}

// Reads and evaluates the forms as LOAD does, each line on its own.
void eval_all() {
  int n = makestrm(INPUT_FILE);
  if (n == 0) return;
  wr16(streamref(n), fcb::LINENO, 0);
  SD.sys.status[ST_BREAK_LABEL] = LOOKSYM(STOP);
  Ref argtop = SD.ev.argtop;
  for (int i = 0; i < MAX_FORMS && g_ticks < MAX_TICKS; i++) {
    initstrm(n, INPUT_FILE);
    SD.sym.lexlevel = 0;
    Ref x = readstream(n);
    SD.sym.lexlevel = 0;
    if (tag(x) == TAG_NODE && car(x) == ressym(RS_FIN)) break;
    eval(x);
    SD.ev.argtop = argtop;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MAX_INPUT) return 0;
  fuzz::setup(true);
  Grammar g(data, size);
  if (std::getenv("VESKAN_FUZZ_TEXT")) {
    g.text.assign(reinterpret_cast<const char*>(data), size);  // the forms as given
  } else {
    for (int i = 0; i < MAX_FORMS && !g.done(); i++) {
      g.line_start = g.text.size();
      g.put("(CATCH '");
      g.put(STOP);
      g.put(" ");
      g.form(0);
      g.put(")");
      if (g.text.size() - g.line_start > 259) g.text.resize(g.line_start);  // too long after all
      g.put("\n");
    }
  }
  if (std::getenv("VESKAN_FUZZ_SHOW")) std::fputs(g.text.c_str(), stderr);  // what an input runs
  fuzz::begin_input(INPUT_FILE, reinterpret_cast<const uint8_t*>(g.text.data()), g.text.size());
  g_ticks = 0;
  signal(SIGVTALRM, tick);
  set_timer(10000);
  fuzz::run(eval_all);
  set_timer(0);
  return 0;
}

#ifndef VESKAN_LIBFUZZER
int main(int argc, char** argv) { return fuzz::replay(argc, argv, LLVMFuzzerTestOneInput); }
#endif
