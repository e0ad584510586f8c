// Reader state kept in the static-data record.
#pragma once
#include "core/layout.h"

constexpr int TOKBUF_BYTES = 260;

struct ReaderState {
  int32_t tmpcount;     // number for the next temporary file of RFRMSTR
  RefWord lextable[256];    // symbols given a lexical atom at each level (1..255)
  // Characters of the name, string or number being scanned, shared by all
  // streams; the guard bytes after it stay NUL so that a full buffer still
  // ends its text.
  char tokbuf[TOKBUF_BYTES];
  char tokguard[4];
  uint16_t unwindcode;  // code handed to a read's recovery point
};
