// The segment descriptor table, the memory preset and segment allocation.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"
#include "core/staticdata.h"

// The whole table in the static data, for integset/integchk over 1538 bytes.
inline Ref segtable_ref() { return SD_REF(mem.segtable); }
// Descriptor i of the table. Inline with its fields: the collector, the
// hunk checks and pointer translation read them for every segment.
inline Ref segdesc_ref(int i) { return segtable_ref() + uint32_t(i) * segdesc::SIZE; }
inline uint16_t seg_type(int i) { return rd16(segdesc_ref(i), segdesc::TYPE); }
void set_seg_type(int i, uint16_t type);
inline Ref seg_base(int i) { return rd32(segdesc_ref(i), segdesc::BASE); }

VK_MAY_EVAL int PRSTMEM();                    // 1 on success, 0 when DOS refuses the resize
VK_MAY_EVAL Ref palloc(int type, int* index);  // base of one segment, or null
VK_MAY_EVAL Ref palloc2(int n, int* index);    // base of n contiguous HUNKS segments, or null
// The 4096 bytes of segment i written to, or read from, a DOS file at its
// current position: 1 when all of them went, 0 on an error or a short
// transfer (the shell escape's swap file, virtual images).
int writeseg(uint16_t handle, int i);
int readseg(uint16_t handle, int i);
// Wrapper of DOS 4Ah: 0 on success or the DOS error code.
uint16_t resize_memory(uint16_t block, uint16_t paras, uint16_t* largest);
