// State of object memory kept in the static-data record: the segment
// descriptor table, the allocation cursors and counters, the recorded
// identity texts, the four cell free lists and the two hunk lists.
#pragma once
#include "core/layout.h"

struct MemoryState {
  // Recorded identity: version line, build date, build time (image header).
  char version[80];
  char date[20];
  char time[20];
  uint8_t segtable[segdesc::TABLE_BYTES];  // 128 descriptors + checksum
  int16_t lownext, highlow, hightop, highfirst, highlast, nsegs, nfree;
  // palloc requests by type (counted even when they fail); code stays 0.
  int16_t nodes_requests, cblocks_requests, atoms_requests, latoms_requests,
      hunks_requests, code_requests;
  int16_t preset;
  uint16_t psp;       // the interpreter's PSP paragraph
  uint16_t codebase;  // PSP + 16: base of builtin designators
  RefWord commarea;   // COMM_PARA:0
  // Cell free lists: head (null when empty) and count.
  RefWord node_head, atom_head, latom_head, cb_head;
  int32_t node_count, atom_count, latom_count, cb_count;
  // Hunk free lists.
  RefWord small_head, big_head;
  int32_t small_count;
  // Warnings met while a collection marks and sweeps, given when it ends (a
  // warning hook evaluates, and must not run inside a collection).
  int32_t held_sysatom, held_sysnode;
  // Pointer translation after segments moved (a restore, the relocation
  // drill): the old base paragraph of each moved segment, in the old
  // table's order, and its new base paragraph.
  uint16_t xlt_oldpara[MAX_SEGS];
  uint16_t xlt_newpara[MAX_SEGS];
  int16_t xlt_count;
  // The same map hashed by old paragraph (slot: 1 + the map entry, 0 free).
  uint8_t xlt_hash[2 * MAX_SEGS];
  // The relocation drill: list evaluations between two drills (0: off) and
  // those left until the next.
  uint16_t drill_every, drill_left;
};
