// Builtin entries of the top level, in the order they enter the catalogue.
#include "core/catalogue.h"
#include "symbols/lists.h"
#include "core/diagnostics.h"
#include "toplevel/status.h"

namespace {

// (BREAK message): a break loop for the message.
Ref BREAK(Ref args) { LBREAK(first(args)); }

}  // namespace

BUILTIN_TABLE(toplevel_builtins,
              {"BREAK", RS_CSUBR, BREAK},
              {"STATUS", RS_CSUBR, STATUS});
