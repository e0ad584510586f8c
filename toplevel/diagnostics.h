// Diagnostics that only the top level and the layers above it use: plain
// messages and the break loop (the error and warning paths, which every
// layer uses, are declared in core/upcalls.h).
#pragma once
#include "core/layout.h"

// Plain message: printed, the caller continues.
void plainmsg(const char* msg);
// The break loop for message m: the error path's default action.
[[noreturn]] void LBREAK(Ref m);
