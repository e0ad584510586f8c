// mkvkinit: writes the initialisation file vkinit.l, made from the builtin
// catalogue, to standard output.
#include <cstdio>
#include "builtins/vkinit_text.h"

int main() {
  vkinit_lines([](const char* line, void*) { std::printf("%s\n", line); }, nullptr);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
