// Start-up sequence and the endless top-level loop. Entered by the program
// entry on the interpreter's native stack; the image name, when given, is
// read from the PSP's command tail.
#pragma once
#include "core/upcalls.h"
#include "core/version.h"

VK_MAY_EVAL int veskan_main();  // returns the exit status only if the loop ever ends

// The start-up sequence, from the banner to the Ctrl-Break handler.
VK_MAY_EVAL void startup();
// Prints the notice and loads the initialisation file: 1 when it was
// loaded, 0 when it cannot be opened (after the message).
VK_MAY_EVAL int read_init_file();
// Records the loop state and runs the top-level loop; never returns.
[[noreturn]] void toplevel();
