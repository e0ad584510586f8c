// Loading a file of Lisp text: every top-level expression is read and
// evaluated in turn, its value printed when echo is 1.
#pragma once
#include "core/layout.h"

// T when the file was read to its end, NIL when no stream could be made.
Ref loadfile(Ref name, int echo);
// Closes the streams of loads that a transfer of control left unfinished
// (none is active when the top-level loop is about to read).
void close_abandoned_loads();
