// mkgolden designators|layout: prints this build's designator registry
// ("paragraph name binding" per builtin) or its layout facts
// (image/layout.h), the lines of tests/golden/designators.txt and
// tests/golden/layout.txt after their comments.
#include <cstdio>
#include <cstring>
#include "core/catalogue.h"
#include "image/layout.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "designators") == 0) {
    const Registry& reg = designator_registry;
    for (int i = 0; i < reg.count; i++)
      std::printf("%u %s %s\n", unsigned(reg.entries[i].para), reg.entries[i].name,
                  reg.entries[i].kind == RS_CNSUBR ? "CNSUBR" : "CSUBR");
  } else if (argc == 2 && std::strcmp(argv[1], "layout") == 0) {
    layout_lines([](const char* line, void*) { std::printf("%s\n", line); }, nullptr);
  } else {
    std::fprintf(stderr, "usage: mkgolden designators|layout\n");
    return 2;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
