// System variables and the four tables of system symbols: initial values,
// the initializers that make the symbols, collector roots and translation
// after a restore.
#pragma once
#include "memory/layout.h"

// Sets every system variable to its start-up value (the root must exist).
void INITGLOB();
// The table initializers, in the order they must run.
Ref INITOTHR();  // CONST and the other atoms; T
Ref INITKEYS();  // keyword directory and the keywords; T
Ref INITLKEY();  // lambda-list keywords; T
Ref INITTYPE();  // TYPE_SIZE and the type names; the TYPE_SIZE symbol

// Collector roots of the system (called by the collector's root phase).
void MARKROOTS();
// Translates every system root after a restore, with the restore's pointer
// translation.
void XTLTROOTS(Ref (*xtlt)(Ref));
// Visits the slot of every system root: the roots MARKROOTS marks, in its
// order, then (with all set) the further references XTLTROOTS translates.
void visit_sysroots(void (*fn)(Ref* slot, void* ctx), void* ctx, bool all);

// Names and sizes of the tables, in slot order (null for an empty slot).
extern const char* const OTHER_NAMES[];
extern const char* const KEYWORD_NAMES[];
extern const char* const LLKEY_NAMES[];
struct TypeName {
  const char* name;
  int16_t size;
};
extern const TypeName TYPE_NAMES[];
