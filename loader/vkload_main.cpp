// Program entry of vkload: DOS loads it on a fresh machine, it prepares the
// machine for the interpreter and runs it.
#include "dos/dos.h"
#include "loader/loader.h"

int main(int argc, char** argv) {
  dos::boot_loader(argc, argv);
  dos::terminate(uint8_t(loader::vkload(argc, argv)));
}
