// The stream table kept in the static-data record: 20 fcb references, null
// for a free slot; the slot number is the stream number.
#pragma once
#include "core/layout.h"

constexpr int STREAM_SLOTS = 20;

struct StreamState {
  RefWord table[STREAM_SLOTS];
  // Offset of the newest frame that owns a stream, 0 when none does.
  uint16_t owner;
};
