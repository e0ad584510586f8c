// Start-up sequence and the endless top-level loop. Entered by the program
// entry on the interpreter's native stack; the image name, when given, is
// read from the PSP's command tail.
#pragma once

int veskan_main();  // returns the exit status only if the loop ever ends
