// Cell allocation: the four free lists, segment carving, the start-up reset
// and the constructors of integers, floats, strings, streams and dcbs.
#pragma once
#include "core/layout.h"

Ref popnode();
void pushnode(Ref cell);
Ref popatom();
void pushatom(Ref atom);
Ref poplatm();
void pushlatm(Ref atom);
Ref POPCB();
void pushcb(Ref block);
int GETCHUNK(int type);
int allocseg(int type, int n);
void INITSTOR();

Ref mkinteger(int32_t v);
Ref mkfloat(double d);
Ref mkstring(int32_t n);  // room for n characters and a NUL; text zeroed
Ref mkstream();           // control block cleared over 348 bytes, tag 29
