// The scanner: characters of a stream's line buffer into tokens left in the
// stream's fcb (tokkind, toktype, tokobj, tokint, tokreal).
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

// The scanners share one character of lookahead, kept in the stream's fcb. nexttoken skips blanks,
// picks a scanner by that character and records the token's kind. The value goes to the field that
// suits it, so 12 leaves TK_INTEGER and TOKINT.
enum TokenKind {
  TK_ATOM = 0, TK_DOT = 1, TK_LPAREN = 2, TK_RPAREN = 3, TK_LSUPER = 4, TK_RSUPER = 5,
  TK_QUOTE = 6, TK_BACKQUOTE = 7, TK_COMMA = 8, TK_COMMA_AT = 9, TK_INTEGER = 10,
  TK_REAL = 11, TK_STRING = 12, TK_SHARP = 13, TK_BADNUMBER = 14, TK_EOF = 15,
};

// With instring zero, a ";" drops the rest of the line.
VK_MAY_EVAL uint8_t nextch(Ref stream, int instring);
VK_MAY_EVAL void skipblanks(Ref stream);
// A pushed-back TK_RSUPER is not cleared here, so the next call delivers it again.
VK_MAY_EVAL void nexttoken(Ref stream);
VK_MAY_EVAL Ref scanstring(Ref stream);
VK_MAY_EVAL int scanname(Ref stream);
VK_MAY_EVAL Ref scandir(Ref dir, Ref stream);
VK_MAY_EVAL Ref SCANSEG(Ref dir, int create, Ref stream);
// State 12 enters after a leading "." with a digit in lookahead.
VK_MAY_EVAL void scanreal(int state, Ref stream);
VK_MAY_EVAL Ref sharpmacro(Ref stream);
const char* rsvname(int tag);

// Token fields of an fcb.
inline uint16_t tokkind(Ref s) { return rd16(s, fcb::TOKKIND); }
inline void set_tokkind(Ref s, uint16_t k) { wr16(s, fcb::TOKKIND, k); }
inline uint16_t toktype(Ref s) { return rd16(s, fcb::TOKTYPE); }
inline void set_toktype(Ref s, uint16_t t) { wr16(s, fcb::TOKTYPE, t); }
inline Ref tokobj(Ref s) { return rd32(s, fcb::TOKOBJ); }
inline void set_tokobj(Ref s, Ref r) { wr32(s, fcb::TOKOBJ, r); }
inline uint8_t lookahead(Ref s) { return rd8(s, fcb::LOOKAHEAD); }
// Storing a blank marks the character as consumed, because skipblanks then reads on.
inline void set_lookahead(Ref s, uint8_t c) { wr8(s, fcb::LOOKAHEAD, c); }
