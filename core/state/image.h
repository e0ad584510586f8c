// Virtual-image state kept in the static-data record: what SAVE records for
// the run to be resumed, and what RESTORE keeps while it rebuilds memory.
#pragma once
#include "core/layout.h"
#include "dos/context.h"

// One saved descriptor, copied from the restored table before the preset
// rebuilds it: old type, base, file position and sum, and the index of the
// descriptor that holds the segment now (-1 while unplaced).
struct SavedSegment {
  uint16_t type;
  RefWord base;
  uint32_t fileoffset;
  uint16_t segsum;
  int16_t newindex;
};

struct ImageState {
  // Recorded by SAVE before the image is written: the resumption context
  // (inside SAVE), the lowest native-stack address the saved run needs
  // and where the native stack lies in the file.
  NativeCtx resume;
  uintptr_t nstack_low;
  uint32_t nstack_at;
  // Set by RESTORE in the restored static data: the open image file.
  uint16_t handle;
  // SAVE's buffer for the native stack, which it copies piece by piece
  // (a buffer on the native stack could lie in the piece it copies).
  uint8_t stackbuf[4096];
  // The saved descriptors and cursors while memory is rebuilt.
  SavedSegment saved[MAX_SEGS];
  int16_t saved_nsegs, saved_highfirst, saved_highlow, saved_hightop, saved_highlast;
};
