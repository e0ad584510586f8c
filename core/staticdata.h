// The static-data record: all interpreter state, one standard-layout struct
// at DS:0 in the arena. Images carry it byte for byte; nothing outside it
// (and the arena) may hold interpreter state.
#pragma once
#include <cstddef>
#include <type_traits>
#include "core/state/memory.h"
#include "core/state/symbols.h"
#include "core/state/strings.h"
#include "core/sysvars.h"
#include "core/state/eval.h"
#include "core/state/streams.h"
#include "core/state/printer.h"
#include "core/state/reader.h"
#include "core/state/image.h"
#include "core/state/shell.h"

struct StaticData {
  uint8_t ressym[RESSYM_TABLE_BYTES];  // reserved symbols: must come first
  MemoryState mem;
  SymbolState sym;
  GenState gen;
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
