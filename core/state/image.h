// Virtual-image state kept in the static-data record.
#pragma once
#include "core/layout.h"

struct ImageState {
  uint32_t reserved;
};
