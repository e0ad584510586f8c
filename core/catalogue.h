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

extern const BuiltinTable memory_builtins, symbol_builtins, list_builtins,
    predicate_builtins, plist_builtins, sysatom_builtins, printer_builtins,
    stream_builtins, reader_builtins, load_builtins, eval_builtins,
    call_builtins, mapping_builtins, backtrace_builtins, arith_builtins,
    toplevel_builtins, other_builtins, string_builtins,
    image_builtins, shell_builtins;

int builtin_count();
const BuiltinDef* builtin_at(int index);
// Designator of entry index: high word the paragraph from the code base,
// low word the offset; each entry gets its own paragraph.
constexpr uint32_t designator_of(int index) { return uint32_t(index + 1) << 16; }
constexpr int MAX_BUILTINS = 1024;
// The entries by designator paragraph (index + 1), filled once per process
// from the constant tables; slot 0 and the slots past the last entry are
// null. Code addresses, not interpreter state.
extern Builtin builtin_entries[MAX_BUILTINS + 1];
// Entry named by a designator value, or null when it names none: one
// lookup, the range and the zero offset tested together.
inline Builtin builtin_entry(uint32_t designator) {
  return designator <= (uint32_t(MAX_BUILTINS) << 16) && (designator & 0xFFFF) == 0
             ? builtin_entries[designator >> 16]
             : nullptr;
}
