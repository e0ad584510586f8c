// The relocation drill: a test mode in which, every so many list
// evaluations, every segment is moved to other paragraphs and every
// reference is translated as a restore translates it (the frames and the
// argument stack included, the native stack not), so that a reference a
// C++ routine keeps in a local across an evaluating call goes stale and
// shows.
#pragma once
#include "core/upcalls.h"
#include "core/staticdata.h"

// Reads the machine's drill setting (start-up, and again after a restore).
void drill_setup();
// Moves every segment and translates every reference.
VK_MAY_EVAL void relocation_drill();
// At a hook's return, when the drill is on: moves every segment, and gives
// the hook's value translated. Its C++ caller goes on from here, so a
// reference it kept in a local across the hook goes stale and shows.
VK_MAY_EVAL Ref drill_keeping(Ref v);
VK_MAY_EVAL inline Ref drill_at_hook(Ref v) { return SD.mem.drill_every == 0 ? v : drill_keeping(v); }
// Counts one list evaluation: true when a drill is due.
inline bool drill_due() {
  MemoryState& m = SD.mem;
  if (m.drill_every == 0 || --m.drill_left != 0) return false;
  m.drill_left = m.drill_every;
  return true;
}
