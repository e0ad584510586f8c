// System variables and the four tables of system symbols: their start-up
// values, the initializers that make the symbols in the directory that is
// current when they run, and the walk over every system root for the
// collector and for pointer translation after a restore.
#include "symbols/sysatoms.h"
#include <cstring>
#include "core/roots.h"
#include "core/staticdata.h"
#include "memory/collector.h"
#include "symbols/symtab.h"

// Fills the system-symbol tables in SD.sym from parallel name tables: the index of a name is the
// slot its symbol goes to, so inserting or reordering names moves symbols to other slots. INITGLOB
// must run first, since it sets the current directory to the root and clears the slots that the
// initializers then fill. The initializers work in whatever directory is current at the call, and
// a name found there is reused rather than made twice.
const char* const OTHER_NAMES[OTHER_SLOTS] = {
    "BIT", "BLOCK", "CHARACTER", "LET", "LET*", "MOD", "SIGNED-BYTE", "STREAM",
    "STRING-CHAR", "TAGBODY", "UNSIGNED-BYTE"};

// INITKEYS passes every entry on without a null test, so the list must fill all KEYWORD_SLOTS
// entries; C++ would set missing ones to null.
const char* const KEYWORD_NAMES[KEYWORD_SLOTS] = {
    "ABORT", "ADJUSTABLE", "APPEND", "ARRAY", "BASE", "CASE", "CIRCLE", "CONC-NAME",
    "CONSTRUCTOR", "COPIER", "COUNT", "CREATE", "DEFAULT", "DEFAULTS", "DEVICE",
    "DIRECTION", "DIRECTORY", "DISPLACED-INDEX-OFFSET", "DISPLACED-TO",
    "ELEMENT-TYPE", "END", "END1", "END2", "ERROR", "ESCAPE", "EXTERNAL",
    "FILL_POINTER", "FROM_END", "GENSYM", "HOST", "IF-DOES-NOT-EXIST", "IF-EXISTS",
    "INCLUDE", "INDEX", "INHERITED", "INITIAL-CONTENTS", "INITIAL-ELEMENT",
    "INITIAL-OFFSET", "INITIAL-VALUE", "INPUT", "IO", "LENGTH", "LEVEL", "NAME",
    "NAMED", "NEW-VERSION", "NICKNAMES", "OUTPUT", "OUTPUT-FILE", "OVERWRITE",
    "PREDICATE", "PRESERVED-WHITESPACE", "PRETTY", "PRINT", "PRINT-FUNCTION",
    "PROBE", "RADIX", "READ-ONLY", "REHASH-SIZE", "REHASH-THRESHOLD", "RENAME",
    "RENAME-AND-DELETE", "SIZE", "START", "START1", "START2", "STREAM", "SUPERCEDE",
    "TEST", "TEST-NOT", "TYPE", "USE", "VERBOSE", "VERSION"};

const char* const LLKEY_NAMES[LLKEY_SLOTS] = {
    "&ALLOW-OTHER-KEYS", "&AUX", "&BODY", "&ENVIRONMENT", "&KEY", "&OPTIONAL",
    "&REST", "&WHOLE"};

// The null names hold slots 19 and 40 open, so that VECTOR stays at 41. A size of 0 does not mark
// an empty slot: BIGNUM still gets its symbol and a stored size of 0.
const TypeName TYPE_NAMES[TYPE_SLOTS] = {
    {"ARRAY", 4}, {"ATOM", 4}, {"BIGNUM", 0}, {"BIT", 1}, {"BIT-VECTOR", 1},
    {"CHARACTER", 1}, {"COMMON", 4}, {"COMPILED-FUNCTION", 0}, {"COMPLEX", 16},
    {"CONS", 4}, {"DOUBLE-FLOAT", 8}, {"FIXNUM", 4}, {"FLOAT", 8}, {"FUNCTION", 4},
    {"HASH-TABLE", 4}, {"INTEGER", 4}, {"KEYWORD", 4}, {"LIST", 4},
    {"LONG-FLOAT", 8}, {nullptr, 0}, {"NULL", 0}, {"NUMBER", 8}, {"PACKAGE", 4},
    {"PATHNAME", 4}, {"RANDOM-STATE", 4}, {"RATION", 0}, {"RATIONAL", 8},
    {"READTABLE", 4}, {"SEQUENCE", 4}, {"SHORT-FLOAT", 8}, {"SIMPLE-ARRAY", 4},
    {"SIMPLE-BIT-VECTOR", 1}, {"SIMPLE-STRING", 4}, {"SIMPLE-VECTOR", 4},
    {"SINGLE-FLOAT", 8}, {"STANDARD-CHAR", 1}, {"STREAM", 4}, {"STRING", 4},
    {"STRING-CHAR", 1}, {"SYMBOL", 4}, {nullptr, 0}, {"VECTOR", 4}};

void INITGLOB() {
  SymbolState& s = SD.sym;
  s.curdir = s.root;
  s.keydir = NULLREF;
  s.constmark = NULLREF;
  s.type_size = NIL;
  s.searchlist = NIL;
  s.lexlevel = 0;
  for (RefWord& r : s.other) r = NIL;
  for (RefWord& r : s.keywords) r = NIL;
  for (RefWord& r : s.llkeys) r = NIL;
  for (RefWord& r : s.types) r = NIL;
  for (RefWord& r : SD.sys.status) r = NIL;
  // Has to follow the loop above, which would reset this entry to NIL.
  SD.sys.status[ST_DISPLACE] = T;
  SD.sys.breaklevel = 0;
  SD.sys.spare = 0;
  SD.sys.kbdflag = 0;
  // Clearing the whole buffer before the copy leaves no old bytes behind the short text; the
  // prefix below is treated the same way.
  std::memset(SD.pr.floatfmt, 0, sizeof SD.pr.floatfmt);
  std::strcpy(SD.pr.floatfmt, "%g ");
  std::memset(SD.gen.prefix, 0, sizeof SD.gen.prefix);
  std::strcpy(SD.gen.prefix, "G");
  SD.gen.counter = 0;
  for (RefWord& r : SD.ev.mv) r = NIL;
  SD.ev.mvcount = 0;
}

Ref INITOTHR() {
  SD.sym.constmark = GLOBSYM("CONST");
  for (int i = 0; i < OTHER_SLOTS; i++) SD.sym.other[i] = GLOBSYM(OTHER_NAMES[i]);
  return T;
}

Ref INITKEYS() {
  // The keyword directory is simply the one current now, so a caller that wants the keywords apart
  // must switch directories before the call. Run in the same directory as INITOTHR, the name
  // STREAM gives one symbol shared by both tables.
  SD.sym.keydir = SD.sym.curdir;
  for (int i = 0; i < KEYWORD_SLOTS; i++) SD.sym.keywords[i] = KEYSYM(KEYWORD_NAMES[i]);
  return T;
}

Ref INITLKEY() {
  for (int i = 0; i < LLKEY_SLOTS; i++) SD.sym.llkeys[i] = GLOBSYM(LLKEY_NAMES[i]);
  return T;
}

Ref INITTYPE() {
  // Must come before the loop, because TYPESYM files each size under this symbol. Slots without a
  // name keep the NIL from INITGLOB.
  SD.sym.type_size = LOOKSYM("TYPE_SIZE");
  for (int i = 0; i < TYPE_SLOTS; i++)
    if (TYPE_NAMES[i].name) SD.sym.types[i] = TYPESYM(TYPE_NAMES[i].name, TYPE_NAMES[i].size);
  return SD.sym.type_size;
}

// Translation goes through visit_sysroots, so a new system root has to be reported by that visitor
// or it would keep its old pointer after a restore.
void XTLTROOTS(Ref (*xtlt)(Ref)) { translate_roots(visit_sysroots, xtlt); }
