// STATUS: reading and setting the numbered system variables.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

// (n) reads variable n, (n v) sets it from v; errors go to the error path.
VK_MAY_EVAL Ref STATUS(Ref args);
