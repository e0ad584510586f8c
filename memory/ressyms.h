// The 23 reserved symbols: static records at DS:0 with their name tables.
#pragma once
#include "core/layout.h"

// Print names in tag order, and the tags in alphabetical order of names.
extern const char* const RESSYM_NAMES[RS_COUNT];
extern const uint8_t RESSYM_ALPHA[RS_COUNT];

// Start-up: tag word 0xC0 | index and both references NIL for each reserved
// symbol, then the table's checksum over its 232 bytes.
void init_ressyms();
