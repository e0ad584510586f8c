// The builtin catalogue: every builtin entry the interpreter has, in one
// designator table. Each subsystem lists its own entries in a BuiltinTable;
// the catalogue concatenates them in a fixed order, and an entry's index
// gives its code designator.
#pragma once
#include "core/layout.h"

typedef Ref (*Builtin)(Ref args);

struct BuiltinDef {
  const char* name;  // Lisp name, upper case
  uint8_t kind;      // RS_CSUBR or RS_CNSUBR
  Builtin entry;
};
struct BuiltinTable {
  const BuiltinDef* defs;
  int count;
};

#define BUILTIN_TABLE(table, ...)                                     \
  static const BuiltinDef table##_defs[] = {__VA_ARGS__};             \
  extern const BuiltinTable table;                                    \
  const BuiltinTable table = {table##_defs, int(sizeof(table##_defs) / sizeof(BuiltinDef))}

// Designator of entry index: high word the paragraph from the code base,
// low word the offset; each entry gets its own paragraph.
constexpr uint32_t designator_of(int index) { return uint32_t(index + 1) << 16; }
constexpr int MAX_BUILTINS = 1024;
