// Builtin entries of strings, in the order they enter the catalogue: the
// comparisons and lengths, concatenation and extraction, print names and
// the conversions between symbols and strings, and GENSTRING.
#include <cstdio>
#include <cstring>
#include "core/catalogue.h"
#include "core/upcalls.h"
#include "core/stack.h"
#include "core/staticdata.h"
#include "memory/cells.h"
#include "symbols/lists.h"
#include "symbols/strings.h"
#include "symbols/symtab.h"

namespace {

bool is_string(Ref x) { return tag(x) == TAG_STRING; }
bool is_integer(Ref x) { return tag(x) == TAG_INTEGER; }

// (LSTRCMP a b): strings or symbols; warns and gives 0 for anything else.
Ref LSTRCMP_entry(Ref args) { return protect(mkinteger(LSTRCMP(first(args), second(args)))); }

// (LSTRLEN x): a string or a symbol; warns and gives 0 for anything else.
Ref LSTRLEN_entry(Ref args) { return protect(mkinteger(LSTRLEN(first(args)))); }

// (STRCAT s...): left to right; the empty string for none.
Ref STRCAT(Ref args) {
  for (Ref l = args; is_list_cell(l); l = cdr(l))
    if (!is_string(car(l))) return error("***> STRCAT: arg is not a string.\n");
  return strjoin_list(args);
}

// The sign of the comparison of STRCMP's and STREQ's two strings.
int16_t compare(Ref args, Ref* failed) {
  Ref a = first(args), b = second(args);
  *failed = NULLREF;
  if (!is_string(a)) *failed = error("STRCMP or STREQ: 1st arg is not a string.\n");
  else if (!is_string(b)) *failed = error("STRCMP or STREQ: 2nd arg is not a string.\n");
  return *failed ? 0 : LSTRCMP(a, b);
}

// (STRCMP s1 s2): -1, 0 or 1.
Ref STRCMP(Ref args) {
  Ref failed;
  int16_t d = compare(args, &failed);
  return failed ? failed : protect(mkinteger(d));
}

// (STREQ s1 s2)
Ref STREQ(Ref args) {
  Ref failed;
  int16_t d = compare(args, &failed);
  return failed ? failed : d == 0 ? T : NIL;
}

// (STRLEN s)
Ref STRLEN(Ref args) {
  if (!is_string(first(args))) return error("***> STRLEN: arg is not a string.\n");
  return protect(mkinteger(LSTRLEN(first(args))));
}

// (STRXTRC s i j): the characters i to j, clipped to the string.
Ref STRXTRC(Ref args) {
  Ref s = first(args), i = second(args), j = third(args);
  if (!is_integer(i)) return error("***> STRXTRC: index1 is not an integer.\n");
  if (!is_integer(j)) return error("***> STRXTRC: index2 is not an integer.\n");
  if (!is_string(s)) return error("***> STRXTRC: str is not a string.\n");
  return substr(s, int_value(i), int_value(j));
}

// (SYMBOL-NAME s): the print name object itself.
Ref SYMBOL_NAME(Ref args) {
  Ref s = first(args);
  if (!is_symbol(s)) return error("***> SYMBOL-NAME: arg not a symbol.\n");
  return protect(atom::pname(dynamic_of(s)));
}

// (EXPLODE s): the symbols named by the characters of s's print name.
Ref EXPLODE(Ref args) {
  Ref s = first(args);
  if (!is_symbol(s)) return error("***> EXPLODE: arg not atomic.\n");
  const char* text = textof(s);
  ListBuilder b(true);  // interning may collect
  for (uint32_t k = 0; text[k]; k++) {
    const char name[2] = {text[k], 0};
    b.add(LOOKSYM(name));
  }
  return b.finish(NIL);
}

// (IMPLODE-TO-STRING symbols): their print names joined; "" for NIL.
Ref IMPLODE_TO_STRING(Ref args) {
  for (Ref l = first(args); is_list_cell(l); l = cdr(l))
    if (!is_symbol(car(l))) return error("***> IMPLODE-TO-STRING: element of list not a symbol.\n");
  return strjoin_list(first(args));
}

// (GENSTRING [x]): the prefix and the counter, then the counter advances.
// An integer sets the counter, a string the prefix, NIL changes nothing. A
// prefix or a name too long for the buffer is refused and changes nothing.
Ref GENSTRING(Ref args) {
  GenState& g = SD.gen;
  const char* prefix = g.prefix;
  int32_t counter = g.counter;
  Ref x = first(args);
  if (is_integer(x)) {
    counter = int_value(x);
  } else if (is_string(x)) {
    prefix = host_ptr(str::chars(x));
    if (std::strlen(prefix) >= sizeof g.prefix) return error("***> GENSTRING: prefix too long.\n");
  } else if (x != NIL) {
    return error("***> GENSTRING: illegal &optional arg.\n");
  }
  char name[GENPREFIX_BYTES];
  int n = std::snprintf(name, sizeof name, "%s%ld", prefix, long(counter));
  if (n < 0 || n >= int(sizeof name)) return error("***> GENSTRING: name too long.\n");
  if (prefix != g.prefix) std::strcpy(g.prefix, prefix);
  g.counter = int32_t(uint32_t(counter) + 1);
  return textstr(name);
}

// (STRING-TO-SYMBOL s): the symbol a plain name with s's text reads as.
Ref STRING_TO_SYMBOL(Ref args) {
  Ref s = first(args);
  if (!is_string(s)) return error("***> STRING-TO-SYMBOL: arg is not a string.\n");
  return protect(LOOKSYM(host_ptr(str::chars(s))));
}

// (MAKE-SYMBOL s): a new uninterned symbol whose print name is s itself.
Ref MAKE_SYMBOL(Ref args) {
  Ref s = first(args);
  if (!is_string(s)) return error("***> MAKE-SYMBOL: arg is not a string.\n");
  return protect(NEWSYM(s));
}

}  // namespace

BUILTIN_TABLE(string_builtins,
              {"LSTRCMP", RS_CSUBR, LSTRCMP_entry},
              {"LSTRLEN", RS_CSUBR, LSTRLEN_entry},
              {"STRCAT", RS_CSUBR, STRCAT},
              {"STRCMP", RS_CSUBR, STRCMP},
              {"STREQ", RS_CSUBR, STREQ},
              {"STRLEN", RS_CSUBR, STRLEN},
              {"STRXTRC", RS_CSUBR, STRXTRC},
              {"SYMBOL-NAME", RS_CSUBR, SYMBOL_NAME},
              {"EXPLODE", RS_CSUBR, EXPLODE},
              {"IMPLODE-TO-STRING", RS_CSUBR, IMPLODE_TO_STRING},
              {"GENSTRING", RS_CSUBR, GENSTRING},
              {"STRING-TO-SYMBOL", RS_CSUBR, STRING_TO_SYMBOL},
              {"MAKE-SYMBOL", RS_CSUBR, MAKE_SYMBOL});
