// Shell-escape state kept in the static-data record.
#pragma once
#include "core/layout.h"

struct ShellState {
  uint32_t reserved;
};
