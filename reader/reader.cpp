// The s-expression reader: data from a stream's tokens, lists and dotted
// pairs, the quote family, super-brackets, read-macro expansion, the
// lexical levels, the error report and the guarded entries that own a
// read's recovery point; reading a datum from a string's text.
#include "reader/reader.h"

#include <cstring>

#include "core/upcalls.h"
#include "core/roots.h"
#include "core/stack.h"
#include "core/staticdata.h"
#include "dos/context.h"
#include "dos/dos.h"
#include "memory/cells.h"
#include "memory/collector.h"
#include "reader/scanner.h"
#include "streams/streams.h"
#include "symbols/lists.h"
#include "symbols/symtab.h"
#include "printer/printer.h"
#include "reader/console.h"

namespace {

const char* const ERROR_TEXT[] = {
    nullptr,
    "***> READER: atom or left paren expected.\n",
    "\n***> READER: atom, left or right paren expected.\n",
    "\n***> READER: right paren expected.\n",
    "\n***> READER: error in input stream.\n",
    "\n***> READER: undefined sharp-sign macro.\n",
    "\n***> READER: identifier or string too long.\n",
    "\n***> READER: invalid LET or LET* symbol.\n",
    "\n***> READER: unexpected EOF in input stream.\n",
    "\n***> READER: unmatched right super-bracket.\n",
    "\n***> READER: input nested too deeply.\n",
};
constexpr int ERROR_CODES = int(sizeof ERROR_TEXT / sizeof ERROR_TEXT[0]);
constexpr const char* ABORTED = "***> READER: error in input stream, aborting read.\n";

Ref rmacro() { return ressym(RS_RMACRO); }

void add_depth(Ref s, int d) { wr16(s, fcb::DEPTH, uint16_t(rd16(s, fcb::DEPTH) + d)); }

// ---- Read macros ----------------------------------------------------------
// Whether x is a list headed by a symbol whose definition is an RMACRO.
bool is_rmacro_call(Ref x) {
  if (tag(x) != TAG_NODE) return false;
  Ref f = car(x);
  if (tag(f) != TAG_SYMBOL) return false;
  Ref d = dynamic_of(f);
  if (tag(d) != TAG_SYMBOL) return false;
  Ref def = atom::function(d);
  return tag(def) == TAG_NODE && car(def) == rmacro();
}

// Expands x while it is a read-macro call: the expansion is printed into a
// string and read back, so that its names are looked up afresh.
Ref expand_read_macros(Ref x) {
  if (tag(x) != TAG_NODE || tag(car(x)) != TAG_SYMBOL) return x;
  for (;;) {
    Ref f = car(x);
    if (tag(f) < TAG_SYMBOL) {
      printstr("***> READER: tried to access functional value of built-in symbol named: ");
      PRNTOBJ(f, 0);
      return error("");
    }
    if (!is_rmacro_call(x)) return x;
    Ref expansion = eval(x);
    x = RFRMSTR(PRNTSTR(expansion, 1));
    if (tag(x) != TAG_NODE) return x;
  }
}

// The end of READER for a datum x just read from s.
Ref finish_datum(Ref s, Ref x) {
  if (fcb::handle(s) == 0) SD.pr.column = 0;
  return expand_read_macros(x);
}

// ---- Lists ------------------------------------------------------------------
// Links the nodes of a list read in reverse order (newest first through
// cdr) into reading order, ending in tail. Every tail after the first
// element is a list read on its own, so it is expanded as READER would;
// this runs from the end of the list backward, as nested reads of the tails
// would, and an RMACRO element's level ends after the tail that follows it.
// The list so far and the cursors are held (a read macro evaluates); what
// was protected from mark on is dropped.
Ref link_tails(const HeldStream& s, const Held& rev, Ref tail, Ref mark) {
  SD.ev.argtop = mark;
  Held fwd(tail), cur(rev.get());
  const Ref above = SD.ev.argtop;
  for (;;) {
    Ref c = cur.get();
    Ref prev = cdr(c);
    set_cdr(c, fwd.get());
    if (car(c) == rmacro()) lexpop();
    if (prev == NIL) return c;
    rev.set(prev);  // the unlinked rest stays reachable
    if (fcb::handle(s.get()) == 0) SD.pr.column = 0;
    if (is_rmacro_call(c)) {
      SD.ev.argtop = above;
      fwd.set(expand_read_macros(c));
    } else {
      fwd.set(c);
    }
    cur.set(rev.get());
  }
}

// The elements of a list from its first element's first token to the
// closing bracket. The list is read in a loop, not by one recursion per
// element, so that long lists need no stack; only the list so far is kept,
// in a held slot.
Ref read_elements(const HeldStream& s) {
  Held rev(NIL);
  const Ref mark = SD.ev.argtop;
  Ref tail = NIL;
  for (;;) {
    Ref elem = READER(s.get());
    Ref node = popnode();
    set_car(node, elem);
    set_cdr(node, rev.get());
    rev.set(node);
    SD.ev.argtop = mark;
    DEACTIVE(node);
    const bool opens_rmacro = elem == rmacro();
    nexttoken(s.get());  // a read macro or "#." may evaluate
    if (opens_rmacro) lexpush();
    uint16_t kind = tokkind(s.get());
    if (kind != TK_DOT && rd16(s.get(), fcb::PRIME) == 1) {
      // The stream was initialised again while the token was scanned (an
      // error inside "#." re-initialises the console): the rest of the
      // list, read on its own, starts afresh, and its first token is the
      // one just scanned, handed back through the pushback.
      pushtoken(s.get(), TK_LPAREN);
      tail = READER(s.get());
      break;
    }
    if (kind == TK_DOT) {
      nexttoken(s.get());
      tail = READER(s.get());
      nexttoken(s.get());
      add_depth(s.get(), -1);
      kind = tokkind(s.get());
      if (kind != TK_RPAREN && kind != TK_RSUPER) rderror(s.get(), RDERR_RIGHT_PAREN);
      break;
    }
    if (kind == TK_EOF) rderror(s.get(), RDERR_EOF);
    if (kind == TK_RPAREN) {
      add_depth(s.get(), -1);
      break;
    }
    if (kind == TK_RSUPER) rderror(s.get(), RDERR_SUPER);
  }
  // Protected, as everything a read builds is, until READER sets argtop
  // back: no held slot keeps the list once its cursors end.
  return protect(link_tails(s, rev, tail, mark));
}

// The list whose opening bracket has just been read.
Ref readlist(const HeldStream& s, int super) {
  read_deeper(s.get());
  if (rd16(s.get(), fcb::PUSHBACK) == 0) add_depth(s.get(), 1);
  nexttoken(s.get());
  switch (tokkind(s.get())) {
    case TK_DOT:
      rderror(s.get(), RDERR_ATOM_OR_PAREN);
    case TK_EOF:
      rderror(s.get(), RDERR_EOF);
    case TK_RPAREN:
      add_depth(s.get(), -1);
      return NIL;
    case TK_RSUPER:
      if (!super) rderror(s.get(), RDERR_SUPER);
      add_depth(s.get(), -1);
      droppush(s.get());
      return NIL;
    default:
      return read_elements(s);
  }
}

// (q x) for a quote-family token, x being the datum after it.
Ref quoted(const HeldStream& s, Ref q) {
  read_deeper(s.get());
  Held kept(q);  // the quote symbol may be any symbol
  nexttoken(s.get());
  Ref x = READER(s.get());
  return RAWCONS(kept.get(), RAWCONS(x, NIL));  // new nodes, still active
}

// The datum that starts at the current token. The stream is held: a "#."
// token and a read macro evaluate, and the reader's own calls go on
// using it.
Ref readdatum(const HeldStream& stream) {
  if (rd16(stream.get(), fcb::PRIME) == 1) {
    wr16(stream.get(), fcb::PRIME, 0);
    set_lookahead(stream.get(), ' ');
    nexttoken(stream.get());
  }
  Ref s = stream.get();
  switch (tokkind(s)) {
    case TK_ATOM: return toktype(s) < TAG_SYMBOL ? ressym(toktype(s)) : tokobj(s);
    case TK_DOT:
    case TK_RPAREN:
    case TK_RSUPER: rderror(s, RDERR_ATOM_OR_LEFT);
    case TK_LPAREN: return readlist(stream, 0);
    case TK_LSUPER: return readlist(stream, 1);
    case TK_QUOTE: return quoted(stream, ressym(RS_QUOTE));
    case TK_BACKQUOTE: return quoted(stream, SD.sys.status[ST_BACKQUOTE]);
    case TK_COMMA: return quoted(stream, SD.sys.status[ST_COMMA]);
    case TK_COMMA_AT: return quoted(stream, SD.sys.status[ST_COMMA_AT]);
    case TK_INTEGER: return mkinteger(int32_t(rd32(s, fcb::TOKINT)));
    case TK_REAL: return mkfloat(rdf64(s, fcb::TOKREAL));
    case TK_STRING:
    case TK_SHARP: return tokobj(s);
    case TK_BADNUMBER: rderror(s, RDERR_INPUT);
    case TK_EOF: return finmarker();
    default: fatal(1, "***> READER: bad symbol\n");
  }
}

// The text of the line buffer. A full line has its NUL on the first byte
// after the buffer, a byte the scanner reuses once the line is used up, so
// the text is bounded by the buffer as well.
void print_line(Ref s) {
  ArenaPtr<const char> line = fcb::line(s);
  for (uint32_t i = 0; i < fcb::LINE_BYTES && line[i] != 0; i++) PRNTCHR(uint8_t(line[i]));
}

// ---- Recovery points ------------------------------------------------------
NativeCtx* readenv(Ref s) {
  NativeCtx* ctx;
  std::memcpy(&ctx, P(s) + fcb::READENV, sizeof ctx);
  return ctx;
}
void set_readenv(Ref s, NativeCtx* ctx) { std::memcpy(P(s) + fcb::READENV, &ctx, sizeof ctx); }

// What a guarded read puts back when it ends, normally or abandoned.
struct ReadState {
  NativeCtx* outer;  // recovery point of an enclosing read of the same stream
  Ref argtop;
  uint16_t heldtop;
  int16_t lexlevel;
};

ReadState enter_read(Ref s, NativeCtx* ctx) {
  ReadState r{readenv(s), SD.ev.argtop, SD.ev.heldtop, SD.sym.lexlevel};
  set_readenv(s, ctx);
  return r;
}

void leave_read(Ref s, const ReadState& r) {
  set_readenv(s, r.outer);
  wr16(s, fcb::AFTERREAD, 0);
}

// An abandoned read leaves neither its objects protected, nor held, nor
// its lexical levels open.
void abandon_read(const ReadState& r) {
  SD.ev.argtop = r.argtop;
  SD.ev.heldtop = r.heldtop;
  while (SD.sym.lexlevel > r.lexlevel) lexpop();
}

// ---- Temporary files --------------------------------------------------------
// "TMP" and the counter's low 16 bits as a signed number, then ".$$$".
void tmpname(char* out, int16_t n) {
  char digits[8];
  int k = 0;
  int32_t v = n < 0 ? -int32_t(n) : n;
  do {
    digits[k++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  char* p = out;
  for (const char* t = "TMP"; *t; t++) *p++ = *t;
  if (n < 0) *p++ = '-';
  while (k) *p++ = digits[--k];
  for (const char* t = ".$$$"; *t; t++) *p++ = *t;
  *p = 0;
}

// Creates a temporary file that did not exist before; a name already in
// use is passed over, never overwritten. 1 with the name and handle set.
int create_temporary(char* name, uint16_t* handle) {
  for (int tries = 0; tries < 65536; tries++) {
    tmpname(name, int16_t(SD.rd.tmpcount));
    SD.rd.tmpcount++;
    uint16_t err = dos::create_new(name, handle, dos::Lifetime::TEMPORARY);
    if (err == dos::E_OK) return 1;
    if (err != dos::E_FILE_EXISTS) return 0;
  }
  return 0;
}

// Writes the text and one NUL byte; 1 on success.
int write_text(uint16_t handle, const char* text) {
  size_t left = std::strlen(text) + 1;
  while (left > 0) {
    uint16_t n = uint16_t(left > 0x8000 ? 0x8000 : left);
    uint16_t put = 0;
    if (dos::write(handle, text, n, &put) != dos::E_OK || put != n) return 0;
    text += n;
    left -= n;
  }
  return 1;
}

}  // namespace

// ---- Entries ----------------------------------------------------------------
Ref finmarker() {
  Ref m = popnode();
  set_car(m, ressym(RS_FIN));
  set_cdr(m, NIL);
  return m;
}

// A datum inside another is read one level deeper: refused when the stacks
// are short. The check comes after the opening token was taken, so that a
// refused read always consumes input and an atom can always be read.
void read_deeper(Ref s) {
  if (stack_short()) rderror(s, RDERR_TOO_DEEP);
}

void pushtoken(Ref s, int kind) {
  wr16(s, fcb::PUSHBACK, 1);
  wr16(s, fcb::PUSHKIND, tokkind(s));
  set_tokkind(s, uint16_t(kind));
}

void droppush(Ref s) { wr16(s, fcb::PUSHBACK, 0); }

Ref READER(Ref s) {
  Ref saved = SD.ev.argtop;
  HeldStream stream(s);
  Ref d = readdatum(stream);
  Ref x = finish_datum(stream.get(), d);
  SD.ev.argtop = saved;
  return protect(x);
}

void lexpush() {
  if (SD.sym.lexlevel >= 255) fatal(1, "***> READER: exceeded maximum lexical level.\n");
  SD.sym.lexlevel++;
  SD.rd.lextable[SD.sym.lexlevel] = NIL;
}

void lexpop() {
  int level = SD.sym.lexlevel;
  if (level <= 0) return;
  for (Ref p = SD.rd.lextable[level]; tag(p) == TAG_NODE; p = cdr(p)) POPLEX(car(p));
  SD.rd.lextable[level] = NIL;
  SD.sym.lexlevel--;
}

void read_unwind(Ref s, int code) {
  NativeCtx* ctx = readenv(s);
  if (ctx == nullptr) fatal(1, "***> READER: no read in progress.\n");
  SD.rd.unwindcode = uint16_t(code);
  ctx_resume(ctx);
}

void rderror(Ref stream, int code) {
  HeldStream kept(stream);  // the warning may run a hook
  warning(code >= 1 && code < ERROR_CODES ? ERROR_TEXT[code]
                                          : "\n***> READER: unknown reader error message.\n");
  Ref s = kept.get();
  if (code == RDERR_ATOM_OR_PAREN) add_depth(s, -1);
  PRNTNL();
  print_line(s);
  PRNTNL();
  for (int i = rd16(s, fcb::LINEPOS); i > 0; i--) PRNTCHR(' ');
  printstr("^\n");
  printstr("***> Error occurred on line ");
  prntshort(int16_t(rd16(s, fcb::LINENO)));
  printstr("in file: ");
  printstr(host_ptr(fcb::name(s)));
  PRNTNL();
  read_unwind(s, READ_FAILED);
}

Ref readconsole() {
  Ref s = streamref(0);
  if (s == NULLREF) fatal(1, "***> READER: no console stream.\n");
  NativeCtx ctx;
  const ReadState r = enter_read(s, &ctx);
  if (CTX_RECORD(&ctx) == 0) {
    Held x(READER(s));
    leave_read(streamref(0), r);  // the stream may have moved meanwhile
    return x.get();
  }
  leave_read(streamref(0), r);
  abandon_read(r);
  switch (SD.rd.unwindcode) {
    case READ_FAILED: printstr(ABORTED); return NIL;
    case READ_ESCAPED: return T;
    default: printstr("***> READER: illegal value in switch statement.\n"); return NIL;
  }
}

Ref readstream(int n) {
  Ref s = streamref(n);
  if (s == NULLREF) return protect(finmarker());
  NativeCtx ctx;
  const ReadState r = enter_read(s, &ctx);
  Ref x;
  if (CTX_RECORD(&ctx) == 0) {
    x = READER(s);
  } else {
    abandon_read(r);
    printstr(SD.rd.unwindcode == READ_FAILED ? ABORTED
                                             : "***> READER: bad value in switch statement # 2.\n");
    x = finmarker();
  }
  // The stream may have moved while the datum was read (a read macro runs).
  leave_read(streamref(n), r);
  SD.ev.argtop = r.argtop;
  return protect(x);
}

Ref RFRMSTR(Ref string) {
  if (tag(string) != TAG_STRING) return error("***> RFRMSTR: arg not a string.\n");
  Ref saved = SD.ev.argtop;
  char name[16];
  uint16_t handle;
  if (!create_temporary(name, &handle)) {
    warning("***> RFRMSTR(): can't create file.\n");
    return NIL;
  }
  int written = write_text(handle, host_ptr(str::chars(string)));
  dos::close(handle);
  int n = written ? makestrm(name) : 0;
  if (n == 0) {
    dos::unlink(name);
    warning("***> RFRMSTR(): can't create file.\n");
    return NIL;
  }
  own_stream(n, 1);
  wr16(streamref(n), fcb::LINENO, 0);
  initstrm(n, name);
  Ref x = readstream(n);
  closestrm(n);
  dos::unlink(name);
  SD.ev.argtop = saved;
  return protect(x);
}
