// The s-expression reader: whole data from a stream's tokens, read macros,
// the reader's lexical levels and the error report.
#pragma once
#include "core/upcalls.h"
#include "core/layout.h"

VK_MAY_EVAL Ref readconsole();            // datum from stream 0; NIL after a reader error
VK_MAY_EVAL Ref readstream(int stream);   // datum; the FIN marker after a reader error
VK_MAY_EVAL Ref READER(Ref stream);       // datum after read-macro expansion
VK_MAY_EVAL Ref RFRMSTR(Ref string);      // datum read from a string's text, or NIL
void lexpush();
void lexpop();
VK_MAY_EVAL Ref finmarker();              // a new list (FIN)

// Reader errors: the codes of the report rderror gives.
enum ReaderError {
  RDERR_ATOM_OR_LEFT = 1, RDERR_ATOM_OR_PAREN = 2, RDERR_RIGHT_PAREN = 3, RDERR_INPUT = 4,
  RDERR_SHARP = 5, RDERR_TOO_LONG = 6, RDERR_LET = 7, RDERR_EOF = 8, RDERR_SUPER = 9,
  RDERR_TOO_DEEP = 10,
};
// Codes with which a read's recovery point is resumed.
enum ReadUnwind { READ_FAILED = 1, READ_ESCAPED = 2 };

// Reports a reader error on the stream and abandons the read in progress.
[[noreturn]] void rderror(Ref stream, int code);
// Abandons the read in progress on the stream: its recovery point resumes
// with the code.
[[noreturn]] void read_unwind(Ref stream, int code);
// Called before a datum is read one level deeper: the read is refused
// with reader error 10 when the stacks are short.
void read_deeper(Ref stream);
void pushtoken(Ref stream, int kind);
void droppush(Ref stream);
