// The 23 reserved symbols: static records at DS:0 with their name tables.
#pragma once
#include "core/layout.h"

// Start-up: tag word 0xC0 | index and both references NIL for each reserved
// symbol, then the table's checksum over its 232 bytes.
void init_ressyms();
