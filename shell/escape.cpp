// The shell escape: runs a command line through the command processor; the
// console's "!" escape comes here.
#include "core/escape.h"

#include <cstring>

#include "dos/dos.h"
#include "reader/load.h"
#include "symbols/strings.h"

namespace {

constexpr uint16_t ESCAPE_PARAS = 10000;
constexpr const char* RETOUCH = "RETOUCH.L";

// Runs a command line through the command processor (COMSPEC, else the
// POSIX shell) with the "/c" switch. The memory amount is what the command
// may use; the command processor here needs none of the interpreter's.
void os_exec(const char* command, uint16_t paras) {
  (void)paras;
  char program[128];
  if (!dos::getenv("COMSPEC", program, sizeof program)) std::strcpy(program, "/bin/sh");
  uint8_t tail[130];
  int n = 0;
  const char* sw = " /c ";
  for (const char* p = sw; *p; p++) tail[1 + n++] = uint8_t(*p);
  for (const char* p = command; *p && n < 126; p++) tail[1 + n++] = uint8_t(*p);
  tail[0] = uint8_t(n);
  tail[1 + n] = '\r';
  dos::flush_console();
  dos::exec(program, tail);
}

}  // namespace

// The "!" escape: run the rest of the console line, then load and delete a
// RETOUCH.L the command left behind.
void console_escape(char* line) {
  std::memmove(line, line + 1, std::strlen(line));
  os_exec(line, ESCAPE_PARAS);
  uint16_t h;
  if (dos::open(RETOUCH, 0, &h) == dos::E_OK) {
    dos::close(h);
    loadfile(textstr(RETOUCH), 0);
    dos::unlink(RETOUCH);
  }
}
