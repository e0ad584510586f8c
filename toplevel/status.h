// STATUS: reading and setting the numbered system variables.
#pragma once
#include "core/layout.h"

// (n) reads variable n, (n v) sets it from v; errors go to the error path.
Ref STATUS(Ref args);
