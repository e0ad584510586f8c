// The layout facts, from the list mkfields makes of the layout headers
// (layout_fields.inc in the build folder): the compiler gives each
// record's size, each field's offset and size and each constant's value.
#include "image/layout.h"

#include <cstddef>
#include <cstdio>

#include "core/layout.h"
#include "core/staticdata.h"

namespace {

struct Fact {
  char kind;  // r record, f field, c constant
  const char* record;
  const char* name;
  uint64_t a, b;
};

#define RECORD(S) {'r', #S, "", sizeof(S), alignof(S)},
#define FIELD(S, m) {'f', #S, #m, offsetof(S, m), sizeof(S::m)},
#define CONSTANT(q) {'c', "", #q, uint64_t(q), 0},
const Fact FACTS[] = {
#include "layout_fields.inc"
};
#undef RECORD
#undef FIELD
#undef CONSTANT

constexpr int LINE_BYTES = 160;

void line_of(const Fact& f, char* out) {
  unsigned long long a = f.a, b = f.b;
  if (f.kind == 'r') std::snprintf(out, LINE_BYTES, "record %s %llu %llu", f.record, a, b);
  else if (f.kind == 'f') std::snprintf(out, LINE_BYTES, "field %s.%s %llu %llu", f.record, f.name, a, b);
  else std::snprintf(out, LINE_BYTES, "constant %s %llu", f.name, a);
}

}  // namespace

void layout_lines(void (*emit)(const char* line, void* ctx), void* ctx) {
  char line[LINE_BYTES];
  for (const Fact& f : FACTS) {
    line_of(f, line);
    emit(line, ctx);
  }
}

uint64_t layout_digest() {
  static const uint64_t digest = [] {
    uint64_t h = 0xcbf29ce484222325ull;
    layout_lines(
        [](const char* line, void* ctx) {
          uint64_t& d = *static_cast<uint64_t*>(ctx);
          for (const char* p = line; *p; p++) d = (d ^ uint8_t(*p)) * 0x100000001b3ull;
          d = (d ^ '\n') * 0x100000001b3ull;
        },
        &h);
    return h;
  }();
  return digest;
}
