// Builtin entries of object memory: ALLOC (carve segments on demand),
// MEMREPORT (the memory reports) and GC (run the collector).
#include "core/catalogue.h"
#include "core/upcalls.h"
#include "core/stack.h"
#include "memory/cells.h"
#include "memory/collector.h"
#include "memory/hunks.h"

namespace {

inline bool is_integer(Ref x) { return tag(x) == TAG_INTEGER; }
inline int low16(Ref x) { return int16_t(uint16_t(int_value(x))); }

// (ALLOC type count): carves up to count segments of the type; the number
// carved.
Ref ALLOC(Ref args) {
  Ref type = car(args), count = car(cdr(args));
  if (!is_integer(type)) return error("***> ALLOC: 1st argument must be an integer\n");
  if (!is_integer(count)) return error("***> ALLOC: 2nd argument must be an integer\n");
  return protect(mkinteger(allocseg(low16(type), low16(count))));
}

// (MEMREPORT [n]): report n (0 when absent or not an integer); T.
Ref MEMREPORT(Ref args) {
  Ref n = car(args);
  memreport(is_integer(n) ? low16(n) : 0);
  return T;
}

// (GC): collects; the free node count, or NIL when no node is free.
Ref GC(Ref) { return protect(gc()); }

}  // namespace

BUILTIN_TABLE(memory_builtins,
              {"ALLOC", RS_CSUBR, ALLOC},
              {"MEMREPORT", RS_CSUBR, MEMREPORT},
              {"GC", RS_CSUBR, GC});
