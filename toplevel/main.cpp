// Program entry of veskan: attach to the machine vkload prepared (or get a
// fresh one when started alone), then run the interpreter on its own native
// stack, where all interpreter code runs.
#include "dos/dos.h"
#include "dos/nativestack.h"
#include "toplevel/startup.h"
#include "core/staticdata.h"
#include <cstring>

namespace {
int run_interpreter(void*) { return veskan_main(); }
}  // namespace

int main(int argc, char** argv) {
  dos::boot_program(argc, argv);
  // Loading the program initialises its static data; the rest of its
  // memory keeps whatever was there.
  std::memset(&SD, 0, STATIC_BYTES);
  nstack_map();
  int status = nstack_run(run_interpreter, nullptr);
  dos::terminate(uint8_t(status));
}
