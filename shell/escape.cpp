// The console's "!" escape: the rest of the line runs through the shell
// escape with the default amount of memory, then RETOUCH.L is loaded.
#include "core/upcalls.h"

#include <cstring>

#include "shell/shell.h"

void console_escape(char* line) {
  std::memmove(line, line + 1, std::strlen(line));
  OS_EXEC(line, SHELL_DEFAULT_PARAS);
  retouch();
}
