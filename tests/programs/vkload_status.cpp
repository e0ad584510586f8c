// vkload for tests that must see the interpreter's exit status, which the
// loader itself does not pass on: runs the loader's steps, then ends with
// the status of the interpreter it started (or its own when it failed).
// Placed beside veskan, as vkload is.
#include "dos/dos.h"
#include "loader/loader.h"

int main(int argc, char** argv) {
  dos::boot_loader(argc, argv);
  int own = loader::vkload(argc, argv);
  dos::terminate(uint8_t(own != 0 ? own : dos::child_exit_code()));
}
