// Test machines booted through the loader's own steps.
#include "support/machine.h"
#include <gtest/gtest.h>
#include <cstring>
#include "dos/dos.h"
#include "dos/testhooks.h"
#include "loader/loader.h"
#include "memory/memmap.h"
#include "memory/ressyms.h"
#include "memory/segments.h"
#include "toplevel/staticdata.h"

bool boot_machine(MachineProfile p, const char* tail) {
  dos::test::boot_loader_machine(p.top, p.loader_psp);
  uint16_t avail = 0;
  uint16_t top = loader::measure_memory(p.loader_psp, &avail);
  bool ok = top >= MIN_TOP_PARA && p.loader_psp <= LOADER_PSP_MAX;
  EXPECT_TRUE(ok) << "vkload refuses this machine";
  if (!ok) return false;
  EXPECT_EQ(loader::shrink_block(p.loader_psp), 0);
  loader::write_commarea(p.loader_psp, top);
  uint16_t rc = dos::test::enter_program(tail);
  EXPECT_EQ(rc, 0) << "EXEC of veskan failed";
  EXPECT_EQ(dos::psp(), INTERP_PSP_PARA);
  // Loading the program initialises its static data, as veskan's entry does.
  std::memset(&SD, 0, STATIC_BYTES);
  return rc == 0 && dos::psp() == INTERP_PSP_PARA;
}

bool boot_preset(MachineProfile p, const char* tail) {
  if (!boot_machine(p, tail)) return false;
  init_ressyms();
  int ok = PRSTMEM();
  EXPECT_EQ(ok, 1);
  return ok == 1;
}
