// Builtin entries of this subsystem, in the order they enter the catalogue.
#include <cstring>

#include "core/catalogue.h"
#include "shell/shell.h"
#include "symbols/lists.h"
#include "core/upcalls.h"

namespace {

constexpr int COMMAND_BYTES = 140;

// (SHELL command [bytes]): runs the command with bytes / 16 paragraphs of
// memory (10000 without a size), then loads and deletes RETOUCH.L; T when
// the command was started.
Ref SHELL(Ref args) {
  Ref command = first(args);
  uint16_t paras = SHELL_DEFAULT_PARAS;
  if (rest(args) != NIL) {
    Ref n = second(args);
    if (tag(n) != TAG_INTEGER) return error("***> SHELL: 2nd arg must be an integer.\n");
    paras = uint16_t(int_value(n) / 16);
  }
  if (tag(command) != TAG_STRING) return error("***> SHELL: 1st arg must be a string.\n");
  char text[COMMAND_BYTES];
  ArenaPtr<const char> s = str::chars(command);
  size_t len = strnlen(host_ptr(s), COMMAND_BYTES);
  // A command that does not fit is not run cut short.
  Ref result = NIL;
  if (len < COMMAND_BYTES) {
    std::memcpy(text, s, len + 1);
    result = OS_EXEC(text, paras);
  }
  retouch();
  return result;
}

}  // namespace

BUILTIN_TABLE(shell_builtins,
              {"SHELL", RS_CSUBR, SHELL});
