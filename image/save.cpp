// SAVE: the image is written to a temporary file in the same directory and
// renamed over the name only once its last byte is written, so a failed
// save never destroys an earlier image.
//
// File layout: the header (image/header.h), the static data at 512, the
// stack region at 0x7000, one 4096-byte image per used segment from
// 0x7400 + S, then the used part of the native stack, from a little below
// SAVE's own frame up to the top, then the held slots in use.
#include <cstring>

#include "core/stack.h"
#include "core/upcalls.h"
#include "core/staticdata.h"
#include "dos/context.h"
#include "dos/dos.h"
#include "dos/nativestack.h"
#include "image/fileio.h"
#include "image/header.h"
#include "image/image.h"
#include "memory/segments.h"
#include "toplevel/startup.h"

namespace {

constexpr int NAME_BYTES = 80;
constexpr int TEMP_BYTES = NAME_BYTES + 16;
// Native stack kept below SAVE's own frame: the frame's locals and the
// registers saved for the resumption lie just under its frame address.
constexpr uintptr_t NSTACK_SLACK = 16384;

// An existing file of the name must be one this run could overwrite.
int target_writable(const char* name) {
  uint16_t h;
  uint16_t err = dos::open(name, 1, &h);
  if (err == dos::E_OK) dos::close(h);
  return err == dos::E_OK || err == dos::E_FILE_NOT_FOUND;
}

// Creates a new file beside name (same directory), named in temp.
int create_temporary(const char* name, char* temp, uint16_t* h) {
  size_t dir = 0;
  for (size_t i = 0; name[i]; i++)
    if (name[i] == '/' || name[i] == '\\' || name[i] == ':') dir = i + 1;
  for (int n = 0; n < 1000; n++) {
    std::memcpy(temp, name, dir);
    std::strcpy(temp + dir, "VKSAVE");
    char digits[8];
    int k = 0;
    int v = n;
    do digits[k++] = char('0' + v % 10), v /= 10; while (v);
    char* p = temp + dir + 6;
    while (k) *p++ = digits[--k];
    std::strcpy(p, ".$$$");
    uint16_t err = dos::create_new(temp, h, dos::Lifetime::TEMPORARY);
    if (err == dos::E_OK) return 1;
    if (err != dos::E_FILE_EXISTS) return 0;
  }
  return 0;
}

void cannot_create(const char* name) {
  printstr("***> SAVE: unable to create the file ");
  printstr(name);
  printstr("\n");
}

// The native stack from low to the top, through a buffer of the static
// data (already written), hashed as it is written: the writing routines'
// own frames lie in the part below the saved run's (garbage to the
// restored run, but hashed as written).
int write_native_stack(uint16_t h, uint32_t at, uintptr_t low, uint32_t* hash) {
  uint8_t* buf = SD.img.stackbuf;
  const uint32_t size = sizeof SD.img.stackbuf;
  for (uintptr_t p = low; p < NSTACK_TOP; p += size, at += size) {
    uint32_t n = uint32_t(NSTACK_TOP - p < size ? NSTACK_TOP - p : size);
    std::memcpy(buf, reinterpret_cast<const void*>(p), n);
    *hash = image::hash_bytes(*hash, buf, n);
    if (!image::write_at(h, at, buf, n)) return 0;
  }
  return 1;
}

// Steps 3 to 9 of the save and the native stack: 1 when the image is
// complete. The header goes last, with the hash of what was written (the
// file is only a temporary one until it is complete).
__attribute__((noinline)) int write_image(uint16_t h, uint32_t toplevel) {
  MemoryState& m = SD.mem;
  uint32_t at = image::SEGMENTS_AT;
  for (int i = 0; i < m.nsegs && i < MAX_SEGS; i++) {
    bool used = seg_type(i) != SEG_UNALLOC;
    wr32(segdesc_ref(i), segdesc::FILEOFFSET, used ? at : 0);
    if (used) at += SEG_BYTES;
  }
  integset(segtable_ref(), segdesc::TABLE_BYTES);
  SD.img.nstack_at = at;
  for (int i = 0; i < m.nsegs && i < MAX_SEGS; i++)
    if (seg_type(i) != SEG_UNALLOC) wr16(segdesc_ref(i), segdesc::SEGSUM, wordsum(seg_base(i), SEG_BYTES));
  integset(segtable_ref(), segdesc::TABLE_BYTES);

  const uint32_t held_at = at + uint32_t(NSTACK_TOP - SD.img.nstack_low);
  const uint32_t held_bytes = 4u * SD.ev.heldtop;
  image::ImageFacts facts{held_at + held_bytes, at, image::HASH_START, toplevel};
  if (image::STATIC_AT + STATIC_BYTES >= image::STACK_AT) {
    // Written on, the stack image would overwrite the static data's end.
    printstr("***> savedseg(): stack offset size too small.\n");
    return 0;
  }
  ArenaPtr<const uint8_t> ds = P(mkref(DS_PARA, 0));
  ArenaPtr<const uint8_t> ss = P(mkref(SS_PARA, 0));
  facts.hash = image::hash_bytes(facts.hash, ds, STATIC_BYTES);
  if (!image::write_at(h, image::STATIC_AT, ds, STATIC_BYTES)) {
    printstr("***> SAVE: error writing out data segment.\n");
    return 0;
  }
  facts.hash = image::hash_bytes(facts.hash, ss, STACK_BYTES);
  if (!image::write_at(h, image::STACK_AT, ss, STACK_BYTES)) {
    printstr("***> SAVE: unable to write out stack segment.\n");
    return 0;
  }
  for (int i = 0; i < m.nsegs && i < MAX_SEGS; i++) {
    if (seg_type(i) == SEG_UNALLOC) continue;
    if (!image::write_at(h, rd32(segdesc_ref(i), segdesc::FILEOFFSET), P(seg_base(i)), SEG_BYTES)) {
      printstr("***> SAVE: unable to write out s-expression space.\n");
      return 0;
    }
  }
  if (!write_native_stack(h, at, SD.img.nstack_low, &facts.hash) ||
      !image::write_at(h, held_at, held_base(), held_bytes)) {
    printstr("***> SAVE: unable to write out stack segment.\n");
    return 0;
  }
  facts.hash = image::hash_bytes(facts.hash, held_base(), held_bytes);
  uint8_t header[image::HEADER_BYTES];
  image::make_header(header, facts);
  if (!image::write_at(h, 0, header, sizeof header)) {
    printstr("***> SAVE: error writing out data segment.\n");
    return 0;
  }
  return 1;
}

}  // namespace

int SAVE(const char* name) {
  char temp[TEMP_BYTES];
  uint16_t h = 0;
  if (!target_writable(name) || !create_temporary(name, temp, &h)) {
    cannot_create(name);
    return 2;
  }
  // Typed at the top level, the image can be continued by another build.
  const uint32_t toplevel = uint32_t(called_at_toplevel());
  uintptr_t low = (nstack_sp() - NSTACK_SLACK) & ~uintptr_t(15);
  SD.img.nstack_low = low < NSTACK_ADDR ? NSTACK_ADDR : low;
  // The image holds the state as of here: a restore resumes this context,
  // after which every reference the resumed run kept in a local is stale.
  volatile uint32_t epoch = move_epoch();
  if (CTX_RECORD(&SD.img.resume)) {
    int r = rebuild_memory();
    memory_moved_by_restore(epoch);
    return r;
  }
  int written = write_image(h, toplevel);
  dos::close(h);
  if (written && dos::rename(temp, name) == dos::E_OK) return 0;
  dos::unlink(temp);
  if (written) cannot_create(name);
  return 2;
}
