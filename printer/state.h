// Printer state kept in the static-data record: the output column, the
// capture buffer used to print into a string, and the float format.
#pragma once
#include "memory/layout.h"

struct PrinterState {
  int32_t column;      // STATUS 201
  char floatfmt[40];   // STATUS 500, "%g " at start-up
  uint16_t escape;     // a backslash is pending
};
