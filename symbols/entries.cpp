// Builtin entries of the directory tree and the mode word, in the order
// they enter the catalogue.
#include "core/catalogue.h"
#include "symbols/lists.h"
#include "symbols/directories.h"
#include "core/upcalls.h"

namespace {

bool is_sym(Ref r) { return tag(r) == TAG_SYMBOL; }

// first gives NIL for an empty argument list, so (CD) reaches CD as NIL instead of failing here;
// MD, MCD, DIROF and GETMODE rely on the same rule.
Ref bi_cd(Ref args) { return CD(first(args)); }
Ref bi_md(Ref args) { return MD(first(args)); }
Ref bi_mcd(Ref args) { return MCD(first(args)); }
// Hands over the whole argument list, not its first element, as bi_rm and bi_srmdir do.
Ref bi_umd(Ref args) { return UMD(args); }

Ref bi_ln(Ref args) {
  if (!is_list_cell(args)) return error("***> LN: no argument.\n");
  Ref s = car(args);
  // The test is for a second argument's cell, not its value: (LN A) calls makelink(A, A), while
  // (LN A NIL) calls makelink(A, NIL).
  return makelink(s, is_list_cell(cdr(args)) ? second(args) : s);
}

Ref bi_rm(Ref args) { return RMLIST(args); }
Ref bi_srmdir(Ref args) { return SRMDIR(args); }

Ref bi_pathstr(Ref args) {
  Ref s = first(args);
  if (!is_sym(s)) return error("***> PATHSTR: arg is not a legal symbol.\n");
  return PATHSTR(s);
}

Ref bi_pathnme(Ref args) {
  Ref s = first(args);
  if (!is_sym(s)) return error("***> PATHNME: arg not a legal symbol.\n");
  // Same call as bi_pathstr; only the error text differs. The C++ function PATHNME serves PATHLST
  // below.
  return PATHSTR(s);
}

Ref bi_pathlst(Ref args) {
  Ref s = first(args);
  if (!is_sym(s)) return error("***> PATHLST: arg not a legal symbol.\n");
  return PATHNME(s);
}

Ref bi_dirof(Ref args) { return DIROF(first(args)); }
Ref bi_getmode(Ref args) { return GETMODE(first(args)); }
Ref bi_setmode(Ref args) { return SETMODE(first(args), second(args)); }

}  // namespace

// RM and RMQ share bi_rm, so only the kind in their rows tells them apart.
BUILTIN_TABLE(symbol_builtins,
              {"CD", RS_CSUBR, bi_cd},
              {"MD", RS_CSUBR, bi_md},
              {"MCD", RS_CSUBR, bi_mcd},
              {"UMD", RS_CSUBR, bi_umd},
              {"LN", RS_CSUBR, bi_ln},
              {"RM", RS_CSUBR, bi_rm},
              {"RMQ", RS_CNSUBR, bi_rm},
              {"SRMDIR", RS_CSUBR, bi_srmdir},
              {"PATHSTR", RS_CSUBR, bi_pathstr},
              {"PATHNME", RS_CSUBR, bi_pathnme},
              {"PATHLST", RS_CSUBR, bi_pathlst},
              {"DIROF", RS_CSUBR, bi_dirof},
              {"GETMODE", RS_CSUBR, bi_getmode},
              {"SETMODE", RS_CSUBR, bi_setmode});
