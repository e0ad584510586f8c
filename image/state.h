// Virtual-image state kept in the static-data record.
#pragma once
#include "memory/layout.h"

struct ImageState {
  uint32_t reserved;
};
