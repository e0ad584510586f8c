// Test machines booted through the loader's own steps. No test framework
// here: benchmarks boot machines too.
#include "support/machine.h"
#include <cstdio>
#include <cstring>
#include "dos/dos.h"
#include "dos/testhooks.h"
#include "loader/loader.h"
#include "core/memmap.h"
#include "memory/ressyms.h"
#include "memory/segments.h"
#include "core/staticdata.h"

namespace {
bool refuse(const char* why) {
  std::fprintf(stderr, "boot_machine: %s\n", why);
  return false;
}
}  // namespace

bool boot_machine(MachineProfile p, const char* tail) {
  dos::test::boot_loader_machine(p.top, p.loader_psp);
  uint16_t avail = 0;
  uint16_t top = loader::measure_memory(p.loader_psp, &avail);
  if (top < MIN_TOP_PARA || p.loader_psp > LOADER_PSP_MAX) return refuse("vkload refuses this machine");
  if (loader::shrink_block(p.loader_psp) != 0) return refuse("the loader's block cannot shrink");
  loader::write_commarea(p.loader_psp, top);
  if (dos::test::enter_program(tail) != 0 || dos::psp() != INTERP_PSP_PARA)
    return refuse("EXEC of veskan failed");
  // Loading the program initialises its static data, as veskan's entry does.
  std::memset(&SD, 0, STATIC_BYTES);
  return true;
}

bool boot_preset(MachineProfile p, const char* tail) {
  if (!boot_machine(p, tail)) return false;
  init_ressyms();
  return PRSTMEM() == 1 || refuse("PRSTMEM failed");
}
