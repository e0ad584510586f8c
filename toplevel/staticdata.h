// The static-data record: all interpreter state, one standard-layout struct
// at DS:0 in the arena. Images carry it byte for byte; nothing outside it
// (and the arena) may hold interpreter state.
#pragma once
#include <cstddef>
#include <type_traits>
#include "memory/state.h"
#include "symbols/state.h"
#include "toplevel/sysvars.h"
#include "eval/state.h"
#include "streams/state.h"
#include "printer/state.h"
#include "reader/state.h"
#include "image/state.h"
#include "shell/state.h"

struct StaticData {
  uint8_t ressym[RESSYM_TABLE_BYTES];  // reserved symbols: must come first
  MemoryState mem;
  SymbolState sym;
  SysVars sys;
  EvalState ev;
  StreamState st;
  PrinterState pr;
  ReaderState rd;
  ImageState img;
  ShellState sh;
};

static_assert(std::is_standard_layout_v<StaticData>);
static_assert(offsetof(StaticData, ressym) == 0);
static_assert(sizeof(StaticData) <= STATIC_BYTES, "static data overflows its region");

#define SD (*reinterpret_cast<StaticData*>(ARENA_ADDR + (uintptr_t(DS_PARA) << 4)))

// Reference to a field of the static data (for records that the
// checksum helpers address by reference).
#define SD_REF(field) mkref(DS_PARA, uint16_t(offsetof(StaticData, field)))
