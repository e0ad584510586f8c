// The s-expression reader: whole data from a stream's tokens, read macros,
// the reader's lexical levels and the error report.
#pragma once
#include "memory/layout.h"

Ref readconsole();            // datum from stream 0; NIL after a reader error
Ref readstream(int stream);   // datum; the FIN marker after a reader error
Ref READER(Ref stream);       // datum after read-macro expansion
Ref RFRMSTR(Ref string);      // datum read from a string's text, or NIL
void lexpush();
void lexpop();
void mark_lexlevels();        // collector roots: level-table entries 1..lexlevel
Ref finmarker();              // a new list (FIN)
