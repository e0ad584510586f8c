// The builtin catalogue: every builtin entry the interpreter has, in one
// designator table. Each subsystem lists its own entries in a BuiltinTable;
// the designator registry (core/designators.cpp) gives each its
// designator, and the catalogue is the registry's order: an entry's index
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

// One entry of the designator registry (core/designators.cpp): paragraph
// (index + 1), name, binding. The catalogue (builtins/) finds each entry's
// code by name; the image header records the registry's length and hash.
struct Designation {
  uint16_t para;
  const char* name;
  uint8_t kind;
};
struct Registry {
  const Designation* entries;
  int count;
};
extern const Registry designator_registry;
// Builtins a build appends after the registry's last entry (none in the
// interpreter; a test build adds one).
extern const BuiltinTable appended_builtins;
// Designator of entry index: high word the paragraph from the code base,
// low word the offset; each entry gets its own paragraph.
constexpr uint32_t designator_of(int index) { return uint32_t(index + 1) << 16; }
constexpr int MAX_BUILTINS = 1024;
