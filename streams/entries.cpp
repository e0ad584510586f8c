// OPEN and CLOSE: the Lisp face of streams. OPEN makes a stream for a file
// and names it by a symbol whose definition is (STREAM . n); CLOSE ends it.
#include "core/catalogue.h"

#include "core/upcalls.h"
#include "core/stack.h"
#include "core/staticdata.h"
#include "dos/dos.h"
#include "memory/cells.h"
#include "streams/streams.h"
#include "symbols/symtab.h"

namespace {

// Slots of the keyword table that OPEN reads.
enum KeywordSlot {
  // Each number is an index into SD.sym.keywords, read through kw(), so it must agree with the
  // order in which that table is filled.
  KW_APPEND = 2, KW_CREATE = 11, KW_DEFAULT = 12, KW_DIRECTION = 15, KW_ELEMENT_TYPE = 19,
  KW_ERROR = 23, KW_IF_DOES_NOT_EXIST = 30, KW_IF_EXISTS = 31, KW_INPUT = 39, KW_IO = 40,
  KW_NEW_VERSION = 45, KW_OUTPUT = 47, KW_OVERWRITE = 49, KW_PROBE = 55, KW_RENAME = 60,
  KW_RENAME_AND_DELETE = 61, KW_SUPERCEDE = 67,
};

// The number chosen here is also what OPEN stores in the control block's DIRECTION field.
enum Direction { DIR_PROBE = 0, DIR_INPUT = 1, DIR_OUTPUT = 2, DIR_IO = 3 };
enum IfExists { IE_ERROR = 0, IE_NEW_VERSION, IE_RENAME, IE_RENAME_AND_DELETE, IE_OVERWRITE,
                IE_APPEND, IE_SUPERCEDE, IE_NIL, IE_UNSET = -1 };
enum IfMissing { IM_ERROR = 0, IM_CREATE = 1, IM_NIL = 2, IM_UNSET = -1 };
enum ElemType { ET_STRING_CHAR = 0, ET_UNSIGNED_BYTE, ET_SIGNED_BYTE, ET_CHARACTER, ET_BIT,
                ET_MOD };

Ref kw(int slot) { return SD.sym.keywords[slot]; }
Ref other(int slot) { return SD.sym.other[slot]; }

// The defaults are those of an OPEN with a file name alone. The two file policies start as unset
// because their defaults depend on the direction, which may come later in the argument list;
// complete_settings fills them in.
struct OpenSettings {
  int direction = DIR_INPUT;
  int elemtype = ET_STRING_CHAR;
  int bytesize = 8;
  int ifexists = IE_UNSET;
  int ifmissing = IM_UNSET;
};

// Value of :DIRECTION; -1 when it names no direction.
int direction_of(Ref v) {
  if (v == kw(KW_PROBE)) return DIR_PROBE;
  if (v == kw(KW_INPUT)) return DIR_INPUT;
  if (v == kw(KW_OUTPUT)) return DIR_OUTPUT;
  if (v == kw(KW_IO)) return DIR_IO;
  return -1;
}

// Reads an :ELEMENT-TYPE value into st; the message of a bad one, else null.
const char* element_type(Ref v, OpenSettings* st) {
  // The list form carries a size: (UNSIGNED-BYTE 16) gives ET_UNSIGNED_BYTE with bytesize 16.
  if (tag(v) == TAG_NODE) {
    Ref head = car(v);
    Ref rest = cdr(v);
    Ref k = tag(rest) == TAG_NODE ? car(rest) : NIL;
    int type;
    if (head == other(OT_UNSIGNED_BYTE)) type = ET_UNSIGNED_BYTE;
    else if (head == other(OT_SIGNED_BYTE)) type = ET_SIGNED_BYTE;
    else if (head == other(OT_MOD)) type = ET_MOD;
    else return "***> OPEN: illegal stream type.\n";
    // A missing size has left k as NIL, so it is refused here like any other non-integer. The
    // settings are written only after this test.
    if (tag(k) != TAG_INTEGER)
      return type == ET_MOD ? "***> OPEN: illegal size for modulus.\n"
                            : "***> OPEN: illegal size for byte.\n";
    st->elemtype = type;
    // Only the low 16 bits count, the width of the BYTESIZE field: 65544 is kept as 8.
    st->bytesize = uint16_t(int_value(k));
    return nullptr;
  }
  // A bare type name leaves bytesize alone, so it stays 8 unless an earlier :ELEMENT-TYPE pair
  // changed it.
  if (v == other(OT_STRING_CHAR) || v == kw(KW_DEFAULT)) st->elemtype = ET_STRING_CHAR;
  else if (v == other(OT_UNSIGNED_BYTE)) st->elemtype = ET_UNSIGNED_BYTE;
  else if (v == other(OT_SIGNED_BYTE)) st->elemtype = ET_SIGNED_BYTE;
  else if (v == other(OT_CHARACTER)) st->elemtype = ET_CHARACTER;
  else if (v == other(OT_BIT)) st->elemtype = ET_BIT;
  else return "***> OPEN: bad :element-type arg.\n";
  return nullptr;
}

// An unknown value is no error: the setting keeps old, which is IE_UNSET unless an earlier
// :IF-EXISTS pair set it.
int if_exists_of(Ref v, int old) {
  if (v == kw(KW_ERROR)) return IE_ERROR;
  if (v == kw(KW_NEW_VERSION)) return IE_NEW_VERSION;
  if (v == kw(KW_RENAME)) return IE_RENAME;
  if (v == kw(KW_RENAME_AND_DELETE)) return IE_RENAME_AND_DELETE;
  if (v == kw(KW_OVERWRITE)) return IE_OVERWRITE;
  if (v == kw(KW_APPEND)) return IE_APPEND;
  if (v == kw(KW_SUPERCEDE)) return IE_SUPERCEDE;
  if (v == NIL) return IE_NIL;
  return old;
}

// Whatever is neither of the two keywords, NIL included, counts as IM_NIL, which makes OPEN return
// NIL for a missing file.
int if_missing_of(Ref v) {
  if (v == kw(KW_ERROR)) return IM_ERROR;
  if (v == kw(KW_CREATE)) return IM_CREATE;
  return IM_NIL;
}

// Reads the key-value pairs after the file name; the message of the first
// bad one, else null. Keys other than the four are skipped with their value.
const char* open_settings(Ref p, OpenSettings* st) {
  // Pairs are taken from left to right, so when a key is repeated the later value replaces the
  // earlier one.
  for (; tag(p) == TAG_NODE; p = cdr(cdr(p))) {
    Ref key = car(p);
    bool has_value = tag(cdr(p)) == TAG_NODE;
    Ref v = has_value ? car(cdr(p)) : NIL;
    if (key == kw(KW_DIRECTION)) {
      if (!has_value) return "***> OPEN: missing :direction arg.\n";
      st->direction = direction_of(v);
      if (st->direction < 0) return "***> OPEN: bad direction arg.\n";
    } else if (key == kw(KW_ELEMENT_TYPE)) {
      if (!has_value) return "***> OPEN: missing :element-type arg.\n";
      if (const char* msg = element_type(v, st)) return msg;
    } else if (key == kw(KW_IF_EXISTS)) {
      if (!has_value) return "***> OPEN: missing :if-exists arg\n";
      st->ifexists = if_exists_of(v, st->ifexists);
    } else if (key == kw(KW_IF_DOES_NOT_EXIST)) {
      if (!has_value) return "***> OPEN: missing :if-does-not-exist arg.\n";
      st->ifmissing = if_missing_of(v);
    }
    // A last key without a value ends the walk here, because the loop step takes the cdr of a
    // second cell that does not exist.
    if (!has_value) break;
  }
  return nullptr;
}

// With :DIRECTION :OUTPUT alone this gives IE_ERROR and IM_CREATE: a new file is made and an
// existing one refused. Adding :IF-EXISTS :APPEND turns the second into IM_ERROR, as there must be
// something to append to. A probe of a missing file ends as IM_NIL.
void complete_settings(OpenSettings* st) {
  if (st->ifexists == IE_UNSET) st->ifexists = IE_ERROR;
  if (st->ifmissing != IM_UNSET) return;
  if (st->direction == DIR_INPUT || st->ifexists == IE_OVERWRITE || st->ifexists == IE_APPEND)
    st->ifmissing = IM_ERROR;
  else if (st->direction == DIR_OUTPUT || st->direction == DIR_IO)
    st->ifmissing = IM_CREATE;
  else
    st->ifmissing = IM_NIL;
}

// Makes the file empty (creating it when missing); 1 on success.
int create_empty(const char* name) {
  // The handle is closed again at once because makestrm opens the file by its name and keeps a
  // handle of its own.
  uint16_t h;
  if (dos::create(name, &h) != dos::E_OK) return 0;
  dos::close(h);
  return 1;
}

// The stream number OPEN makes, 0 for NIL, -1 with *msg set for an error.
int open_action(const char* name, const OpenSettings& st, const char** msg) {
  if (!fexists(name)) {
    switch (st.ifmissing) {
      case IM_ERROR: *msg = "***> OPEN: file does not exist.\n"; return -1;
      case IM_CREATE: create_empty(name); return makestrm(name);
      default: return 0;
    }
  }
  // Probing and reading leave the file as it is, so :IF-EXISTS has no say for them.
  if (st.direction == DIR_PROBE || st.direction == DIR_INPUT) return makestrm(name);
  switch (st.ifexists) {
    case IE_ERROR: *msg = "***> OPEN: file already exists\n"; return -1;
    case IE_NEW_VERSION: *msg = "***> OPEN: :NEW-VERSION not supported.\n"; return -1;
    case IE_RENAME:
    case IE_OVERWRITE: return makestrm(name);
    case IE_RENAME_AND_DELETE:
      // The old file is deleted and an empty one made under the same name before the stream is
      // opened on it.
      dos::unlink(name);
      create_empty(name);
      return makestrm(name);
    case IE_APPEND: {
      int n = makestrm(name);
      // Here 0 means that no stream was made, yet slot 0 of the table is the console's, so seekend
      // must not be called with it.
      if (n != 0) seekend(n);
      return n;
    }
    default: return 0;
  }
}

// Stores a definition in a symbol's function cell, as PUTD does.
void set_definition(Ref sym, Ref def) {
  atom::set_function(dynamic_of(sym), def);
  DEACTIVE(def);
}

Ref OPEN(Ref args) {
  if (tag(args) != TAG_NODE || tag(car(args)) != TAG_STRING)
    return error("***> OPEN: file name must be a string.\n");
  ArenaPtr<const char> name = str::chars(car(args));
  OpenSettings st;
  // The whole argument list is checked before open_action touches the disk, so a bad argument
  // neither creates nor empties a file.
  if (const char* msg = open_settings(cdr(args), &st)) return error(msg);
  complete_settings(&st);
  const char* msg = nullptr;
  int n = open_action(host_ptr(name), st, &msg);
  if (n < 0) return error(msg);
  if (n == 0) return NIL;
  Ref sym = LOOKSYM(host_ptr(name));
  // Without a symbol to carry the definition nothing could name the stream for CLOSE, so its slot
  // and DOS handle are given back.
  if (tag(sym) != TAG_SYMBOL) {
    closestrm(n);
    return NIL;
  }
  Ref number = mkinteger(n);
  Ref def = popnode();
  // For stream 3 the definition becomes (STREAM . 3). isstream recognises it by the car, and CLOSE
  // takes the number from the cdr.
  set_car(def, other(OT_STREAM));
  set_cdr(def, number);
  set_definition(sym, def);
  Ref s = streamref(n);
  // makestrm and initstrm set none of these four fields, so they are written here, once the stream
  // exists.
  wr16(s, fcb::ELEMTYPE, uint16_t(st.elemtype));
  wr16(s, fcb::BYTESIZE, uint16_t(st.bytesize));
  wr16(s, fcb::DIRECTION, uint16_t(st.direction));
  // release_streams deletes the file of a stream whose mark is 1; with 0 the file outlives its
  // stream.
  wr16(s, fcb::TEMPORARY, 0);
  return protect(sym);
}

Ref CLOSE(Ref args) {
  if (tag(args) != TAG_NODE) return error("***> close: NIL argument list.\n");
  Ref sym = car(args);
  if (!isstream(sym)) return error("***> CLOSE: arg not a stream.\n");
  Ref number = cdr(atom::function(dynamic_of(sym)));
  int n = tag(number) == TAG_INTEGER ? int_value(number) : -1;
  // A cdr that is no integer has become -1, and 0 is the console, which must stay open; both are
  // refused, as is a number whose slot is empty.
  if (n <= 0 || streamref(n) == NULLREF) return error("***> CLOSE: arg not a stream.\n");
  closestrm(n);
  // The definition has to go too. makestrm reuses the lowest free slot, so a second CLOSE through
  // an old (STREAM . 3) could end a different stream that has since taken slot 3.
  set_definition(sym, NIL);
  return T;
}

}  // namespace

// Both functions receive their whole argument list as one Ref and take it apart themselves.
BUILTIN_TABLE(stream_builtins, {"OPEN", RS_CSUBR, OPEN}, {"CLOSE", RS_CSUBR, CLOSE});
