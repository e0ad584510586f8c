// RESTORE, defined by the virtual image (image/), for the start-up, which
// restores the image named on the command line.
#pragma once
#include "core/layout.h"

// Restores the image in the file name and continues the saved run inside
// its SAVE: returns only NIL when the file cannot be opened (after the
// warning), or, with interactive 1, the error path's value when the image
// is refused. With interactive 0 a refused image ends the program.
Ref RESTORE(const char* name, int interactive);
