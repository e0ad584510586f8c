// Machines for unit tests, booted in the test's own process: what DOS does
// when it starts vkload, and what vkload's EXEC does for veskan.
#include <cstring>
#include "dos/machine.h"
#include "dos/testhooks.h"

namespace dos::test {

void boot_loader_machine(uint16_t top, uint16_t loader_psp) {
  const uint8_t empty_tail[1] = {0};
  machine::set_private_arena(true);
  machine::boot_machine(top, loader_psp, empty_tail, "VKLOAD");
  machine::install_signals();
}

uint16_t enter_program(const char* tail_text) {
  uint8_t tail[128];
  size_t n = std::strlen(tail_text);
  if (n > 126) n = 126;
  tail[0] = uint8_t(n);
  std::memcpy(tail + 1, tail_text, n);
  uint16_t child = 0;
  uint16_t rc = machine::load_child("VESKAN", tail, &child);
  if (rc == 0) machine::set_loader(false);  // this process is veskan now
  return rc;
}

}  // namespace dos::test
