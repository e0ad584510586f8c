// The stream table and the file control blocks it holds: making a stream for
// the console or a file opened for reading, preparing it for a new read and
// closing it again.
#include "streams/streams.h"

#include <cstring>

#include "core/upcalls.h"
#include "core/staticdata.h"
#include "dos/dos.h"
#include "memory/cells.h"

Ref streamref(int n) {
  if (n < 0 || n >= STREAM_SLOTS) return NULLREF;
  return SD.st.table[n];
}

int stream_number(Ref s) {
  for (int n = 0; n < STREAM_SLOTS; n++)
    if (SD.st.table[n] == s) return n;
  return -1;
}

void streaminit() {
  for (int i = 0; i < STREAM_SLOTS; i++) SD.st.table[i] = NULLREF;
  SD.st.owner = 0;
  makestrm(CONSOLE_NAME);
}

int makestrm(const char* name) {
  uint16_t handle = 0;
  if (std::strcmp(name, CONSOLE_NAME) != 0 && dos::open(name, 0, &handle) != dos::E_OK) {
    printstr("unable to open ");
    printstr(name);
    printstr("\n");
    return 0;
  }
  int n = 0;
  while (n < STREAM_SLOTS && SD.st.table[n] != NULLREF) n++;
  if (n == STREAM_SLOTS) {
    if (handle != 0) dos::close(handle);
    warning("***> makestrm(): max # of streams already open.\n");
    return 0;
  }
  Ref s = mkstream();
  SD.st.table[n] = s;
  initstrm(n, name);
  fcb::set_handle(s, handle);
  return n;
}

void initstrm(int n, const char* name) {
  Ref s = streamref(n);
  if (s == NULLREF) return;
  // The name may be the fcb's own: copy it aside first. Only the first 15
  // characters fit the field.
  char keep[fcb::NAME_BYTES];
  std::strncpy(keep, name, fcb::NAME_BYTES - 1);
  keep[fcb::NAME_BYTES - 1] = 0;
  std::memset(fcb::name(s), 0, fcb::NAME_BYTES);
  std::memcpy(fcb::name(s), keep, std::strlen(keep));
  std::memset(fcb::line(s), 0, fcb::LINE_BYTES);
  wr8(s, fcb::LOOKAHEAD, ' ');
  wr16(s, fcb::LINEPOS, 0);
  wr16(s, fcb::TOKLEN, 0);
  wr16(s, fcb::PUSHKIND, 0);
  wr32(s, fcb::TOKINT, 0);
  wr16(s, fcb::TOKKIND, 0);
  wr16(s, fcb::TOKTYPE, 0);
  wrf64(s, fcb::TOKREAL, 0.0);
  wr16(s, fcb::PUSHBACK, 0);
  wr16(s, fcb::DEPTH, 0);
  wr32(s, fcb::TOKOBJ, NIL);
  wr16(s, fcb::PRIME, 1);
  wr16(s, fcb::NEWLINE, 1);
}

namespace {

// The newest owner among the open streams: owners are live frames, and the
// newest frame lies lowest in the stack region.
void find_newest_owner() {
  uint16_t newest = 0;
  for (int i = 1; i < STREAM_SLOTS; i++) {
    Ref s = SD.st.table[i];
    if (s == NULLREF || fcb::owner(s) == 0) continue;
    if (newest == 0 || fcb::owner(s) < newest) newest = fcb::owner(s);
  }
  SD.st.owner = newest;
}

}  // namespace

void closestrm(int n) {
  Ref s = streamref(n);
  if (s == NULLREF) return;
  uint16_t h = fcb::handle(s);
  if (h != 0 && h != dos::NO_HANDLE) dos::close(h);
  uint16_t owner = fcb::owner(s);
  pushcb(s);
  SD.st.table[n] = NULLREF;
  if (owner != 0) find_newest_owner();
}

void own_stream(int n, int temporary) {
  Ref s = streamref(n);
  Ref f = SD.ev.topframe;
  if (s == NULLREF || f == NULLREF) return;
  wr16(s, fcb::OWNER, refoff(f));
  wr16(s, fcb::TEMPORARY, uint16_t(temporary ? 1 : 0));
  SD.st.owner = refoff(f);  // no live frame is newer
}

void release_streams(Ref f) {
  for (int n = 1; n < STREAM_SLOTS; n++) {
    Ref s = SD.st.table[n];
    if (s == NULLREF || fcb::owner(s) != refoff(f)) continue;
    // The name goes with the control block: keep it for the deletion.
    char name[fcb::NAME_BYTES];
    std::memcpy(name, fcb::name(s), fcb::NAME_BYTES);
    name[fcb::NAME_BYTES - 1] = 0;
    int temporary = rd16(s, fcb::TEMPORARY) == 1;
    closestrm(n);
    if (temporary) dos::unlink(name);
  }
}

void release_file_handles() {
  for (Ref s : SD.st.table) {
    if (s == NULLREF || tag(s) != TAG_STREAM) continue;
    uint16_t h = fcb::handle(s);
    if (h != 0 && h != dos::NO_HANDLE) dos::close(h);
  }
}

void close_stale_streams() {
  for (int n = 0; n < STREAM_SLOTS; n++) {
    Ref s = SD.st.table[n];
    if (s == NULLREF || tag(s) != TAG_STREAM || fcb::handle(s) == 0) continue;
    // Stream 0 reads the console, whatever a damaged image says: a break
    // loop reading a dead file instead would never read a key again.
    fcb::set_handle(s, n == 0 ? 0 : dos::NO_HANDLE);
    integset(s, CB_SIZE);
  }
}

int fexists(const char* name) {
  if (std::strcmp(name, CONSOLE_NAME) == 0) return 1;
  uint16_t handle;
  if (dos::open(name, 0, &handle) != dos::E_OK) return 0;
  dos::close(handle);
  return 1;
}

void seekend(int n) {
  Ref s = streamref(n);
  if (s == NULLREF) return;
  uint32_t pos;
  if (fcb::handle(s) != 0) dos::seek(fcb::handle(s), 0, 2, &pos);
  initstrm(n, host_ptr(fcb::name(s)));
}

int isstream(Ref r) {
  if (tag(r) != TAG_SYMBOL) return 0;
  Ref def = atom::function(dynamic_of(r));
  Ref kind = SD.sym.other[OT_STREAM];
  return tag(def) == TAG_NODE && tag(kind) == TAG_SYMBOL && car(def) == kind;
}
