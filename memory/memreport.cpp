// The memory reports of the MEMREPORT builtin: memory layout and free-list
// counters, the segment map, and the state of hunk space. They go straight
// to the console, character by character, so that they interleave with
// everything else written there.
#include <cstdarg>
#include <cstdio>

#include "core/upcalls.h"
#include "core/stack.h"
#include "core/staticdata.h"
#include "memory/segments.h"

// Formats one piece of a report and writes it to the console.
__attribute__((format(printf, 1, 2))) static void report(const char* fmt, ...) {
  char buf[160];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  for (const char* p = buf; *p; p++) conout(uint8_t(*p));
}

static unsigned long hexref(Ref r) { return (unsigned long)r; }

static void memory_usage() {
  const MemoryState& m = SD.mem;
  report("\nmemory usage:\n");
  report("stack ends at:             %lx (hex)\n", hexref(mkref(STACK_END_PARA, 0)));
  report("sp currently at:           %lx (hex)\n", hexref(mkref(SS_PARA, machine_sp())));
  report("argtop currently at:       %lx (hex)\n", hexref(SD.ev.argtop));
  report("stack segment begins at:   %lx (hex)\n", hexref(mkref(SS_PARA, 0)));
  report("static data begins at:     %lx (hex)\n", hexref(mkref(DS_PARA, 0)));
  report("code begins at:            %lx (hex)\n", hexref(mkref(m.psp, 0)));
  report("communication area at:     %lx (hex)\n", hexref(m.commarea));
  report("segment usage:\n");
  report("total # of segments:       %d  (decimal)\n", m.nsegs);
  report("# unused segments:         %d  (decimal)\n", m.nfree);
  report("# node segments:           %d  (decimal)\n", m.nodes_requests);
  report("# atom segments:           %d  (decimal)\n", m.atoms_requests);
  report("# lexatom segments:        %d  (decimal)\n", m.latoms_requests);
  report("# code segments:           %d  (decimal)\n", m.code_requests);
  report("# control block segments:  %d  (decimal)\n", m.cblocks_requests);
  report("# hunk segments:           %d  (decimal)\n", m.hunks_requests);
  report("free list counters:\n");
  report("# free nodes:              %ld  (decimal)\n", long(m.node_count));
  report("# free atoms:              %ld  (decimal)\n", long(m.atom_count));
  report("# free lexical atoms:      %ld  (decimal)\n", long(m.latom_count));
  report("# free control blocks:     %ld  (decimal)\n", long(m.cb_count));
}

static const char* segtype_name(uint16_t type) {
  static const char* const names[] = {"UNALLOC", "UNUSED ", "CODE   ", "NODES  ",
                                      "CBLOCKS", "ATOMS  ", "LATOMS ", "HUNKS  "};
  return type < sizeof names / sizeof names[0] ? names[type] : "invalid tag";
}

static void segment_map() {
  report("\nsegment map:\n");
  report("type           base\n");
  for (int i = 0; i < SD.mem.nsegs && i < MAX_SEGS; i++)
    report("%s  %lx(hex)\n", segtype_name(seg_type(i)), hexref(seg_base(i)));
}

static void hunk_report() {
  const MemoryState& m = SD.mem;
  report("hunk space report:\n\n");
  report("# of small hunks on free-list = %d (decimal)\n", int(int16_t(m.small_count)));
  report("big hunk list report:\n");
  if (m.big_head == NULLREF) {
    report("no big hunks are present on the free-list\n");
    return;
  }
  report("hunk base (hex)      hunk length in bytes (decimal/hex)\n");
  // Hunk space holds at most one hunk per 16 bytes of its segments; a
  // longer walk can only be a damaged list going round in a circle.
  long limit = long(MAX_SEGS) * (SEG_BYTES / 16);
  for (Ref h = m.big_head; h != NULLREF && limit-- > 0; h = hunk::link(h)) {
    uint32_t len = hunk::length(h);
    report("%lx               %ld / %lx\n", hexref(h), long(len), (unsigned long)len);
  }
}

// Prints report 0 (memory usage), 1 (segment map) or 2 (hunk space).
void memreport(int which) {
  switch (which) {
    case 0: memory_usage(); break;
    case 1: segment_map(); break;
    case 2: hunk_report(); break;
    default: break;
  }
}
