// Stands in for veskan in the loader's script tests: attaches to the
// machine the way veskan does and reports what vkload handed down (its PSP,
// the command tail, the communication area, COMSPEC), then ends with
// status 3 so that the test can see vkload's own status does not follow it.
#include <cstdio>
#include "dos/dos.h"
#include "core/layout.h"

int main(int argc, char** argv) {
  dos::boot_program(argc, argv);
  uint16_t psp = dos::psp();
  const uint8_t* p = para_ptr(psp);
  std::printf("psp %04X\n", psp);
  std::printf("tail [%.*s] cr %d\n", p[0x80], reinterpret_cast<const char*>(p + 0x81),
              p[0x81 + p[0x80]] == '\r');
  Ref ca = comm::AREA;
  std::printf("comm %s loader %04X:%04X size %04X L %d top %04X\n",
              integchk(ca, comm::BYTES) ? "valid" : "invalid", refseg(rd32(ca, comm::LOADER_PSP)),
              refoff(rd32(ca, comm::LOADER_PSP)), rd16(ca, comm::LOADER_SIZE), rd16(ca, comm::LOW_SEGS),
              rd16(ca, comm::TOP));
  char comspec[128];
  std::printf("COMSPEC %s\n", dos::getenv("COMSPEC", comspec, sizeof comspec) ? comspec : "(unset)");
  // The interpreter's block can be resized to end 110 paragraphs below the
  // top (its environment lies above that), but not to the top itself.
  uint16_t largest = 0, top = dos::top_of_memory();
  uint16_t to_reserve = dos::resize_block(psp, uint16_t(top - (psp + 110)), &largest);
  uint16_t to_top = dos::resize_block(psp, uint16_t(top - psp), &largest);
  std::printf("resize to top-110 %d, to top %d\n", to_reserve, to_top);
  dos::terminate(3);
}
