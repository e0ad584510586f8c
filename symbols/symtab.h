// The symbol table: finding and interning names in directories, the
// search list, system-symbol makers and the lexical-binding helpers.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

// Compares a name with a symbol's print name, byte for byte: <0, 0, >0.
int namecmp(const char* name, Ref sym);

// Looks name up in directory dir. 1 when a visible symbol of that name is
// there (*pos = the symbol); otherwise 0 with *pos = the place after which
// the name belongs, or the invisible symbol itself. *pos is left alone
// after a diagnostic about the arguments.
VK_MAY_EVAL int FINDATOM(const char* name, Ref* pos, Ref dir);
// Makes a symbol named name and hangs it into dir after pos (a position
// from FINDATOM on the same, unchanged directory). NIL after a message.
VK_MAY_EVAL Ref INTERN(const char* name, Ref pos, Ref dir);
VK_MAY_EVAL Ref NEWSYM(const char* name);              // fresh uninterned dynamic atom
VK_MAY_EVAL Ref NEWSYM(Ref pname);                     // the same with a given print name
VK_MAY_EVAL Ref HANGSYM(Ref sym, Ref dir, Ref pos);    // enters sym in dir after pos
VK_MAY_EVAL Ref LOOKSYM(const char* name);  // plain name through current dir and search list
VK_MAY_EVAL Ref GLOBSYM(const char* name);             // interned and global
VK_MAY_EVAL Ref KEYSYM(const char* name);              // global constant whose value is itself
VK_MAY_EVAL Ref TYPESYM(const char* name, int32_t size);

// The symbol itself or the lexical atom that stands for it at the
// reader's current lexical level.
Ref lexbind(Ref sym);
VK_MAY_EVAL void PUSHLEX(Ref sym, Ref latom);
void POPLEX(Ref sym);

// True when s (a symbol) is a directory: its kind is DEXPR.
bool is_directory(Ref s);
// True when sym, found in directory dir, counts as found there.
bool is_visible(Ref sym, Ref dir);
// Prints prefix, then "the symbol ", d and " is not a directory.\n".
VK_MAY_EVAL void notdir_msg(const char* prefix, Ref d);
