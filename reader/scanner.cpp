// The scanner: character classes, the comment rule, and every kind of token
// (names with the reserved-name lookup, paths, keywords, strings, numbers
// through a finite-state automaton, and the sharp-sign macros).
#include "reader/scanner.h"

#include <cmath>
#include <cstring>

#include "core/upcalls.h"
#include "core/stack.h"
#include "core/staticdata.h"
#include "memory/cells.h"
#include "memory/ressyms.h"
#include "reader/reader.h"
#include "streams/streams.h"
#include "symbols/strings.h"
#include "symbols/symtab.h"
#include "printer/printer.h"
#include "reader/console.h"

namespace {

constexpr uint8_t CHAR_EOF = 26, BACKQUOTE = 96, AT_SIGN = 64;
constexpr int NAME_MAX = 259;

char* tokbuf() { return SD.rd.tokbuf; }
void clear_tokbuf() { std::memset(SD.rd.tokbuf, 0, TOKBUF_BYTES); }

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_hexdigit(uint8_t c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool isdelim(uint8_t c) {
  return c == '(' || c == ')' || c == '\'' || c == '/' || c == ' ' || c == '\t' || c == '\r' ||
         c == '\n' || c == CHAR_EOF;
}
bool issegend(uint8_t c) { return c == '.' || isdelim(c); }
bool is_blank(uint8_t c) { return c == ' ' || c == '\t' || c == 0; }

uint16_t linepos(Ref s) { return rd16(s, fcb::LINEPOS); }
uint8_t line_at(Ref s, uint32_t i) { return uint8_t(rd8(s, fcb::LINE + i) & 0x7F); }

// Whether the rest of the token, from linepos on, holds a "/" before its end.
bool slash_follows(Ref s) {
  for (uint32_t i = linepos(s); i < fcb::LINE_BYTES; i++) {
    uint8_t c = line_at(s, i);
    if (c == '/') return true;
    if (c == 0 || issegend(c)) return false;
  }
  return false;
}

Ref directory_or_nil(Ref d) { return d == NULLREF ? NIL : d; }

// ---- The number automaton ----------------------------------------------
// The double nearest 0.1 lowered by one unit in the last place.
double first_place() {
  uint64_t bits = 0x3FB9999999999999ull;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

struct Number {
  uint32_t acc = 0;  // wraps at 32 bits
  double frac = 0.0;
  double place = first_place();
  int sign = 1;
  int16_t exp = 0;
  int expsign = 1;
};

// Takes the next character, appending it to the token buffer while room.
void take(Ref s) {
  uint8_t c = nextch(s, 0);
  uint16_t n = rd16(s, fcb::TOKLEN);
  if (n < TOKBUF_BYTES) {
    tokbuf()[n] = char(c);
    wr16(s, fcb::TOKLEN, uint16_t(n + 1));
  }
}

void add_digit(Number& v, uint8_t c) { v.acc = v.acc * 10u + uint32_t(c - '0'); }
void add_fraction(Number& v, uint8_t c) {
  v.frac = v.frac + (c - '0') * v.place;
  v.place = v.place / 10;
}

void number_token(Ref s, uint16_t kind, uint16_t type) {
  set_tokkind(s, kind);
  set_toktype(s, type);
  wr16(s, fcb::TOKLEN, 0);
}

}  // namespace

const char* rsvname(int t) { return t >= 0 && t < RS_COUNT ? RESSYM_NAMES[t] : ""; }

uint8_t nextch(Ref s, int instring) {
  for (;;) {
    if (rd16(s, fcb::NEWLINE) == 1 || linepos(s) > fcb::LINE_BYTES + 1) {
      fetchline(s);
      wr16(s, fcb::NEWLINE, 0);
      wr16(s, fcb::LINEPOS, 0);
    }
    uint16_t i = linepos(s);
    uint8_t c = line_at(s, i);
    wr16(s, fcb::LINEPOS, uint16_t(i + 1));
    set_lookahead(s, c);
    wr16(s, fcb::NEWLINE, rd8(s, fcb::LINE + i + 1) == 0 ? 1 : 0);
    if (!instring && c == ';') {
      wr16(s, fcb::NEWLINE, 1);
      continue;
    }
    return c;
  }
}

void skipblanks(Ref s) {
  while (is_blank(lookahead(s))) nextch(s, 0);
}

Ref scanstring(Ref s) {
  clear_tokbuf();
  int i = 0;
  nextch(s, 1);
  while (lookahead(s) != '"') {
    if (lookahead(s) == CHAR_EOF) rderror(s, RDERR_EOF);
    if (i < TOKBUF_BYTES) tokbuf()[i++] = char(lookahead(s));
    nextch(s, 1);
  }
  if (i >= TOKBUF_BYTES) rderror(s, RDERR_TOO_LONG);
  tokbuf()[i] = 0;
  nextch(s, 1);
  set_toktype(s, TAG_STRING);
  Ref str = textstr(tokbuf());
  set_tokobj(s, str);
  return str;
}

int scanname(Ref s) {
  set_tokkind(s, TK_ATOM);
  clear_tokbuf();
  int n = 0;
  do {
    uint8_t c = lookahead(s);
    if (n < NAME_MAX) tokbuf()[n++] = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    nextch(s, 0);
  } while (!isdelim(lookahead(s)));
  // The alphabetical table of reserved names, from the token's first
  // letter up to the first greater name; - and + are the number scanner's.
  uint16_t type = TAG_SYMBOL;
  for (int i = 0; i < RS_COUNT; i++) {
    uint8_t t = RESSYM_ALPHA[i];
    if (t == RS_MINUS || t == RS_PLUS) continue;
    const char* name = RESSYM_NAMES[t];
    if (uint8_t(name[0]) < uint8_t(tokbuf()[0])) continue;
    int cmp = std::strcmp(name, tokbuf());
    if (cmp == 0) type = t;
    if (cmp >= 0) break;
  }
  set_toktype(s, type);
  return 1;
}

namespace {

// The symbol of dir named by the segment just scanned into the token buffer.
Ref seglookup(Ref dir, int create, Ref s) {
  if (toktype(s) != TAG_SYMBOL) {
    printstr("***> SCANNER: atom name segment does not exist.\n");
    return NIL;
  }
  Ref pos = NIL;
  if (FINDATOM(tokbuf(), &pos, dir)) {
    if (lookahead(s) == '/' && atom::kind(pos) != ressym(RS_DEXPR)) {
      printstr("READER: ");
      PRNTOBJ(pos, 0);
      printstr("is not a dexprsym, it's a ");
      PRNTOBJ(atom::kind(pos), 0);
    }
    return pos;
  }
  if (create) {
    // A private symbol of that name already in dir (a keyword read while
    // another directory is current) is the one meant: the same name gives
    // the same symbol every time, never a refused second INTERN.
    if (tag(pos) == TAG_SYMBOL && pos != dir && namecmp(tokbuf(), pos) == 0) return pos;
    return INTERN(tokbuf(), pos, dir);
  }
  printstr("***> SCANNER: symbol named ");
  PRNTOBJ(dir, 0);
  printstr(tokbuf());
  printstr(" does not exist.\n");
  return NIL;
}

// The first segment of an absolute path. When it is also the last and the
// root holds a symbol named "/" and the segment (a builtin such as /=, made
// by STRING-TO-SYMBOL), the token is that symbol: a name that starts with
// a delimiter could not be typed otherwise.
Ref rootseg(Ref root, Ref s) {
  scanname(s);
  if (toktype(s) == TAG_SYMBOL && lookahead(s) != '/') {
    char name[TOKBUF_BYTES + 1] = "/";
    std::strncpy(name + 1, tokbuf(), TOKBUF_BYTES - 1);
    Ref pos = NIL;
    if (FINDATOM(name, &pos, root)) return pos;
  }
  return seglookup(root, 0, s);
}

}  // namespace

Ref SCANSEG(Ref dir, int create, Ref s) {
  if (tag(dir) != TAG_SYMBOL) {  // the warning hook may move the stream and dir
    Held d(dir);
    HeldStream stream(s);
    warning("***> SCANSEG(): illegal directory argument.\n");
    dir = d.get();
    s = stream.get();
  }
  scanname(s);
  return seglookup(dir, create, s);
}

Ref scandir(Ref dir, Ref s) {
  if (tag(dir) != TAG_SYMBOL || atom::kind(dir) != ressym(RS_DEXPR))
    printstr("***> scandir(): 1st arg not a directory.\n");
  set_tokkind(s, TK_ATOM);
  set_toktype(s, TAG_SYMBOL);
  bool absolute = lookahead(s) == '/';
  if (absolute) nextch(s, 0);
  HeldStream stream(s);  // SCANSEG's warning may run the hook
  if (!issegend(lookahead(s))) {
    dir = absolute ? rootseg(dir, s) : SCANSEG(dir, 0, s);
    s = stream.get();
  }
  while (lookahead(s) == '/') {
    nextch(s, 0);
    if (!issegend(lookahead(s))) {
      dir = SCANSEG(dir, 0, s);
      s = stream.get();
    }
  }
  return dir;
}

void scanreal(int state, Ref s) {
  Number v;
  for (;;) {
    uint8_t c = lookahead(s);
    switch (state) {
      case 0:
        clear_tokbuf();
        tokbuf()[0] = char(c);
        wr16(s, fcb::TOKLEN, 1);
        if (c == '.') { take(s); state = 9; }
        else if (c == '-') { take(s); state = 3; }
        else if (c == '+') { take(s); state = 1; }
        else if (c == '0') { take(s); state = 4; }
        else if (is_digit(c)) { add_digit(v, c); take(s); state = 7; }
        else state = 17;
        break;
      case 1:
        if (issegend(c)) state = 2;
        else if (is_digit(c)) { add_digit(v, c); take(s); state = 7; }
        else state = 17;
        break;
      case 2:
        set_tokkind(s, TK_ATOM);
        set_toktype(s, RS_PLUS);
        return;
      case 3:
        v.sign = -1;
        if (is_digit(c)) { add_digit(v, c); take(s); state = 7; }
        else if (issegend(c)) state = 8;
        else state = 17;
        break;
      case 4:
        if (c == 'X' || c == 'x') { take(s); state = 5; }
        else state = 7;
        break;
      case 5:
        if (is_hexdigit(c)) { take(s); state = 6; }
        else state = 17;
        break;
      case 6:
        if (is_hexdigit(c)) take(s);
        else if (issegend(c)) state = 14;
        else state = 17;
        break;
      case 7:
        if (c == '.') { take(s); state = 9; }
        else if (c == 'E') { take(s); state = 11; }
        else if (issegend(c)) state = 15;
        else if (is_digit(c)) { add_digit(v, c); take(s); }
        else state = 17;
        break;
      case 8:
        set_tokkind(s, TK_ATOM);
        set_toktype(s, RS_MINUS);
        return;
      case 9:
        if (issegend(c)) state = 16;
        else if (is_digit(c)) { add_fraction(v, c); take(s); state = 12; }
        else state = 17;
        break;
      case 10:
        if (is_digit(c)) { v.exp = int16_t(v.exp * 10 + (c - '0')); take(s); state = 13; }
        else state = 17;
        break;
      case 11:
        if (c == '+') { take(s); state = 10; }
        else if (c == '-') { v.expsign = -1; take(s); state = 10; }
        else if (is_digit(c)) { v.exp = int16_t(c - '0'); take(s); state = 13; }
        else state = 17;
        break;
      case 12:
        if (is_digit(c)) { add_fraction(v, c); take(s); }
        else if (c == 'E' || c == 'e') { take(s); state = 11; }
        else if (issegend(c)) state = 16;
        else state = 17;
        break;
      case 13:
        if (is_digit(c)) { v.exp = int16_t(v.exp * 10 + (c - '0')); take(s); }
        else state = 16;
        break;
      case 14:
        wr32(s, fcb::TOKINT, uint32_t(HEXVAL(tokbuf())));
        number_token(s, TK_INTEGER, TAG_INTEGER);
        return;
      case 15:
        wr32(s, fcb::TOKINT, v.acc * uint32_t(v.sign));
        number_token(s, TK_INTEGER, TAG_INTEGER);
        return;
      case 16:
        wrf64(s, fcb::TOKREAL,
              v.sign * (double(int32_t(v.acc)) + v.frac) * std::pow(10.0, v.exp * v.expsign));
        number_token(s, TK_REAL, TAG_FLOAT);
        return;
      case 17:
        printstr("error in reading a real number.\n");
        set_tokkind(s, TK_BADNUMBER);
        return;
      default:
        fatal(1, "***> scanreal(): bad FSA state\n");
    }
  }
}

Ref sharpmacro(Ref s) {
  switch (lookahead(s)) {
    case '/': {
      uint8_t c = nextch(s, 0);
      set_lookahead(s, ' ');
      return mkinteger(c);
    }
    case '^': {
      uint8_t c = nextch(s, 0);
      set_lookahead(s, ' ');
      return mkinteger(c % 32);
    }
    case '.': {
      nextch(s, 0);
      read_deeper(s);  // "#." nested in "#." recurses through the scanner
      HeldStream stream(s);
      nexttoken(s);
      return eval(READER(stream.get()));
    }
    case '\\':
    case 'x':
    case 'X':
      return NIL;
    default:
      rderror(s, RDERR_SHARP);
  }
}

void nexttoken(Ref s) {
  if (rd16(s, fcb::PUSHBACK) == 1) {
    uint16_t kind = rd16(s, fcb::PUSHKIND);
    set_tokkind(s, kind);
    if (kind != TK_RSUPER) wr16(s, fcb::PUSHBACK, 0);
    return;
  }
  skipblanks(s);
  uint8_t c = lookahead(s);
  switch (c) {
    case CHAR_EOF: set_tokkind(s, TK_EOF); return;
    case '(': set_tokkind(s, TK_LPAREN); break;
    case ')': set_tokkind(s, TK_RPAREN); break;
    case '{': set_tokkind(s, TK_LSUPER); break;
    case '}': set_tokkind(s, TK_RSUPER); break;
    case '\'': set_tokkind(s, TK_QUOTE); break;
    case BACKQUOTE: set_tokkind(s, TK_BACKQUOTE); break;
    case ',':
      if (line_at(s, linepos(s)) == AT_SIGN) {
        nextch(s, 0);
        set_tokkind(s, TK_COMMA_AT);
      } else {
        set_tokkind(s, TK_COMMA);
      }
      break;
    case '"':
      set_tokkind(s, TK_STRING);
      scanstring(s);
      return;
    case '#': {
      nextch(s, 0);
      set_tokkind(s, TK_SHARP);
      HeldStream stream(s);  // "#." evaluates
      Ref value = sharpmacro(s);
      s = stream.get();
      set_tokkind(s, TK_SHARP);
      set_tokobj(s, value);
      return;
    }
    case '.': {
      clear_tokbuf();
      tokbuf()[0] = '.';
      wr16(s, fcb::TOKLEN, 1);
      take(s);
      if (is_digit(lookahead(s))) scanreal(12, s);
      else set_tokkind(s, TK_DOT);
      return;
    }
    // SCANSEG's warning may run the hook: the stream is held across it.
    case '/': {
      HeldStream stream(s);
      Ref sym = lexbind(scandir(SD.sym.root, s));
      set_tokobj(stream.get(), sym);
      return;
    }
    case ':': {
      nextch(s, 0);
      HeldStream stream(s);
      Ref sym = lexbind(SCANSEG(directory_or_nil(SD.sym.keydir), 1, s));
      set_tokobj(stream.get(), sym);
      return;
    }
    case '_': {
      nextch(s, 0);
      HeldStream stream(s);
      Ref sym = lexbind(SCANSEG(directory_or_nil(SD.sym.curdir), 1, s));
      set_tokobj(stream.get(), sym);
      return;
    }
    default:
      if (is_digit(c) || c == '+' || c == '-') {
        wr16(s, fcb::TOKLEN, 0);
        scanreal(0, s);
      } else if (!issegend(c) && slash_follows(s)) {
        // A relative path never starts at a segment end: a line end made
        // by the 7-bit reduction of a byte above 127 would never be taken.
        HeldStream stream(s);
        Ref sym = lexbind(scandir(SD.sym.curdir, s));
        set_tokobj(stream.get(), sym);
      } else {
        scanname(s);
        uint16_t t = toktype(s);
        set_tokobj(s, lexbind(t == TAG_SYMBOL ? LOOKSYM(tokbuf()) : ressym(t)));
      }
      return;
  }
  set_lookahead(s, ' ');  // the bracket or quote character is consumed
}
