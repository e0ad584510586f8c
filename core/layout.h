// Object layouts: the single source of every tag, offset and width of the
// objects in the arena. These layouts are also the virtual image format.
#pragma once
#include "core/ref.h"

// ---- Tag word ---------------------------------------------------------
enum : uint16_t { TAG_MASK = 0x3F, MARKED_BIT = 0x40, ACTIVE_BIT = 0x80 };

enum Tag : uint8_t {
  // 0..22 reserved symbols (index = tag)
  TAG_SYMBOL = 23, TAG_FLOAT = 24, TAG_INTEGER = 25, TAG_UNASSIGNED = 26,
  TAG_STRING = 27, TAG_ARRAY = 28, TAG_STREAM = 29, TAG_NODE = 30,
  TAG_HANGER = 31, TAG_DCB = 32, TAG_FREECB = 33, TAG_FREENODE = 34,
  TAG_FREEATOM = 35, TAG_FREELATOM = 36, TAG_FRAME = 37,
};

inline uint16_t tagword(Ref r) { return rd16(r, 0); }
inline uint8_t tag(Ref r) { return uint8_t(rd16(r, 0) & TAG_MASK); }
// Writers of the tag keep bits 6-15 and replace bits 0-5.
inline void set_tag(Ref r, uint8_t t) { wr16(r, 0, uint16_t((rd16(r, 0) & ~TAG_MASK) | t)); }
inline bool is_marked(Ref r) { return rd16(r, 0) & MARKED_BIT; }
inline bool is_active(Ref r) { return rd16(r, 0) & ACTIVE_BIT; }
inline void set_marked(Ref r) { wr16(r, 0, rd16(r, 0) | MARKED_BIT); }
inline void clear_marked(Ref r) { wr16(r, 0, rd16(r, 0) & ~MARKED_BIT); }
inline void set_active(Ref r) { wr16(r, 0, rd16(r, 0) | ACTIVE_BIT); }
inline void clear_active(Ref r) { wr16(r, 0, rd16(r, 0) & ~ACTIVE_BIT); }

// ---- Reserved symbols --------------------------------------------------
// 23 ten-byte records at the very start of the static data (DS:0), laid out
// like nodes, followed by a checksum word (232 bytes in all).
enum ResSym : uint8_t {
  RS_CDQ = 0, RS_FIN, RS_GLOBAL, RS_MCDQ, RS_PUTD, RS_QUOTE, RS_SETQQ,
  RS_MINUS, RS_PLUS, RS_NIL, RS_T, RS_UNBOUND, RS_CNSUBR, RS_CSUBR,
  RS_DEXPR, RS_LAMBDA, RS_LEXPR, RS_MACRO, RS_NLAMBDA, RS_NSUBR, RS_RMACRO,
  RS_SUBR, RS_VARSYM, RS_COUNT
};
constexpr uint32_t RESSYM_SIZE = 10;
constexpr uint32_t RESSYM_TABLE_BYTES = RS_COUNT * RESSYM_SIZE + 2;  // 232
constexpr Ref ressym(int i) { return mkref(DS_PARA, uint16_t(i * RESSYM_SIZE)); }
constexpr Ref NIL = ressym(RS_NIL);
constexpr Ref T = ressym(RS_T);
constexpr Ref UNBOUND = ressym(RS_UNBOUND);
constexpr Ref RESSYM_TABLE = ressym(0);
inline bool is_ressym(Ref r) { return tag(r) < TAG_SYMBOL; }

// ---- Node, hanger node, free node: tag, car, cdr (10 bytes) ------------
constexpr uint32_t NODE_SIZE = 10;
namespace node {
constexpr uint32_t CAR = 2, CDR = 6;
}  // namespace node
inline Ref car(Ref r) { return rd32(r, node::CAR); }
inline Ref cdr(Ref r) { return rd32(r, node::CDR); }
inline void set_car(Ref r, Ref v) { wr32(r, node::CAR, v); }
inline void set_cdr(Ref r, Ref v) { wr32(r, node::CDR, v); }
inline bool is_atomic(Ref r) { return tag(r) < TAG_NODE; }
inline bool is_list_cell(Ref r) { uint8_t t = tag(r); return t == TAG_NODE || t == TAG_HANGER; }

// ---- Integer and float: node-sized cells, value at offset 2 --------------
namespace number {
constexpr uint32_t VALUE = 2;
}  // namespace number
inline int32_t int_value(Ref r) { return int32_t(rd32(r, number::VALUE)); }
inline void set_int_value(Ref r, int32_t v) { wr32(r, number::VALUE, uint32_t(v)); }
inline double float_value(Ref r) { return rdf64(r, number::VALUE); }
inline void set_float_value(Ref r, double v) { wrf64(r, number::VALUE, v); }
// 32-bit words wrap modulo 2^32, as on the 8086: integers, counters.
inline int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// ---- String: node-sized cell; text in a hunk, NUL-terminated -----------
namespace str {
constexpr uint32_t HUNKSIZE = 2, TEXT = 6;
inline uint32_t hunksize(Ref s) { return rd32(s, HUNKSIZE); }
inline void set_hunksize(Ref s, uint32_t n) { wr32(s, HUNKSIZE, n); }
inline Ref text(Ref s) { return rd32(s, TEXT); }
inline void set_text(Ref s, Ref t) { wr32(s, TEXT, t); }
inline ArenaPtr<char> chars(Ref s) { return arena_cast<char>(P(text(s))); }
}  // namespace str

// ---- Dynamic atom (tag 23, variant 0), 46 bytes --------------------------
namespace atom {
constexpr uint32_t SIZE = 46;
constexpr uint32_t VARIANT = 2, VALUE = 4, FUNCTION = 8, KIND = 12, PLIST = 16,
                   PNAME = 20, LEXICALS = 24, DIRS = 28, MODE = 32, PARENT = 34,
                   LEXDEPTH = 38, DCB = 40, CHECKSUM = 44;
inline uint16_t variant(Ref a) { return rd16(a, VARIANT); }
inline void set_variant(Ref a, uint16_t v) { wr16(a, VARIANT, v); }
inline Ref value(Ref a) { return rd32(a, VALUE); }
inline void set_value(Ref a, Ref v) { wr32(a, VALUE, v); }
inline Ref function(Ref a) { return rd32(a, FUNCTION); }
inline void set_function(Ref a, Ref v) { wr32(a, FUNCTION, v); }
inline Ref kind(Ref a) { return rd32(a, KIND); }
inline void set_kind(Ref a, Ref v) { wr32(a, KIND, v); }
inline Ref plist(Ref a) { return rd32(a, PLIST); }
inline void set_plist(Ref a, Ref v) { wr32(a, PLIST, v); }
inline Ref pname(Ref a) { return rd32(a, PNAME); }
inline void set_pname(Ref a, Ref v) { wr32(a, PNAME, v); }
inline Ref lexicals(Ref a) { return rd32(a, LEXICALS); }
inline void set_lexicals(Ref a, Ref v) { wr32(a, LEXICALS, v); }
inline Ref dirs(Ref a) { return rd32(a, DIRS); }
inline void set_dirs(Ref a, Ref v) { wr32(a, DIRS, v); }
inline uint16_t mode(Ref a) { return rd16(a, MODE); }
inline void set_mode(Ref a, uint16_t v) { wr16(a, MODE, v); }
inline Ref parent(Ref a) { return rd32(a, PARENT); }
inline void set_parent(Ref a, Ref v) { wr32(a, PARENT, v); }
inline uint16_t lexdepth(Ref a) { return rd16(a, LEXDEPTH); }
inline void set_lexdepth(Ref a, uint16_t v) { wr16(a, LEXDEPTH, v); }
inline Ref dcb(Ref a) { return rd32(a, DCB); }
inline void set_dcb(Ref a, Ref v) { wr32(a, DCB, v); }
// Mode word bits.
constexpr uint16_t MODE_GLOBAL = 0x8000, MODE_NOLEX = 0x0001;
// Sets the fields a new symbol and a freed atom start from: the print
// name, value, function and dcb as given, kind, plist, lexicals and
// directory links NIL, mode and lexical depth 0 (tag word, variant and
// parent are the caller's).
inline void init_fields(Ref a, Ref pname, Ref value, Ref function, Ref dcb) {
  set_pname(a, pname);
  set_value(a, value);
  set_function(a, function);
  set_kind(a, NIL);
  set_plist(a, NIL);
  set_lexicals(a, NIL);
  set_dirs(a, NIL);
  set_dcb(a, dcb);
  set_mode(a, 0);
  set_lexdepth(a, 0);
}
}  // namespace atom

// ---- Lexical atom (tag 23, variant 1), 14 bytes -------------------------
namespace latom {
constexpr uint32_t SIZE = 14;
constexpr uint32_t VARIANT = 2, VALUE = 4, DYNAMIC = 8, LEVEL = 12;
inline Ref dynamic(Ref a) { return rd32(a, DYNAMIC); }
inline void set_dynamic(Ref a, Ref v) { wr32(a, DYNAMIC, v); }
inline uint16_t level(Ref a) { return rd16(a, LEVEL); }
inline void set_level(Ref a, uint16_t v) { wr16(a, LEVEL, v); }
}  // namespace latom

inline bool is_symbol(Ref r) { return tag(r) == TAG_SYMBOL; }
inline bool is_lexical(Ref r) { return rd16(r, atom::VARIANT) & 1; }
// The dynamic atom that carries a symbol's name, function and properties.
inline Ref dynamic_of(Ref sym) { return is_lexical(sym) ? latom::dynamic(sym) : sym; }
// Value cell: same offset in dynamic and lexical atoms.
static_assert(atom::VALUE == latom::VALUE && atom::VARIANT == latom::VARIANT);
inline Ref sym_value(Ref s) { return rd32(s, atom::VALUE); }
inline void set_sym_value(Ref s, Ref v) { wr32(s, atom::VALUE, v); }

// ---- Control blocks: 348 bytes in CBLOCKS segments ----------------------
constexpr uint32_t CB_SIZE = 348;
namespace freecb {
constexpr uint32_t LINK = 2, CHECKED_BYTES = 8;
inline Ref link(Ref b) { return rd32(b, LINK); }
inline void set_link(Ref b, Ref v) { wr32(b, LINK, v); }
}  // namespace freecb

// dcb (tag 32): 26 bucket starts, 26 positions before them, head, tail.
namespace dcb {
constexpr int BUCKETS = 26;
constexpr uint32_t FIRST = 2, BEFORE = 106, HEAD = 210, TAIL = 214, CHECKSUM = 218,
                   USED_BYTES = 220;
inline Ref first(Ref b, int k) { return rd32(b, FIRST + 4 * k); }
inline void set_first(Ref b, int k, Ref v) { wr32(b, FIRST + 4 * k, v); }
inline Ref before(Ref b, int k) { return rd32(b, BEFORE + 4 * k); }
inline void set_before(Ref b, int k, Ref v) { wr32(b, BEFORE + 4 * k, v); }
inline Ref head(Ref b) { return rd32(b, HEAD); }
inline void set_head(Ref b, Ref v) { wr32(b, HEAD, v); }
inline Ref tail(Ref b) { return rd32(b, TAIL); }
inline void set_tail(Ref b, Ref v) { wr32(b, TAIL, v); }
}  // namespace dcb

// Stream (tag 29): the file control block, all 348 bytes.
namespace fcb {
constexpr uint32_t NAME = 2, NAME_BYTES = 16, HANDLE = 18, LINENO = 20,
                   LOOKAHEAD = 22, TOKKIND = 23, TOKTYPE = 25, TOKOBJ = 28,
                   TOKINT = 32, TOKREAL = 36, LINEPOS = 44, TOKLEN = 46,
                   PRIME = 48, PUSHBACK = 50, PUSHKIND = 52, LINE = 54,
                   LINE_BYTES = 260, NEWLINE = 314, DEPTH = 316, AFTERREAD = 318,
                   OWNER = 320, ELEMTYPE = 322, BYTESIZE = 324, SPAREREF = 326,
                   DIRECTION = 330, TEMPORARY = 332, READENV = 334, READENV_BYTES = 12,
                   CHECKSUM = 346;
inline ArenaPtr<char> name(Ref s) { return arena_cast<char>(P(s) + NAME); }
inline ArenaPtr<char> line(Ref s) { return arena_cast<char>(P(s) + LINE); }
inline uint16_t handle(Ref s) { return rd16(s, HANDLE); }
inline void set_handle(Ref s, uint16_t h) { wr16(s, HANDLE, h); }
// A stream made for a read belongs to the frame that was newest then: OWNER
// is that frame's offset in the stack region (0: nobody's, as the console
// and OPEN's streams). TEMPORARY is 1 for a temporary file, deleted with the
// stream when the frame is unwound.
inline uint16_t owner(Ref s) { return rd16(s, OWNER); }
}  // namespace fcb

// Array header (tag 28): 70 bytes of a control block.
namespace array {
constexpr uint32_t VECTOR = 20, COUNT = 36, ELTYPE = 52, USED_BYTES = 70;
inline Ref vector(Ref a) { return rd32(a, VECTOR); }
inline uint32_t count(Ref a) { return rd32(a, COUNT); }
inline Ref eltype(Ref a) { return rd32(a, ELTYPE); }
}  // namespace array

// ---- Environment frame (tag 37): a record in the stack region ------------
// The context field holds the address of a resumption context (NativeCtx)
// that lives in the pushing activation on the interpreter's native stack.
namespace frame {
constexpr uint32_t FRAMETYPE = 2, LINK = 4, CONTEXT = 8, CONTEXT_BYTES = 12,
                   RESUMABLE = 20, SERIAL = 22, NBIND = 24, OBJECT = 26,
                   LABEL = 30, ARGMARK = 34, BINDTOP = 38, SIZE = 42;
enum Type : uint16_t {
  EVAL = 1, BREAK = 2, TAGBODY = 3, CATCH = 4, MACRO = 5, BLOCK = 6, LET = 7,
  DEFAULT = 8, MVBIND = 9, APPLY = 10
};
inline uint16_t frametype(Ref f) { return rd16(f, FRAMETYPE); }
inline Ref link(Ref f) { return rd32(f, LINK); }
inline uint16_t resumable(Ref f) { return rd16(f, RESUMABLE); }
inline void set_resumable(Ref f, uint16_t v) { wr16(f, RESUMABLE, v); }
inline uint16_t serial(Ref f) { return rd16(f, SERIAL); }
inline uint16_t nbind(Ref f) { return rd16(f, NBIND); }
inline void set_nbind(Ref f, uint16_t v) { wr16(f, NBIND, v); }
inline Ref object(Ref f) { return rd32(f, OBJECT); }
inline void set_object(Ref f, Ref v) { wr32(f, OBJECT, v); }
inline Ref label(Ref f) { return rd32(f, LABEL); }
inline void set_label(Ref f, Ref v) { wr32(f, LABEL, v); }
inline Ref argmark(Ref f) { return rd32(f, ARGMARK); }
inline Ref bindtop(Ref f) { return rd32(f, BINDTOP); }
inline void set_bindtop(Ref f, Ref v) { wr32(f, BINDTOP, v); }
}  // namespace frame

// ---- Free hunk header (first 10 bytes of a free hunk) -------------------
namespace hunk {
constexpr uint32_t LENGTH = 0, LINK = 4, HEADER_BYTES = 10;
inline uint32_t length(Ref h) { return rd32(h, LENGTH); }
inline void set_length(Ref h, uint32_t n) { wr32(h, LENGTH, n); }
inline Ref link(Ref h) { return rd32(h, LINK); }
inline void set_link(Ref h, Ref v) { wr32(h, LINK, v); }
}  // namespace hunk

// ---- Segment descriptor (12 bytes; 128 of them and a checksum) ----------
enum SegType : uint16_t {
  SEG_UNALLOC = 0, SEG_UNUSED = 1, SEG_CODE = 2, SEG_NODES = 3, SEG_CBLOCKS = 4,
  SEG_ATOMS = 5, SEG_LATOMS = 6, SEG_HUNKS = 7
};
constexpr int NODES_PER_SEG = 408, CBS_PER_SEG = 10, ATOMS_PER_SEG = 88,
              LATOMS_PER_SEG = 291;
namespace segdesc {
constexpr uint32_t TYPE = 0, BASE = 2, FILEOFFSET = 6, SEGSUM = 10, SIZE = 12;
constexpr uint32_t TABLE_BYTES = MAX_SEGS * SIZE + 2;  // 1538
}  // namespace segdesc

// ---- Communication area (24 bytes at COMM_PARA:0) ------------------------
namespace comm {
constexpr Ref AREA = mkref(COMM_PARA, 0);
constexpr uint32_t LOADER_PSP = 0, LOADER_SIZE = 4, LOW_SEGS = 6, HIGH_SEGS = 8,
                   TOP = 10, INTERP_SIZE = 12, SWAP_HANDLE = 14, SWAPPED = 16,
                   LOW_RUN_SWAPPED = 18, TOP_RUN_SWAPPED = 20, CHECKSUM = 22,
                   BYTES = 24;
}  // namespace comm
