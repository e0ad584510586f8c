// Process-wide references of the symbol system kept in the static-data
// record: the directory tree's anchors, the search list and the four tables
// of system symbols, reached by slot.
#pragma once
#include "core/layout.h"

constexpr int OTHER_SLOTS = 11, KEYWORD_SLOTS = 74, LLKEY_SLOTS = 8, TYPE_SLOTS = 42;

struct SymbolState {
  RefWord root;    // "/"
  RefWord curdir;  // current directory (STATUS 100)
  RefWord keydir;  // keyword directory (null until the keyword initializer)
  RefWord constmark;   // the symbol CONST (null until the first initializer)
  RefWord type_size;   // the symbol TYPE_SIZE, or NIL
  RefWord searchlist;  // STATUS 400
  int16_t lexlevel;
  RefWord other[OTHER_SLOTS];
  RefWord keywords[KEYWORD_SLOTS];
  RefWord llkeys[LLKEY_SLOTS];
  RefWord types[TYPE_SLOTS];
};

// Slots of the tables, named as the code uses them.
enum OtherSlot { OT_BIT, OT_BLOCK, OT_CHARACTER, OT_LET, OT_LETSTAR, OT_MOD,
                 OT_SIGNED_BYTE, OT_STREAM, OT_STRING_CHAR, OT_TAGBODY,
                 OT_UNSIGNED_BYTE };
enum LlkeySlot { LK_ALLOW_OTHER_KEYS, LK_AUX, LK_BODY, LK_ENVIRONMENT, LK_KEY,
                 LK_OPTIONAL, LK_REST, LK_WHOLE };
