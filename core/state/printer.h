// Printer state kept in the static-data record: the output column, the
// capture buffer used to print into a string, and the float format.
#pragma once
#include "core/layout.h"

constexpr int32_t CAPTURE_CHARS = 4095;  // text room of the capture buffer

struct PrinterState {
  int32_t column;      // STATUS 201
  char floatfmt[40];   // STATUS 500, "%g " at start-up
  uint16_t escape;     // a backslash is pending
  uint16_t capture;    // characters go to the capture buffer
  RefWord capstring;   // the string whose text is the capture buffer, or null
  RefWord capbase;     // its text
  int32_t caplen;      // characters captured so far (next free byte)
};
