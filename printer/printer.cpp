// The printer: console output (conout, printstr, fatal); PRNTCHR with
// escapes, column and capture; PRNTOBJ and its forms of lists, symbols,
// numbers and strings; FLATSIZE and PRNTSTR.
#include "printer/printer.h"
#include "core/upcalls.h"
#include <cstdio>
#include <cstring>
#include "core/stack.h"
#include "core/staticdata.h"
#include "dos/dos.h"
#include "dos/nativestack.h"
#include "memory/cells.h"
#include "memory/relocate.h"
#include "memory/ressyms.h"
#include "symbols/directories.h"
#include "symbols/lists.h"
#include "symbols/strings.h"
#include "symbols/symtab.h"

namespace {

constexpr int NUMBUF = 40;

// Letters, digits, punctuation and the space, on the character reduced to
// seven bits as the scanner reduces it.
bool printable(uint8_t c) {
  c &= 0x7F;
  return c >= 32 && c < 127;
}

// Text straight to the console, past escapes, capture and column.
void emit_raw(const char* text) {
  for (; *text; text++) conout(uint8_t(*text));
}

// True when fmt, a NUL-terminated text of at most 39 characters, applies at
// most one conversion and that one to a double, with width and precision of
// at most two digits each (so that no conversion needs a large work area).
bool float_format_ok(const char* fmt) {
  if (memchr(fmt, 0, NUMBUF) == nullptr) return false;
  int convs = 0;
  for (int i = 0; fmt[i]; i++) {
    if (fmt[i] != '%') continue;
    i++;
    if (fmt[i] == '%') continue;
    while (fmt[i] && strchr("-+ #0'", fmt[i])) i++;
    int digits = 0;
    while (fmt[i] >= '0' && fmt[i] <= '9') i++, digits++;
    if (digits > 2) return false;
    if (fmt[i] == '.') {
      i++;
      digits = 0;
      while (fmt[i] >= '0' && fmt[i] <= '9') i++, digits++;
      if (digits > 2) return false;
    }
    if (fmt[i] == 'l') i++;
    if (!fmt[i] || !strchr("eEfFgGaA", fmt[i])) return false;
    convs++;
  }
  return convs <= 1;
}

int is_sym(Ref r) { return tag(r) == TAG_SYMBOL; }

// Name of a dynamic atom as printed.
void emit_name(Ref s) { prstring(atom::pname(s)); }

// Control blocks other than arrays and cells that never reach the printer
// in normal use: a tag name and the reference, never their fields.
void print_block(Ref x) {
  const char* what;
  switch (tag(x)) {
    case TAG_STREAM: what = "STREAM"; break;
    case TAG_DCB: what = "DCB"; break;
    case TAG_FRAME: what = "FRAME"; break;
    default: what = "OBJECT"; break;
  }
  char buf[NUMBUF];
  snprintf(buf, sizeof buf, "#%s_%lx ", what, static_cast<unsigned long>(x));
  printstr(buf);
}

// (hook (QUOTE x)) evaluated; the four nodes are left to the collector
// (held meanwhile: the hook may move them).
Ref call_print_hook(Ref hook, Ref x) {
  Held qarg(RAWCONS(x, NIL));
  Held quoted(RAWCONS(ressym(RS_QUOTE), qarg.get()));
  Held args(RAWCONS(quoted.get(), NIL));
  Held form(RAWCONS(hook, args.get()));
  Ref v = drill_at_hook(eval(form.get()));
  clear_active(qarg.get());
  clear_active(quoted.get());
  clear_active(args.get());
  clear_active(form.get());
  return v;
}

}  // namespace

void conout(uint8_t c) {
  dos::display_char(c);
  if (c == '\n') dos::display_char('\r');
}

void PRNTCHR(uint8_t c) {
  PrinterState& pr = SD.pr;
  if (pr.escape == 1) {
    pr.escape = 0;
    conout(c == 't' || c == 'T' ? uint8_t(9) : c == 'I' ? uint8_t('i') : c);
    return;
  }
  if (c == '\\') {
    pr.escape = 1;
    return;
  }
  if (pr.capture == 1) {
    if (pr.caplen >= 0 && pr.caplen < CAPTURE_CHARS) wr8(pr.capbase, uint32_t(pr.caplen++), c);
    return;
  }
  conout(c);
  if (c == 13)
    pr.column = 0;
  else if (c == 8)
    pr.column = wrap_add(pr.column, -1);
  else if (printable(c))
    pr.column = wrap_add(pr.column, 1);
}

void PRNTNL() {
  PRNTCHR('\n');
  SD.pr.column = 0;
}

void prnt_console() { SD.pr.capture = 0; }

void printstr(const char* text) {
  for (const char* p = text; *p; p++) PRNTCHR(uint8_t(*p));
}

void fatal(int code, const char* text) {
  prnt_console();  // a print into a string in progress must not swallow it
  printstr(text);
  dos::terminate(uint8_t(code));
}

void INITPRNT() {
  PrinterState& pr = SD.pr;
  pr.column = 0;
  pr.escape = 0;
  pr.capture = 0;
  pr.capstring = NULLREF;
  pr.capbase = NULLREF;
  pr.caplen = 0;
}

void fmtfloat(double v, char buf[NUMBUF]) {
  const char* fmt = float_format_ok(SD.pr.floatfmt) ? SD.pr.floatfmt : "%g ";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  snprintf(buf, NUMBUF, fmt, v);
#pragma GCC diagnostic pop
}

void prntint(int32_t n) {
  char buf[NUMBUF];
  snprintf(buf, sizeof buf, "%ld", static_cast<long>(n));
  printstr(buf);
  PRNTCHR(' ');
}

void prntshort(int16_t n) {
  char buf[10];
  snprintf(buf, sizeof buf, "%d", int(n));
  printstr(buf);
  PRNTCHR(' ');
}

void PRINT(Ref x) {
  PRNTNL();
  PRNTOBJ(x, 1);
  PRNTCHR(' ');
}

void TABTO(int col) {
  for (int32_t n = wrap_sub(col, SD.pr.column); n > 0; n--) PRNTCHR(' ');
}

void BEEP(int n) {
  while (n-- > 0) PRNTCHR(7);
}

void BEEP() { BEEP(1); }

void PRNTRSWD(int t) {
  if (t < 0 || t >= RS_COUNT) {
    warning("\n ***> PRNTRSWD(): tag out of range\n");
    return;
  }
  printstr(RESSYM_NAMES[t]);
  PRNTCHR(' ');
}

namespace {

constexpr const char* PRNTOBJ_OUT_OF_STACK = "***> PRNTOBJ(): out of stack space.\n";
constexpr const char* FLATSIZE_OUT_OF_STACK = "***> FLATSIZE(): out of stack space.\n";

// Each list in a car is printed one level deeper. Past the stacks' margin
// (a car-circular list gets there) the print stops, *deep is set, and it
// unwinds to its outermost call, which reports it with the room back, as
// EQUAL does: the break loop then has a stack to run on.
void print_list(Ref x, int quote, bool* deep);

Ref print_object(Ref x, int quote, bool* deep) {
  uint8_t t = tag(x);
  if (t < TAG_SYMBOL) {
    PRNTRSWD(t);
    return x;
  }
  switch (t) {
    case TAG_SYMBOL:
      PRNTATOM(x);
      break;
    case TAG_FLOAT: {
      char buf[NUMBUF];
      fmtfloat(float_value(x), buf);
      printstr(buf);
      break;
    }
    case TAG_INTEGER:
      prntint(int_value(x));
      break;
    case TAG_STRING:
      if (quote) PRNTCHR('"');
      prstring(x);
      if (quote) PRNTCHR('"');
      break;
    case TAG_ARRAY: {
      char buf[NUMBUF];
      snprintf(buf, sizeof buf, "#ARRAY_%lx ", static_cast<unsigned long>(x));
      emit_raw(buf);
      break;
    }
    case TAG_NODE:
    case TAG_HANGER: {
      Ref hook = SD.sys.status[ST_PRINT_HOOK];
      if (hook != NIL) return call_print_hook(hook, x);
      print_list(x, quote, deep);
      break;
    }
    default:
      print_block(x);
      break;
  }
  return x;
}

void print_list(Ref x, int quote, bool* deep) {
  if (!is_list_cell(x)) {
    print_object(x, quote, deep);
    return;
  }
  if (stack_short()) {
    *deep = true;
    return;
  }
  PRNTCHR('(');
  for (;;) {
    kbdpoll();  // a circular list prints for ever: Ctrl-C must stop it
    Ref a = car(x);
    print_object(a, quote, deep);
    if (*deep) return;
    if (!is_list_cell(a)) PRNTCHR(' ');
    Ref d = cdr(x);
    if (d == NIL) break;
    if (!is_list_cell(d)) {
      PRNTCHR('.');
      PRNTCHR(' ');
      print_object(d, quote, deep);
      break;
    }
    x = d;
  }
  PRNTCHR(')');
}

// FLATSIZE's count, one level deeper for each list in a car, as the print.
int32_t flat_size(Ref x, bool* deep) {
  int32_t n = 0;
  for (;;) {
    uint8_t t = tag(x);
    if (t < TAG_SYMBOL) return n + int32_t(strlen(RESSYM_NAMES[t]));
    switch (t) {
      case TAG_STRING:
        return n + int32_t(strlen(host_ptr(str::chars(x))));
      case TAG_FLOAT: {
        char buf[NUMBUF];
        fmtfloat(float_value(x), buf);
        return n + int32_t(strlen(buf));
      }
      case TAG_INTEGER: {
        char buf[NUMBUF];
        snprintf(buf, sizeof buf, "%ld", static_cast<long>(int_value(x)));
        return n + int32_t(strlen(buf)) + 1;
      }
      case TAG_SYMBOL:
        return n + int32_t(strlen(textof(x))) + 1;
      case TAG_NODE:
      case TAG_HANGER: {
        kbdpoll();  // and a circular list has no size
        if (stack_short()) {
          *deep = true;
          return 0;
        }
        Ref d = cdr(x);
        n = wrap_add(n, flat_size(car(x), deep));
        if (*deep) return 0;
        if (d == NIL) return wrap_add(n, 2);
        if (!is_list_cell(d)) return wrap_add(n, wrap_add(3, flat_size(d, deep)));
        x = d;
        break;
      }
      default:
        warning("***> FLATSIZE(): tag error\n");
        return n;
    }
  }
}

}  // namespace

Ref PRNTOBJ(Ref x, int quote) {
  bool deep = false;
  Ref v = print_object(x, quote, &deep);
  return deep ? stack_report(PRNTOBJ_OUT_OF_STACK) : v;
}

void PRNTLIST(Ref x, int quote) {
  bool deep = false;
  print_list(x, quote, &deep);
  if (deep) stack_report(PRNTOBJ_OUT_OF_STACK);
}

void PRNTATOM(Ref x) {
  if (!is_atomic(x)) {
    warning("***> PRNTATOM(): arg not atomic.\n");
    return;
  }
  PRNTPATH(x, 0, 0, 1);
}

void PRNTPATH(Ref s, int full, int space, int slash) {
  if (!is_sym(s)) {
    if (full) {
      PATHNME(s);  // its error: the full form needs a symbol
      return;
    }
    PRNTOBJ(s, 0);
    return;
  }
  s = dynamic_of(s);
  const Ref cur = SD.sym.curdir, root = SD.sym.root, keydir = SD.sym.keydir;
  Ref parent = atom::parent(s);
  if (full || (SD.sys.status[ST_FULLPATH] != NIL && parent == cur)) {
    // From the root down: the i-th element is i parent links above s.
    for (int i = pathlen(s) - 1; i >= 0; i--) {
      Ref e = path_up(s, i);
      emit_name(e);
      if (i > 0) {
        if (e != root) PRNTCHR('/');
      } else {
        if (slash && is_directory(e) && e != root) PRNTCHR('/');
        if (space) PRNTCHR(' ');
      }
    }
  } else {
    if (SD.sys.status[ST_UNDERSCORE] != NIL && parent == cur && cur != keydir) PRNTCHR('_');
    if (keydir != NULLREF && parent == keydir) PRNTCHR(':');
    emit_name(s);
    if (is_directory(s) && s != root) PRNTCHR('/');
    if (space) PRNTCHR(' ');
  }
  if (SD.pr.capture == 1) PRNTCHR('\n');
}

int32_t FLATSIZE(Ref x) {
  bool deep = false;
  int32_t n = flat_size(x, &deep);
  if (deep) stack_report(FLATSIZE_OUT_OF_STACK);
  return n;
}

PrintTarget print_target() {
  return PrintTarget{SD.pr.capture, Held(SD.pr.capstring), SD.pr.caplen};
}

void set_print_target(const PrintTarget& t) {
  Ref s = t.capstring.get();
  SD.pr.capture = t.capture;
  SD.pr.capstring = s;
  SD.pr.capbase = s == NULLREF ? NULLREF : str::text(s);
  SD.pr.caplen = t.caplen;
}

Ref PRNTSTR(Ref x, int quote) {
  PrinterState& pr = SD.pr;
  const PrintTarget outer = print_target();
  // Protected rather than left active: a transfer out of the print cuts the
  // argument stack back and the buffer becomes garbage instead of a root.
  Held buf(protect(mkstring(CAPTURE_CHARS)));
  pr.capstring = buf.get();
  pr.capbase = str::text(buf.get());
  pr.caplen = 0;
  pr.capture = 1;
  PRNTOBJ(x, quote);
  wr8(pr.capbase, uint32_t(pr.caplen), 0);
  set_print_target(outer);
  return textstr(host_ptr(str::chars(buf.get())));
}

int32_t HEXVAL(const char* text) {
  while (*text == '0') text++;
  if (*text == 'X' || *text == 'x') text++;
  uint32_t v = 0;
  for (;; text++) {
    char c = *text;
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      break;
    v = v * 16 + uint32_t(d);
  }
  return int32_t(v);
}
