// Builtin entries of the reader: RFRMSTR and READ.
#include "core/catalogue.h"

#include "core/stack.h"
#include "reader/reader.h"
#include "streams/streams.h"

namespace {

Ref rfrmstr_entry(Ref args) { return RFRMSTR(tag(args) == TAG_NODE ? car(args) : NIL); }

// (READ): one datum from the console, on a freshly prepared stream.
Ref READ(Ref) {
  initstrm(0, CONSOLE_NAME);
  return protect(readconsole());
}

}  // namespace

BUILTIN_TABLE(reader_builtins,
              {"RFRMSTR", RS_CSUBR, rfrmstr_entry},
              {"READ", RS_CSUBR, READ});
