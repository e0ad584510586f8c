// Builtin entries of the type and identity predicates: each answers T or
// NIL from the tag or the kind of its first argument, or compares its
// first two (EQ, NEQ, EQL, EQUAL), in the order they enter the catalogue.
// The number predicates NUMBERP and ZEROP live with arithmetic.
#include "core/catalogue.h"
#include "symbols/lists.h"

namespace {

Ref truth(bool b) { return b ? T : NIL; }

template <bool (*test)(Ref)>
Ref predicate(Ref args) {
  return truth(test(first(args)));
}

bool atom_p(Ref x) { return tag(x) < TAG_NODE; }
bool cons_p(Ref x) { return is_list_cell(x); }
bool list_p(Ref x) { return x == NIL || is_list_cell(x); }
bool true_list_p(Ref x) { return TRUELISTP(x); }
bool symbol_p(Ref x) { return is_symbol(x); }
bool integer_p(Ref x) { return tag(x) == TAG_INTEGER; }
bool float_p(Ref x) { return tag(x) == TAG_FLOAT; }
bool string_p(Ref x) { return tag(x) == TAG_STRING; }
// Only a symbol has a kind: anything else is neither.
bool directory_p(Ref x) { return is_symbol(x) && KINDP(x, RS_DEXPR) == T; }
bool variable_p(Ref x) { return is_symbol(x) && KINDP(x, RS_VARSYM) == T; }

Ref EQ(Ref args) { return truth(first(args) == second(args)); }
Ref NEQ(Ref args) { return truth(first(args) != second(args)); }
Ref EQL(Ref args) { return EQLNUM(first(args), second(args)); }
Ref EQUAL_entry(Ref args) { return EQUAL(first(args), second(args)); }

}  // namespace

BUILTIN_TABLE(predicate_builtins,
    {"ATOM", RS_CSUBR, predicate<atom_p>},
    {"CONSP", RS_CSUBR, predicate<cons_p>},
    {"LISTP", RS_CSUBR, predicate<list_p>},
    {"TRUE-LISTP", RS_CSUBR, predicate<true_list_p>},
    {"SYMBOLP", RS_CSUBR, predicate<symbol_p>},
    {"INTEGERP", RS_CSUBR, predicate<integer_p>},
    {"FLOATP", RS_CSUBR, predicate<float_p>},
    {"STRINGP", RS_CSUBR, predicate<string_p>},
    {"DIRECTORYP", RS_CSUBR, predicate<directory_p>},
    {"VARIABLEP", RS_CSUBR, predicate<variable_p>},
    {"EQ", RS_CSUBR, EQ},
    {"NEQ", RS_CSUBR, NEQ},
    {"EQL", RS_CSUBR, EQL},
    {"EQUAL", RS_CSUBR, EQUAL_entry});
