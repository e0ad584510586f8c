// Pointer translation (XTLT): once segments have moved, every reference
// into an old segment is rewritten to point into the segment's new place.
// A restore reads the segments into new places; the relocation drill moves
// them where they lie; both translate the same way.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

// Starts an empty translation map.
void xtlt_begin();
// The segment that was based at paragraph oldpara is now based at newpara.
void xtlt_map(uint16_t oldpara, uint16_t newpara);
// A reference translated by the map: null, code, static data and the stack
// region stay; an offset of 4096 or more, or a paragraph no moved segment
// had, is reported and the reference kept.
Ref XTLT(Ref r);
// Translates the references in segment i, which lies at its new base, by
// its type; reports cells and blocks it cannot translate.
VK_MAY_EVAL void translate_segment(int i);
// Translates the links of both free-hunk lists (their heads are roots) and
// rewrites each free hunk's header checksum.
void translate_free_hunks();
// Translates everything once the map is made and the segments are in
// place: each used segment below nsegs, the roots, the free hunks.
VK_MAY_EVAL void translate_memory();
