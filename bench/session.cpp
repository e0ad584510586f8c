// The benchmarks' booted interpreter.
#include "session.h"

#include <cstdio>
#include <fstream>

#include "builtins/vkinit_text.h"
#include "dos/nativestack.h"
#include "dos/testhooks.h"
#include "reader/load.h"
#include "support/machine.h"
#include "support/tempdir.h"
#include "symbols/strings.h"
#include "toplevel/startup.h"

// Binary mode keeps line ends as given; the destructor closes the file, so it is complete before a
// loadfile that follows.
void write_file(const char* name, const std::string& text) {
  std::ofstream f(name, std::ios::binary);
  f << text;
}

namespace {
// vkinit.l binds the builtins to their names, so it must be loaded before defs.l, whose forms call
// them.
int boot(void*) {
  startup();
  loadfile(textstr("\"vkinit.l\""), 0);
  loadfile(textstr("\"defs.l\""), 0);
  return 0;
}
}  // namespace

bool bench_boot(const char* definitions) {
  if (!enter_temp_dir("vkbench")) return false;
  std::string init;
  vkinit_lines([](const char* line, void* ctx) { *static_cast<std::string*>(ctx) += std::string(line) + "\n"; },
               &init);
  write_file("vkinit.l", init);
  write_file("defs.l", definitions);
  if (!boot_machine()) return false;
  dos::test::capture_console(true);
  nstack_run(boot, nullptr);
  std::string screen = dos::test::take_output();
  // boot returns 0 in any case, so a failed load is recognised by the marker that error messages
  // carry in the captured text.
  if (screen.find("***>") != std::string::npos) {
    std::fprintf(stderr, "boot failed:\n%s\n", screen.c_str());
    return false;
  }
  return true;
}
