// The directory tree: the root, making and entering directories, links,
// removal, path names and the mode word.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

// The root directory "/": a fresh directory that is its own parent, in no
// chain, deactivated. The caller stores it (SD.sym.root).
VK_MAY_EVAL Ref mkroot();

VK_MAY_EVAL Ref CD(Ref d);                 // d made current; NIL after a message
VK_MAY_EVAL Ref MD(Ref s);                 // s made a directory with "$" and "$$"
VK_MAY_EVAL Ref MCD(Ref s);                // MD, then CD
VK_MAY_EVAL Ref UMD(Ref args);             // traced MD of the first argument
VK_MAY_EVAL Ref makelink(Ref a, Ref b);    // LN: a also entered in the current directory
VK_MAY_EVAL Ref RMLIST(Ref list);          // RM and RMQ: unhook each symbol
VK_MAY_EVAL Ref SRMDIR(Ref list);          // unhook each directory of the current one
VK_MAY_EVAL Ref RPATHNME(Ref s);           // (s parent ... root)
VK_MAY_EVAL Ref PATHNME(Ref s);            // (root ... s)
VK_MAY_EVAL Ref PATHSTR(Ref s);            // "/A/B/X"
Ref DIROF(Ref s);              // s's parent, NIL when it has none
VK_MAY_EVAL Ref GLOBAL(Ref list);          // sets the global bit of each symbol; T
VK_MAY_EVAL Ref GETMODE(Ref s);            // mode word as an integer
VK_MAY_EVAL Ref SETMODE(Ref s, Ref n);     // stores the low 16 bits of n; T

// Number of distinct symbols met going up from s through parent links,
// s and the root included; stops at a missing parent and at a repeat.
int pathlen(Ref s);
// The symbol i parent links above s (i < pathlen(s)).
Ref path_up(Ref s, int i);
