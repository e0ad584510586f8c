// Builtin entries of the reader: RFRMSTR.
#include "core/catalogue.h"

#include "reader/reader.h"

namespace {

Ref rfrmstr_entry(Ref args) { return RFRMSTR(tag(args) == TAG_NODE ? car(args) : NIL); }

}  // namespace

BUILTIN_TABLE(reader_builtins, {"RFRMSTR", RS_CSUBR, rfrmstr_entry});
