// System variables and the four tables of system symbols: initial values,
// the initializers that make the symbols, collector roots and translation
// after a restore.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

// Sets every system variable to its start-up value (the root must exist).
void INITGLOB();
// The table initializers, in the order they must run.
VK_MAY_EVAL Ref INITOTHR();  // CONST and the other atoms; T
VK_MAY_EVAL Ref INITKEYS();  // keyword directory and the keywords; T
VK_MAY_EVAL Ref INITLKEY();  // lambda-list keywords; T
VK_MAY_EVAL Ref INITTYPE();  // TYPE_SIZE and the type names; the TYPE_SIZE symbol

// Translates every system root after a restore, with the restore's pointer
// translation (the collector marks them through the root registry).
void XTLTROOTS(Ref (*xtlt)(Ref));

// Names and sizes of the tables, in slot order (null for an empty slot).
extern const char* const OTHER_NAMES[];
extern const char* const KEYWORD_NAMES[];
extern const char* const LLKEY_NAMES[];
struct TypeName {
  const char* name;
  int16_t size;
};
extern const TypeName TYPE_NAMES[];
