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
// 1 when the call in progress was typed at the top level: break level 0,
// no toplevel hook, and the newest frame the eval frame of the form the
// loop read (so nothing but the loop waits for the call's value; LOAD's
// forms, a COND, LET or APPLY around the call, a break loop or a hook all
// leave frames of their own between).
int called_at_toplevel();
// Goes on as the loop does once the form it read gave T: the form's eval
// frame popped, T printed, the form deactivated, then the next turn. For
// a run restored from an image saved at the top level by another build,
// whose native stack cannot be resumed; never returns.
[[noreturn]] void toplevel_after_save();
