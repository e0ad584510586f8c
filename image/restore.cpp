// RESTORE: the header is checked before any memory is touched; then, on
// the temporary stack, the static data, the stack region and the native
// stack are read over the live ones and the context recorded by SAVE is
// resumed. Inside SAVE, rebuild_memory places a segment of this machine
// for every saved one, reads each back and translates every reference.
// An image another build saved at the top level has a native stack this
// build cannot resume: only the static data and the stack region are read,
// and a fresh native stack rebuilds memory and goes on as the top-level
// loop does once SAVE gave T.
#include <cstring>

#include "core/upcalls.h"
#include "core/attention.h"
#include "core/roots.h"
#include "core/stack.h"
#include "core/staticdata.h"
#include "dos/context.h"
#include "dos/dos.h"
#include "dos/nativestack.h"
#include "image/fileio.h"
#include "image/header.h"
#include "image/image.h"
#include "memory/relocate.h"
#include "memory/ressyms.h"
#include "memory/segments.h"
#include "memory/translate.h"
#include "streams/streams.h"
#include "toplevel/diagnostics.h"
#include "toplevel/startup.h"

namespace {

// Memory is partly overwritten: the run cannot go on. Written through DOS,
// since the printer's state may be half read.
[[noreturn]] void disk_failure() {
  dos::display_string("disk read error\r\n***> RESTORE: virtual image unreadable, run ended.\r\n$");
  dos::terminate(1);
}

constexpr const char* INCOMPLETE = "***> RESTORE: virtual image file is incomplete.\n";
constexpr const char* DAMAGED = "***> RESTORE: virtual image file is damaged.\n";

// Whether the static data, the stack region, the native stack and the held
// slots, as the file holds them (read through a buffer), have the hash SAVE recorded.
int restored_parts_intact(uint16_t h, const image::ImageFacts& f) {
  const uint32_t from[] = {image::STATIC_AT, image::STACK_AT, f.nstack_at};
  const uint32_t size[] = {STATIC_BYTES, STACK_BYTES, f.length - f.nstack_at};
  uint32_t hash = image::HASH_START;
  uint8_t chunk[4096];
  for (int part = 0; part < 3; part++) {
    for (uint32_t done = 0; done < size[part]; done += sizeof chunk) {
      uint32_t n = size[part] - done < sizeof chunk ? size[part] - done : uint32_t(sizeof chunk);
      if (!image::read_at(h, from[part] + done, chunk, n)) return 0;
      hash = image::hash_bytes(hash, chunk, n);
    }
  }
  return hash == f.hash;
}

// A refused image: nothing was touched yet.
Ref refuse(uint16_t h, int interactive, const char* at_startup, const char* in_session) {
  dos::close(h);
  if (interactive) return error(in_session);
  fatal(1, at_startup);
}

// The lowest native-stack address of the saved run, from the restored
// static data (checked by the image's hash).
uintptr_t saved_nstack_low() {
  const uintptr_t low = SD.img.nstack_low;
  if (low < NSTACK_ADDR || low >= NSTACK_TOP) disk_failure();
  return low;
}

// The held slots in use, which follow the native stack in the file.
void read_held_slots(uint16_t h) {
  const uint32_t at = SD.img.nstack_at + uint32_t(NSTACK_TOP - saved_nstack_low());
  if (SD.ev.heldtop > HELD_SLOTS || !image::read_at(h, at, held_base(), 4u * SD.ev.heldtop))
    disk_failure();
}

// On the temporary stack: the saved static data, stack region and native
// stack replace the live ones, and the saved run resumes inside SAVE.
[[noreturn]] void load_and_resume(void* job) {
  const uint16_t h = *static_cast<const uint16_t*>(job);  // lies on the native stack
  if (!image::read_at(h, image::STATIC_AT, P(mkref(DS_PARA, 0)), STATIC_BYTES)) disk_failure();
  if (!image::read_at(h, image::STACK_AT, P(mkref(SS_PARA, 0)), STACK_BYTES)) disk_failure();
  const uintptr_t low = saved_nstack_low();
  if (!image::read_at(h, SD.img.nstack_at, reinterpret_cast<void*>(low), uint32_t(NSTACK_TOP - low)))
    disk_failure();
  read_held_slots(h);
  SD.img.handle = h;
  ctx_resume(&SD.img.resume);
}

// A top-level image of another build: its static data, stack region and
// held slots (not its native stack), with this process's own host values
// kept (the Ctrl-Break vector found at start-up) and none of the saving
// build's kept (the loop's context), then memory rebuilt and the loop
// continued on a fresh native stack.
int continue_toplevel(void*) {
  rebuild_memory();
  memory_may_move();
  toplevel_after_save();
}

[[noreturn]] void load_toplevel_image(void* job) {
  const uint16_t h = *static_cast<const uint16_t*>(job);
  const dos::IntHandler int23 = SD.sys.old_int23;
  if (!image::read_at(h, image::STATIC_AT, P(mkref(DS_PARA, 0)), STATIC_BYTES)) disk_failure();
  if (!image::read_at(h, image::STACK_AT, P(mkref(SS_PARA, 0)), STACK_BYTES)) disk_failure();
  SD.sys.old_int23 = int23;
  // The saving build's native stack is not read: no context in it can be
  // resumed (the loop records its own again).
  SD.sys.loop_ctx = nullptr;
  read_held_slots(h);
  SD.img.handle = h;
  nstack_restart(continue_toplevel, nullptr);
}

// The saved descriptors and cursors, before the preset forgets them.
void keep_saved_segments() {
  ImageState& img = SD.img;
  const MemoryState& m = SD.mem;
  img.saved_nsegs = m.nsegs < 0 ? 0 : m.nsegs > MAX_SEGS ? int16_t(MAX_SEGS) : m.nsegs;
  img.saved_highfirst = m.highfirst;
  img.saved_highlow = m.highlow;
  img.saved_hightop = m.hightop;
  img.saved_highlast = m.highlast;
  for (int i = 0; i < img.saved_nsegs; i++) {
    Ref d = segdesc_ref(i);
    img.saved[i] = SavedSegment{rd16(d, segdesc::TYPE), RefWord(rd32(d, segdesc::BASE)),
                                rd32(d, segdesc::FILEOFFSET), rd16(d, segdesc::SEGSUM), -1};
  }
}

// One saved segment gets a segment of its type on this machine.
void place(int i, const char* failure) {
  SavedSegment& s = SD.img.saved[i];
  if (s.type == SEG_UNALLOC) return;
  int index = -1;
  if (palloc(s.type, &index) == NULLREF) fatal(1, failure);
  Ref d = segdesc_ref(index);
  wr32(d, segdesc::FILEOFFSET, s.fileoffset);
  wr16(d, segdesc::SEGSUM, s.segsum);
  s.newindex = int16_t(index);
}

// The bottom group in table order, then the top group from the top down,
// which keeps the segments of a multi-segment hunk adjacent. An image saved
// with its high area exhausted has no cursors to tell the groups apart:
// the bottom group then ends where the node segments above the low area
// end, and the rest is the top group.
void place_segments() {
  const ImageState& img = SD.img;
  int n = img.saved_nsegs;
  int bottom_end = img.saved_highlow, top_end = img.saved_hightop + 1;
  if (bottom_end < 0) {
    bottom_end = img.saved_highfirst < 0 ? 0 : img.saved_highfirst;
    while (bottom_end < n && img.saved[bottom_end].type == SEG_NODES) bottom_end++;
    top_end = bottom_end;
  }
  if (bottom_end > n) bottom_end = n;
  for (int i = 0; i < bottom_end; i++) place(i, "***> RESTORE: unable to allocate enuf memory.\n");
  int last = img.saved_highlast < n ? img.saved_highlast : n - 1;
  for (int i = last; i >= top_end && i >= bottom_end; i--)
    place(i, "***> RESTORE: can't allocate enuf memory.\n");
}

// Every segment of the new table read back, checked and translated.
void read_segments(uint16_t h) {
  xtlt_begin();
  for (int i = 0; i < SD.img.saved_nsegs; i++) {
    const SavedSegment& s = SD.img.saved[i];
    if (s.newindex >= 0) xtlt_map(refseg(s.base), refseg(seg_base(s.newindex)));
  }
  for (int i = 0; i < SD.mem.nsegs && i < MAX_SEGS; i++) {
    uint16_t type = seg_type(i);
    if (type == SEG_UNALLOC) continue;
    if (type == SEG_UNUSED || type == SEG_CODE) fatal(1, "***> RESTORE: illegal segment tag.\n");
    Ref d = segdesc_ref(i);
    if (!image::read_at(h, rd32(d, segdesc::FILEOFFSET), P(seg_base(i)), SEG_BYTES)) disk_failure();
    if (wordsum(seg_base(i), SEG_BYTES) != rd16(d, segdesc::SEGSUM))
      plainmsg("***> RESTORE: bad segment checksum.\n");
    translate_segment(i);
  }
}

}  // namespace

Ref RESTORE(const char* name, int interactive) {
  uint16_t h = 0;
  if (dos::open(name, 0, &h) != dos::E_OK) {
    warning("***> RESTORE: cannot open file.\n");
    return NIL;
  }
  uint8_t header[image::HEADER_BYTES];
  uint32_t end = 0;
  int own = 0;
  if (!image::read_at(h, 0, header, sizeof header) ||
      !((own = image::same_build(header)) || image::continues_at_toplevel(header)))
    return refuse(h, interactive, "***> virtual image created with incompatible version of MIRVANT.\n",
                  "***> RESTORE: virtual image created with imcompatible version of MIRVANT.\n");
  // A file shorter than the image it holds, or one whose parts that are
  // read over the live memory are damaged, is refused before memory is
  // touched, not found broken halfway.
  const image::ImageFacts facts = image::recorded_facts(header);
  if (dos::seek(h, 0, 2, &end) != dos::E_OK || end < facts.length || facts.nstack_at > facts.length ||
      facts.length - facts.nstack_at > NSTACK_SIZE + HELD_BYTES)
    return refuse(h, interactive, INCOMPLETE, INCOMPLETE);
  if (!restored_parts_intact(h, facts)) return refuse(h, interactive, DAMAGED, DAMAGED);
  release_file_handles();
  nstack_run_on_host(own ? load_and_resume : load_toplevel_image, &h);
}

int rebuild_memory() {
  const uint16_t h = SD.img.handle;
  // Until every reference is translated, messages go to the console (a
  // print into a string may have been capturing at SAVE: its buffer has
  // not moved yet) and no warning runs the warning hook (Lisp code on half
  // translated memory).
  const uint16_t capture = SD.pr.capture;
  const Ref hook = SD.sys.status[ST_WARNING_HOOK];
  SD.pr.capture = 0;
  SD.sys.status[ST_WARNING_HOOK] = NIL;
  if (!integchk(segtable_ref(), segdesc::TABLE_BYTES))
    plainmsg("segment table bashed after returning from RESTORE.\n");
  memsentinel("memory checksum error in restore.\n");
  keep_saved_segments();
  if (!PRSTMEM()) fatal(1, "***> RESTORE: unable to allocate enuf memory.\n");
  place_segments();
  read_segments(h);
  translate_roots(visit_roots, XTLT);
  translate_free_hunks();
  SD.sys.status[ST_WARNING_HOOK] = XTLT(hook);
  SD.pr.capture = capture;
  close_stale_streams();
  init_ressyms();
  integset(segtable_ref(), segdesc::TABLE_BYTES);
  dos::close(h);
  drill_setup();
  raise_eval_attention();  // the states eval tests for are the image's
  deactive_left_active = true;  // and so may be the values its run protected
  return 1;
}
