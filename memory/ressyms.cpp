// The reserved symbols: their print names in tag order, their tags in the
// alphabetical order of the names (the scanner's table), and their records.
#include "memory/ressyms.h"

const char* const RESSYM_NAMES[RS_COUNT] = {
    "CDQ",    "FIN",   "GLOBAL", "MCDQ",  "PUTD",  "QUOTE",   "SETQQ", "-",
    "+",      "NIL",   "T",      "UNBOUND", "CNSUBR", "CSUBR", "DEXPR", "LAMBDA",
    "LEXPR",  "MACRO", "NLAMBDA", "NSUBR", "RMACRO", "SUBR",   "VARSYM",
};

const uint8_t RESSYM_ALPHA[RS_COUNT] = {
    RS_CDQ,   RS_CNSUBR, RS_CSUBR,   RS_DEXPR, RS_FIN,  RS_GLOBAL,  RS_LAMBDA, RS_LEXPR,
    RS_MACRO, RS_MCDQ,   RS_NIL,     RS_NLAMBDA, RS_NSUBR, RS_PUTD, RS_QUOTE,  RS_RMACRO,
    RS_SETQQ, RS_SUBR,   RS_T,       RS_UNBOUND, RS_VARSYM, RS_MINUS, RS_PLUS,
};

void init_ressyms() {
  for (int i = 0; i < RS_COUNT; i++) {
    Ref s = ressym(i);
    wr16(s, 0, uint16_t(MARKED_BIT | ACTIVE_BIT | i));
    set_car(s, NIL);
    set_cdr(s, NIL);
  }
  integset(RESSYM_TABLE, RESSYM_TABLE_BYTES);
}
