// Reader state kept in the static-data record.
#pragma once
#include "memory/layout.h"

struct ReaderState {
  int32_t tmpcount;     // number for the next temporary file of RFRMSTR
  Ref lextable[256];    // symbols given a lexical atom at each level (1..255)
};
