// The directory tree: the root, making and entering directories, links,
// removal, path names and the mode word.
#pragma once
#include "core/layout.h"

// The root directory "/": a fresh directory that is its own parent, in no
// chain, deactivated. The caller stores it (SD.sym.root).
Ref mkroot();

Ref CD(Ref d);                 // d made current; NIL after a message
Ref MD(Ref s);                 // s made a directory with "$" and "$$"
Ref MCD(Ref s);                // MD, then CD
Ref UMD(Ref args);             // traced MD of the first argument
Ref makelink(Ref a, Ref b);    // LN: a also entered in the current directory
Ref RMLIST(Ref list);          // RM and RMQ: unhook each symbol
Ref SRMDIR(Ref list);          // unhook each directory of the current one
Ref RPATHNME(Ref s);           // (s parent ... root)
Ref PATHNME(Ref s);            // (root ... s)
Ref PATHSTR(Ref s);            // "/A/B/X"
Ref DIROF(Ref s);              // s's parent, NIL when it has none
Ref GLOBAL(Ref list);          // sets the global bit of each symbol; T
Ref GETMODE(Ref s);            // mode word as an integer
Ref SETMODE(Ref s, Ref n);     // stores the low 16 bits of n; T

// Number of distinct symbols met going up from s through parent links,
// s and the root included; stops at a missing parent and at a repeat.
int pathlen(Ref s);
// The symbol i parent links above s (i < pathlen(s)).
Ref path_up(Ref s, int i);
