// Builtin entries of the top level, in the order they enter the catalogue.
#include "core/catalogue.h"
#include "dos/dos.h"
#include "symbols/lists.h"
#include "core/upcalls.h"
#include "toplevel/status.h"
#include "toplevel/diagnostics.h"

namespace {

// (BREAK message): a break loop for the message.
Ref BREAK(Ref args) { LBREAK(first(args)); }

// (EXIT [code]): ends the program the way the end of input does (output
// flushed, terminal restored). DOS hands the low byte of the code on.
Ref EXIT(Ref args) {
  Ref n = first(args);
  uint16_t code = tag(n) == TAG_INTEGER ? uint16_t(int_value(n)) : 0;
  dos::terminate(uint8_t(code));
}

}  // namespace

BUILTIN_TABLE(toplevel_builtins,
              {"BREAK", RS_CSUBR, BREAK},
              {"STATUS", RS_CSUBR, STATUS},
              {"EXIT", RS_CSUBR, EXIT});
