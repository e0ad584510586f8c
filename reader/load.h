// Loading a file of Lisp text: every top-level expression is read and
// evaluated in turn, its value printed when echo is 1.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

// T when the file was read to its end, NIL when no stream could be made.
VK_MAY_EVAL Ref loadfile(Ref name, int echo);
