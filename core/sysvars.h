// The numbered system variables (STATUS slots 0-14 and the counters) and
// the keyboard-interrupt flag, kept in the static-data record.
#pragma once
#include "dos/context.h"
#include "dos/dos.h"
#include "core/layout.h"

enum StatusSlot {
  ST_TOPLEVEL_HOOK = 0, ST_PRINT_HOOK = 1, ST_DISPLACE = 2, ST_ERROR_HOOK = 3,
  ST_EVAL_HOOK = 4, ST_FULLPATH = 5, ST_UNDERSCORE = 6, ST_WARNING_HOOK = 7,
  ST_GC_BELL = 8, ST_BREAK_LABEL = 9, ST_BACKQUOTE = 10, ST_COMMA = 11,
  ST_COMMA_AT = 12, ST_ERROR_LABEL = 13, ST_CONT_PROMPT = 14, ST_SLOTS = 15
};

struct SysVars {
  RefWord status[ST_SLOTS];
  int32_t breaklevel;         // STATUS 200
  int32_t spare;              // STATUS 202
  volatile uint16_t kbdflag;  // set to 1 by the Ctrl-Break handler
  // Top-level loop state, captured once before the first prompt.
  RefWord loop_topframe;
  RefWord loop_argtop;
  uint16_t loop_heldtop;  // the held slots in use at the loop (a turn's Helds lie above)
  // The frame the form the loop read is evaluated in (its offset in the
  // stack region and its serial), while that evaluation runs; offset 0 at
  // any other time. SAVE looks at it to tell a save typed at the top level.
  uint16_t form_frame, form_serial;
  // Where the top-level loop reads again when break loops are nested too
  // deeply to read (a context on the native stack, which images carry).
  NativeCtx* loop_ctx;
  dos::IntHandler old_int23;  // Ctrl-Break vector found at start-up (kept, never reinstalled)
};
