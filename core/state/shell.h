// Shell-escape state kept in the static-data record. The rest of the
// escape's state lives in the communication area.
#pragma once
#include "core/layout.h"

struct ShellState {
  // First descriptor index of the run the escape moved or wrote from the
  // top of the high area (the run ends at highlast).
  int16_t runfirst;
  uint16_t reserved;
  // Hash of the segments written to the swap file, in the order written:
  // what is read back must hash the same.
  uint32_t swaphash;
};
